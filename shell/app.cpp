#include "shell/app.h"

#include "shell/frmInfo.h"
#include "shell/frmMain.h"
#include "shell/seams.h"
#include "shell/window_helpers.h"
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
            // Closing the program from the task list is closing its main window.
            ::PostMessageA(MainForm().hwnd(), WM_CLOSE, 0, 0);
            return 0;
        default:
            break;
    }
    return ui::Window::OnMessage(msg, wParam, lParam);
}

ApplicationWindow& Application() {
    static ApplicationWindow window;
    if (!window.exists()) (void)window.Create();  // without it the program's windows are simply unowned
    return window;
}

frmMain& MainForm() {
    static frmMain form;
    if (!form.exists()) (void)form.Create(Application().hwnd());
    return form;
}

frmInfo& InfoForm() {
    static frmInfo form;
    if (!form.exists()) (void)form.Create(Application().hwnd());
    return form;
}

bool IsListedAsApplication(HWND window) {
    if (!::IsWindowVisible(window) || (::GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) return false;
    const LONG ex = ::GetWindowLongA(window, GWL_EXSTYLE);
    if (ex & WS_EX_APPWINDOW) return true;
    return ::GetWindow(window, GW_OWNER) == nullptr && !(ex & WS_EX_TOOLWINDOW);
}

void CloseApplication() {
    // Each step goes on whatever the one before gave.
    Application().SetTaskVisible(false);
    frmMain& main = MainForm();
    main.Hide();
    main.SetTrayIconVisible(false);
    frmInfo& info = InfoForm();
    info.SetCaption("Closing Application");
    info.prgInfo.SetColor(RGB(128, 64, 0));
    info.ShowModal(Application().hwnd());
    // No further window events: the process ends with every window as it is.
    seams::EndProcess(0);
}

}  // namespace shell
