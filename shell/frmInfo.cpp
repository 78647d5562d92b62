#include "shell/frmInfo.h"

#include "shell/tray_menu.h"
#include "shell/window_helpers.h"
#include "ui/dpi.h"
#include "ui/message_pump.h"
#include "ui/resources.h"

namespace {
constexpr UINT kRunActivation = WM_APP + 1;
// Fixed single border, no control box, no minimise or maximise button.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_BORDER | WS_CLIPCHILDREN;
}  // namespace

bool frmInfo::Create(HWND owner) {
    SetBackColor(RGB(255, 255, 255));
    ClassInfo cls{"OvaInformation"};
    cls.icon = ui::ProgramIcon();
    cls.iconSmall = ui::ProgramIconSmall();
    if (!ui::Window::Create(cls, "Information", kStyle, 0, ui::Scale(264), ui::Scale(60), owner)) return false;
    CenterOnScreen();
    return true;
}

void frmInfo::OnCreate() {
    font_ = ui::MakeFont("Tahoma", 8.25);
    ::SendMessageA(hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    prgInfo.Create(hwnd(), IdInfoBar, ui::FromPixels96(8, 16, 249, 25));
    ::SendMessageA(prgInfo.hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    lblInfo.Create(hwnd(), IdInfoLabel, "Please Wait", ui::FromPixels96(104, 43, 0, 0), font_.get(), true, SS_CENTER);
    mnuSystray = shell::CreateSystrayMenu();
}

void frmInfo::OnCommand(int id, int /*code*/, HWND control) {
    if (!control) (void)program_.SystrayMenuCommand(id);  // the tray menu's items
}

LRESULT frmInfo::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_SHOWWINDOW:
            // Run once the window is on view, from the message loop rather than inside the show.
            if (wParam) ::PostMessageA(hwnd(), kRunActivation, 0, 0);
            break;
        case kRunActivation:
            Form_Activate();
            return 0;
        default:
            break;
    }
    return ui::Window::OnMessage(msg, wParam, lParam);
}

void frmInfo::Form_Activate() {
    if (running_ || !Visible()) return;
    running_ = true;
    lblInfo.SetTextColor(prgInfo.Color());
    shell::SetTopMost(hwnd(), true);
    SetProgramCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
    int value = 0;
    prgInfo.SetValue(value);
    while (value < 100) {
        ui::DoEvents();
        value += 2;
        prgInfo.SetValue(value);
        ::Sleep(1);
    }
    ::Sleep(100);
    SetProgramCursor(nullptr);
    running_ = false;
    EndModal();
}

bool frmInfo::OnClose() {
    // The window has no close box; Alt+F4 must not destroy it, it is used again.
    return true;
}
