// Resource ids shared by both programs' .rc files and the code that loads them.
#pragma once

#define IDI_PROGRAM 1

#ifndef RC_INVOKED
#include <windows.h>
namespace ui {
// The program's own icon (IDI_PROGRAM), at the system's large icon size.
HICON ProgramIcon();
HICON ProgramIconSmall();
}  // namespace ui
#endif
