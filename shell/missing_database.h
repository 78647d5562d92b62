// The program's answer to a missing signature database at start-up: the messages as system-modal
// boxes without owner, then the end of the process.
#pragma once

#include <functional>

#include "engine/database_win32.h"

namespace shell {

// MessageBoxA without owner for each message, ExitProcess(1) at the end; `hideSplash` (may be
// empty) runs first.
MissingDatabaseActions ProgramMissingDatabaseActions(std::function<void()> hideSplash);

}  // namespace shell
