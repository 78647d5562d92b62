#include "shell/tray_menu.h"

#include <cctype>
#include <new>

#include "base/handles.h"
#include "base/windows_folder.h"
#include "shell/seams.h"
#include "ui/modal.h"

namespace shell {

const char* const kProductSiteHost = "ovan.halvex.com";

namespace {

constexpr DWORD kExitReason = 0xFFFFFFFF;

const char* const kPages[] = {
    nullptr,                  // 0 Restore
    nullptr,                  // 1 separator
    "/index.php?page=download",  // 2 Check For Updates
    "",                       // 3 Online Help: the home page
    "/index.php?page=upload",    // 4 Submit Virus
};

}  // namespace

UniqueMenu CreateSystrayMenu() {
    HMENU exitWindows = ::CreatePopupMenu();  // owned by the menu it is added to
    (void)::AppendMenuA(exitWindows, MF_STRING, IdPopExit0 + 0, "Log Off");
    (void)::AppendMenuA(exitWindows, MF_STRING, IdPopExit0 + 1, "Restart");
    (void)::AppendMenuA(exitWindows, MF_STRING, IdPopExit0 + 2, "Shutdown");

    UniqueMenu owner(::CreatePopupMenu());
    HMENU menu = owner.get();
    (void)::AppendMenuA(menu, MF_STRING, IdPopSystray0 + 0, "Restore");
    (void)::AppendMenuA(menu, MF_STRING, IdPopQuarantine, "Quarantine");
    (void)::AppendMenuA(menu, MF_STRING, IdPopUpdate, "Update Database");
    (void)::AppendMenuA(menu, MF_SEPARATOR, IdPopSystray0 + 1, nullptr);
    (void)::AppendMenuA(menu, MF_STRING, IdPopSystray0 + 2, "Check For Updates");
    (void)::AppendMenuA(menu, MF_STRING, IdPopSystray0 + 3, "Online Help");
    (void)::AppendMenuA(menu, MF_STRING, IdPopSystray0 + 4, "Submit Virus");
    (void)::AppendMenuA(menu, MF_SEPARATOR, IdPopSystray0 + 5, nullptr);
    // A submenu item carries the submenu's handle in place of an id.
    (void)::AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(exitWindows), "Exit Windows");
    (void)::AppendMenuA(menu, MF_SEPARATOR, IdPopSystray0 + 7, nullptr);
    (void)::AppendMenuA(menu, MF_STRING, IdPopSystray0 + 8, "Exit");
    return owner;
}

int TrackSystrayMenu(HMENU menu, HWND owner) {
    if (!menu) return 0;
    const ui::ModalScope modal;  // nothing queued starts while the menu is open
    POINT at{};
    (void)::GetCursorPos(&at);  // on failure the menu opens at the screen's corner
    // The menu closes when the user clicks elsewhere only if its owner is in the foreground.
    (void)::SetForegroundWindow(owner);
    const int id = int(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, owner,
                                        nullptr));
    // Lets the switch of the foreground finish, so that the menu opens again the next time.
    (void)::PostMessageA(owner, WM_NULL, 0, 0);
    return id;
}

std::string ProductPageAddress(int index) {
    if (index < 2 || index > 4) return std::string();
    return std::string(kProductSiteHost) + kPages[index];
}

INT_PTR OpenWebAddress(HWND owner, const std::string& address) {
    try {
        // The root of the Windows drive, e.g. C:\, as working folder.
        const std::string windows = SystemWindowsFolder();
        std::string root;
        if (!windows.empty() && windows.size() < 255) root = (windows + "\\").substr(0, 3);
        const std::string url = "https://" + address;
        return reinterpret_cast<INT_PTR>(seams::ShellExecute(owner, nullptr, url.c_str(), nullptr,
                                                              root.empty() ? nullptr : root.c_str(), SW_SHOWNORMAL));
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void EnableShutdownPrivilege() {
    HANDLE opened = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &opened)) return;
    UniqueKernelHandle token(opened);
    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    if (!::LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &wanted.Privileges[0].Luid)) return;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    TOKEN_PRIVILEGES previous{};
    DWORD previousLength = 0;
    static_assert(sizeof previous == 16, "room for one privilege");
    // Not granted: Windows refuses the exit later, which goes unnoticed as well.
    (void)::AdjustTokenPrivileges(token.get(), FALSE, &wanted, sizeof previous, &previous, &previousLength);
}

bool WindowsExitFlags(const std::string& keyword, UINT& flags) {
    std::string lower = keyword;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "logoff") {
        flags = EWX_LOGOFF | EWX_FORCEIFHUNG;
    } else if (lower == "reboot") {
        flags = EWX_REBOOT | EWX_FORCEIFHUNG;
    } else if (lower == "shutdown") {
        flags = EWX_SHUTDOWN | EWX_FORCEIFHUNG;
    } else {
        return false;
    }
    return true;
}

void RequestWindowsExit(const std::string& keyword, const std::function<void()>& beforeEnd) {
    EnableShutdownPrivilege();
    UINT flags = 0;
    if (WindowsExitFlags(keyword, flags)) (void)seams::WindowsExit(flags, kExitReason);  // refused: Windows runs on
    if (beforeEnd) beforeEnd();
    seams::EndProcess(0);
}

}  // namespace shell
