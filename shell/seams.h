// The calls of the program that reach beyond it: ending the process, handing an address to the
// shell, the notification area and the Windows exit. They go through these pointers so that tests
// can see them made without their effect.
#pragma once

#include <windows.h>
#include <shellapi.h>

namespace shell::seams {

// ExitProcess by default.
extern void (*EndProcess)(UINT exitCode);
// ShellExecuteA by default.
extern HINSTANCE (*ShellExecute)(HWND owner, const char* operation, const char* file, const char* parameters,
                                 const char* folder, int show);
// Shell_NotifyIconA by default. The tray icon passes a record of the first version's size: only
// the fields up to szTip[64] (cbSize NOTIFYICONDATAA_V1_SIZE) are there; a balloon passes the
// second version's (NOTIFYICONDATAA_V2_SIZE).
extern BOOL (*NotifyIcon)(DWORD message, NOTIFYICONDATAA* record);
// ExitWindowsEx by default: logs the user off, restarts or shuts down Windows. Tests must never
// reach the real one.
extern BOOL (*WindowsExit)(UINT flags, DWORD reason);

}  // namespace shell::seams
