/*
 * Supplies the default for each outside call of the seams: a thin wrapper over the Windows
 * function, whose address the matching pointer holds from static initialisation until a test
 * assigns its own.
 */
#include "shell/seams.h"

#include <shellapi.h>

namespace shell::seams {

namespace {
void EndProcessNow(UINT exitCode) { ::ExitProcess(exitCode); }
HINSTANCE ShellExecuteNow(HWND owner, const char* operation, const char* file, const char* parameters,
                          const char* folder, int show) {
    return ::ShellExecuteA(owner, operation, file, parameters, folder, show);
}
BOOL NotifyIconNow(DWORD message, NOTIFYICONDATAA* record) { return ::Shell_NotifyIconA(message, record); }
BOOL ExitWindowsNow(UINT flags, DWORD reason) { return ::ExitWindowsEx(flags, reason); }
}  // namespace

// Assigning another function here redirects every later call made through this pointer.
void (*EndProcess)(UINT exitCode) = &EndProcessNow;
HINSTANCE (*ShellExecute)(HWND, const char*, const char*, const char*, const char*, int) = &ShellExecuteNow;
BOOL (*NotifyIcon)(DWORD, NOTIFYICONDATAA*) = &NotifyIconNow;
BOOL (*WindowsExit)(UINT, DWORD) = &ExitWindowsNow;

}  // namespace shell::seams
