// The tray menu ("Systray Menu") of the Information window and what its items do: bring the main
// window back, open pages of the product's web site, leave Windows, end the program.
#pragma once

#include <windows.h>

#include <string>

namespace shell {

// The product site: a host of the maker's web domain. Addresses are kept without scheme.
extern const char* const kProductSiteHost;

// Command ids: popSystray(i) is IdPopSystray0 + i (0 to 8), popExit(i) is IdPopExit0 + i (0 to 2).
enum SystrayMenuId : int {
    IdPopSystray0 = 600,
    IdPopExit0 = 620,
};

// mnuSystray: "Restore", "-", "Check For Updates", "Online Help", "Submit Virus", "-",
// "Exit Windows" (popExit: "Log Off", "Restart", "Shutdown"), "-", "Exit". The caller owns it.
HMENU CreateSystrayMenu();

// Shows the tray menu at the pointer as a popup of `owner` (which may be hidden) and, once it has
// closed, runs the chosen item through the Information window.
void PopupSystrayMenu(HWND owner);

// Runs the item with this command id; false when the id is none of the tray menu's.
bool SystrayMenuCommand(int id);
void popSystray_Click(int index);
void popExit_Click(int index);

// Shows the main window, takes the icon out of the notification area and closes the finish window.
void RestoreFromTray();

// Closes the finish window of a scan when it is open; nothing happens when none is.
void CloseFinishWindow();

// Opens "https://" + `address` with the shell (the default browser), the Windows drive's root as
// working folder. Returns what ShellExecuteA returned, 0 when it could not be called.
INT_PTR OpenWebAddress(HWND owner, const std::string& address);

// Enables SeShutdownPrivilege in the process's token; a refusal goes unnoticed.
void EnableShutdownPrivilege();

// The ExitWindowsEx flags for "logoff", "reboot" or "shutdown" (any case): each forces only the
// applications that hang, so the others may still save their work. False for other keywords.
bool WindowsExitFlags(const std::string& keyword, UINT& flags);

// Asks Windows to log off, restart or shut down (see WindowsExitFlags), then ends the program at
// once, whatever the answer. Returns only when a test has replaced the end of the process.
void RequestWindowsExit(const std::string& keyword);

}  // namespace shell
