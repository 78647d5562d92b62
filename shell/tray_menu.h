// The tray menu ("Systray Menu") of the Information window and the pieces of what its items do:
// open pages of the product's web site and leave Windows. Which item runs what is the program's
// (shell::Program::popSystray_Click, popExit_Click).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "base/gui_handles.h"

namespace shell {

// The product site: a host of the maker's web domain. Addresses are kept without scheme.
extern const char* const kProductSiteHost;

// Command ids: popSystray(i) is IdPopSystray0 + i (0 to 8), popExit(i) is IdPopExit0 + i (0 to 2).
enum SystrayMenuId : int {
    IdPopSystray0 = 600,
    IdPopExit0 = 620,
    IdPopQuarantine = 630,  // "Quarantine", after "Restore"
    IdPopUpdate = 631,      // "Update Database", after "Quarantine"
};

// mnuSystray: "Restore", "Quarantine", "-", "Check For Updates", "Online Help", "Submit Virus", "-",
// "Exit Windows" (popExit: "Log Off", "Restart", "Shutdown"), "-", "Exit".
UniqueMenu CreateSystrayMenu();

// Shows `menu` at the pointer as a popup of `owner` (which may be hidden) and returns the command
// id of the chosen item once it has closed; 0 when nothing was chosen.
int TrackSystrayMenu(HMENU menu, HWND owner);

// The address of the page that popSystray(index) opens (2 to 4), without scheme.
std::string ProductPageAddress(int index);

// Opens "https://" + `address` with the shell (the default browser), the Windows drive's root as
// working folder. Returns what ShellExecuteA returned, 0 when it could not be called.
INT_PTR OpenWebAddress(HWND owner, const std::string& address);

// Enables SeShutdownPrivilege in the process's token; a refusal goes unnoticed.
void EnableShutdownPrivilege();

// The ExitWindowsEx flags for "logoff", "reboot" or "shutdown" (any case): each forces only the
// applications that hang, so the others may still save their work. False for other keywords.
bool WindowsExitFlags(const std::string& keyword, UINT& flags);

// Asks Windows to log off, restart or shut down (see WindowsExitFlags), then runs `beforeEnd`
// (may be empty) and ends the program at once, whatever the answer. Returns only when a test has
// replaced the end of the process.
void RequestWindowsExit(const std::string& keyword, const std::function<void()>& beforeEnd = {});

}  // namespace shell
