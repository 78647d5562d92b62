// The calls of the program that reach beyond it: ending the process and handing an address to the
// shell. They go through these pointers so that tests can see them made without their effect.
#pragma once

#include <windows.h>

namespace shell::seams {

// ExitProcess by default.
extern void (*EndProcess)(UINT exitCode);
// ShellExecuteA by default.
extern HINSTANCE (*ShellExecute)(HWND owner, const char* operation, const char* file, const char* parameters,
                                 const char* folder, int show);

}  // namespace shell::seams
