#include "shell/app.h"

#include "ui/resources.h"

namespace shell {

const char* const kMakerSiteHost = "www.halvex.com";

bool ApplicationWindow::Create() {
    ClassInfo cls{"OvaApplication"};
    cls.icon = ui::ProgramIcon();
    cls.iconSmall = ui::ProgramIconSmall();
    // A popup of size 0 draws nothing anywhere, also while it is "shown" to be listed.
    if (!ui::Window::Create(cls, "", WS_POPUP, 0, 0, 0)) return false;
    KeepAtBottom();
    return true;
}

// At the bottom of the z-order the owner never lies right below one of its windows; some systems
// (Wine) then refuse to take that window out of the topmost band.
void ApplicationWindow::KeepAtBottom() {
    (void)::SetWindowPos(hwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOMOVE);
}

void ApplicationWindow::SetTaskVisible(bool listed) {
    const LONG style = ::GetWindowLongA(hwnd(), GWL_EXSTYLE);
    if (listed) {
        ::SetWindowLongA(hwnd(), GWL_EXSTYLE, (style | WS_EX_APPWINDOW) & ~WS_EX_TOOLWINDOW);
        ::SetWindowPos(hwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    } else {
        ::ShowWindow(hwnd(), SW_HIDE);
        ::SetWindowLongA(hwnd(), GWL_EXSTYLE, (style & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
        KeepAtBottom();
    }
}

LRESULT ApplicationWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_ACTIVATE:
            // Chosen in the task list: the window the user works with comes to the front instead.
            if (LOWORD(wParam) != WA_INACTIVE) {
                HWND popup = ::GetLastActivePopup(hwnd());
                if (popup && popup != hwnd() && ::IsWindowVisible(popup) && ::IsWindowEnabled(popup))
                    ::SetForegroundWindow(popup);
            }
            return 0;
        case WM_CLOSE:
            if (onClose) onClose();
            return 0;
        default:
            break;
    }
    return ui::Window::OnMessage(msg, wParam, lParam);
}

bool IsListedAsApplication(HWND window) {
    if (!::IsWindowVisible(window) || (::GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) return false;
    const LONG ex = ::GetWindowLongA(window, GWL_EXSTYLE);
    if (ex & WS_EX_APPWINDOW) return true;
    return ::GetWindow(window, GW_OWNER) == nullptr && !(ex & WS_EX_TOOLWINDOW);
}

}  // namespace shell
