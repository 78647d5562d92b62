#include "shell/systray.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "shell/seams.h"
#include "shell/title.h"

namespace shell {

namespace {

// One generator for the program's run, seeded from the clock and the process.
double UniformDraw() {
    static std::mt19937 generator = [] {
        LARGE_INTEGER counter{};
        (void)::QueryPerformanceCounter(&counter);  // 0 when there is no such counter: the tick count remains
        std::seed_seq seed{std::uint32_t(counter.LowPart), std::uint32_t(counter.HighPart),
                           std::uint32_t(::GetTickCount()), std::uint32_t(::GetCurrentProcessId())};
        return std::mt19937(seed);
    }();
    return UniformFrom(generator);
}

}  // namespace

std::string TrimSpaces(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

UINT IconIdFor(double r) { return UINT(r * 65535.0) + 1; }

UINT TaskbarCreatedMessage() {
    static const UINT message = ::RegisterWindowMessageA("TaskbarCreated");
    return message;
}

bool OnSystray::NotifyWindow::Create(HWND owner) {
    ClassInfo cls{kWindowClass};
    // A child that is never shown: it goes with its owner, and it takes no part in the order of
    // the top-level windows (an owned popup would, and some systems then keep the owner out of
    // the topmost band).
    return CreateChild(cls, owner, 0, WS_DISABLED, 0, 0, 0, 0, 0);
}

LRESULT OnSystray::NotifyWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case kCallbackMessage:
            control_.Notify(LOWORD(lParam));
            return 0;
        case WM_DESTROY:
            // The owner goes away: so does the icon.
            if (control_.visible_) (void)control_.Call(NIM_DELETE);
            control_.visible_ = false;
            return 0;
        default:
            break;
    }
    return ui::Window::OnMessage(msg, wParam, lParam);
}

bool OnSystray::Create(HWND owner) { return window_.Create(owner); }

bool OnSystray::Call(DWORD message) {
    return seams::NotifyIcon(message, reinterpret_cast<NOTIFYICONDATAA*>(&record_)) != FALSE;
}

void OnSystray::FillTip() {
    std::memset(record_.szTip, 0, sizeof record_.szTip);
    // At most 63 characters, so that the NUL always fits.
    std::memcpy(record_.szTip, toolTipText_.data(), std::min(toolTipText_.size(), sizeof record_.szTip - 1));
}

void OnSystray::SetVisible(bool visible) {
    if (visible == visible_) return;
    if (!visible) {
        visible_ = false;
        (void)Call(NIM_DELETE);  // an icon the shell has already lost is gone all the same
        return;
    }
    visible_ = Add(IconIdFor(UniformDraw()));
}

bool OnSystray::AddAgain() {
    if (!visible_) return true;
    visible_ = Add(record_.uID);
    return visible_;
}

bool OnSystray::Add(UINT id) {
    record_.cbSize = sizeof record_;
    record_.hWnd = window_.hwnd();
    record_.uID = id;
    record_.uFlags = NIF_MESSAGE;
    if (icon_) {
        record_.uFlags |= NIF_ICON;
        record_.hIcon = icon_;
    }
    if (!toolTipText_.empty()) {
        record_.uFlags |= NIF_TIP;
        FillTip();
    }
    record_.uCallbackMessage = kCallbackMessage;
    return Call(NIM_ADD);
}

void OnSystray::SetIcon(HICON icon) {
    icon_ = icon;
    if (!icon) {
        SetVisible(false);
        return;
    }
    if (!visible_) return;
    record_.uFlags = NIF_ICON;
    record_.hIcon = icon;
    (void)Call(NIM_MODIFY);  // refused: the old picture stays
}

void OnSystray::SetToolTipText(const std::string& text) {
    toolTipText_ = TrimSpaces(text);
    record_.uFlags = NIF_TIP;
    FillTip();
    // Also while the icon isn't shown: that call fails, and that is of no account.
    (void)Call(NIM_MODIFY);
}

bool OnSystray::ShowBalloon(const std::string& title, const std::string& text) {
    if (!visible_) return false;
    // The record of the second version (Windows 2000's shell): the first one's fields, then the
    // balloon's. The icon keeps its uID; only the balloon changes.
    NOTIFYICONDATAA balloon{};
    balloon.cbSize = NOTIFYICONDATAA_V2_SIZE;
    balloon.hWnd = record_.hWnd;
    balloon.uID = record_.uID;
    balloon.uFlags = NIF_INFO;
    std::memcpy(balloon.szInfo, text.data(), std::min(text.size(), sizeof balloon.szInfo - 1));
    std::memcpy(balloon.szInfoTitle, title.data(), std::min(title.size(), sizeof balloon.szInfoTitle - 1));
    balloon.dwInfoFlags = NIIF_WARNING;
    balloon.uTimeout = 10000;
    return seams::NotifyIcon(NIM_MODIFY, &balloon) != FALSE;
}

void OnSystray::Notify(UINT mouseMessage) {
    switch (mouseMessage) {
        case WM_LBUTTONDBLCLK:
            if (DoubleClick) DoubleClick();
            break;
        case WM_RBUTTONUP:
            if (ButtonUp) ButtonUp(2);
            break;
        case WM_MOUSEMOVE:
            if (PointerMove) PointerMove();
            break;
        case NIN_BALLOONUSERCLICK:
            if (BalloonClick) BalloonClick();
            break;
        case NIN_BALLOONTIMEOUT:
        case NIN_BALLOONHIDE:
            if (BalloonGone) BalloonGone();
            break;
        default:
            break;
    }
}

}  // namespace shell
