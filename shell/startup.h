// Program start of ovanantimal (mdlMain): the common controls, the disguise among the running
// applications, and the splash window, whose timers do the rest of the start-up.
#pragma once

namespace shell {

// Runs the program: returns the exit code of its message loop. A second copy ends inside, before
// it shows anything.
int Main();

}  // namespace shell
