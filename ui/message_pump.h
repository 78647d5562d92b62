// The message loop, and the pauses in which long loops of the GUI thread let the windows run.
#pragma once

#include <functional>

namespace ui {

// Runs the program's message loop until WM_QUIT; returns its exit code.
int RunMessageLoop();

// Lets pending window messages run, then returns. A WM_QUIT met here is posted again so that the
// main loop still sees it.
void DoEvents();

// Runs messages, waiting for each, as long as `keepRunning` says so (tested after every message).
// A WM_QUIT ends it early and is posted again for the main loop.
void RunModalLoop(const std::function<bool()>& keepRunning);

}  // namespace ui
