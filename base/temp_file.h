// New files under a temporary name, for writers that give a file its real name only when it is
// complete. Windows build only.
#pragma once

#include <string>

#include "base/handles.h"

// Creates a new, empty file "<folder>\<prefix>XXXXXXXX.tmp" (a name no file had) open for writing
// and not shared; `path` names it. Reaches folders at any depth (base/long_path.h). The owner is
// empty, and `path` untouched, when the folder takes no new file (missing, read-only, full).
UniqueFile CreateTemporaryFile(const std::wstring& folder, const std::wstring& prefix, std::wstring& path);
