#include "ui/window.h"

#include <cstdio>
#include <exception>
#include <map>

#include "ui/controls.h"
#include "ui/message_pump.h"
#include "ui/modal.h"

namespace ui {

namespace {

HCURSOR g_programCursor = nullptr;

void RecordSwallowed(UINT msg, const char* what) {
    char line[96];
    (void)std::snprintf(line, sizeof line, "window message 0x%04X: exception swallowed: ", msg);  // always fits
    ::OutputDebugStringA((std::string(line) + what + "\n").c_str());
}

}  // namespace

HBRUSH SolidBrushOf(COLORREF color) {
    static std::map<COLORREF, HBRUSH> brushes;
    HBRUSH& brush = brushes[color];
    if (!brush) brush = ::CreateSolidBrush(color);
    return brush;
}

Window::~Window() {
    // The most-derived window has destroyed its window already (its destructor calls Destroy, so
    // that WM_DESTROY still reaches its handlers and its members outlive the window). Should one
    // not have, the window no longer reaches this half-destroyed object before it goes.
    if (hwnd_) {
        ::SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        HWND h = hwnd_;
        hwnd_ = nullptr;
        ::DestroyWindow(h);
    }
}

void Window::Destroy() {
    if (hwnd_) {
        if (inModalShow_) ModalShowEnding();
        HWND h = hwnd_;
        ::DestroyWindow(h);  // WM_NCDESTROY clears hwnd_
        hwnd_ = nullptr;
    }
}

std::string Window::Caption() const {
    const int length = ::GetWindowTextLengthA(hwnd_);
    std::string text(std::size_t(length) + 1, '\0');
    text.resize(std::size_t(::GetWindowTextA(hwnd_, &text[0], length + 1)));
    return text;
}

void Window::CenterOnScreen() {
    RECT area, self;
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    ::GetWindowRect(hwnd_, &self);
    const int w = self.right - self.left, h = self.bottom - self.top;
    ::SetWindowPos(hwnd_, nullptr, area.left + (area.right - area.left - w) / 2,
                   area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::ShowModal(HWND owner) {
    if (!hwnd_) return;
    const ModalScope modal;  // nothing queued starts while it is shown
    // An owner that was already disabled (by an outer modal show) stays disabled afterwards.
    const bool reenable = owner && ::IsWindowEnabled(owner);
    modalOwner_ = reenable ? owner : nullptr;
    if (owner) ::EnableWindow(owner, FALSE);
    Show(SW_SHOW);
    (void)::SetForegroundWindow(hwnd_);  // refused when another program has the foreground: then it just shows
    inModalShow_ = true;
    RunModalLoop([this] { return hwnd_ && ::IsWindowVisible(hwnd_); });
    inModalShow_ = false;
    if (modalOwner_) ::EnableWindow(modalOwner_, TRUE);
    modalOwner_ = nullptr;
}

void Window::EndModal() {
    if (modalOwner_) ::EnableWindow(modalOwner_, TRUE);
    Hide();
}

void Window::ModalShowEnding() {
    if (modalOwner_) ::EnableWindow(modalOwner_, TRUE);
    // A message for the thread, as the dialog manager posts one: the loop's wait returns and it
    // sees the window gone. Only a full queue refuses it, and then other messages wake the loop.
    (void)::PostMessageA(nullptr, WM_NULL, 0, 0);
}

void Window::SetBackColor(COLORREF color) {
    hasBackColor_ = true;
    backColor_ = color;
    if (hwnd_) ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void Window::SetProgramCursor(HCURSOR cursor) {
    g_programCursor = cursor;
    // Show the change at once, without waiting for the pointer to move.
    ::SetCursor(cursor ? cursor : ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
}

HCURSOR Window::ProgramCursor() { return g_programCursor; }

bool Window::Register(const ClassInfo& cls) {
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    if (::GetClassInfoExA(instance, cls.name, &wc)) return true;
    wc = WNDCLASSEXA{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Window::Procedure;
    wc.hInstance = instance;
    wc.hIcon = cls.icon;
    wc.hIconSm = cls.iconSmall ? cls.iconSmall : cls.icon;
    wc.hCursor = cls.cursor ? cls.cursor : ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = cls.background ? cls.background : reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = cls.name;
    return ::RegisterClassExA(&wc) != 0;
}

bool Window::Create(const ClassInfo& cls, const std::string& caption, DWORD style, DWORD exStyle, int clientWidth,
                    int clientHeight, HWND owner, HMENU menu) {
    if (!Register(cls)) return false;
    RECT frame{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&frame, style, menu != nullptr, exStyle);
    HWND created = ::CreateWindowExA(exStyle, cls.name, caption.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                     frame.right - frame.left, frame.bottom - frame.top, owner, menu,
                                     ::GetModuleHandleA(nullptr), this);
    return created != nullptr;
}

bool Window::CreateChild(const ClassInfo& cls, HWND parent, int id, DWORD style, DWORD exStyle, int left, int top,
                         int width, int height) {
    if (!Register(cls)) return false;
    HWND created = ::CreateWindowExA(exStyle, cls.name, "", WS_CHILD | style, left, top, width, height, parent,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleA(nullptr),
                                     this);
    return created != nullptr;
}

LRESULT Window::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcA(hwnd_, msg, wParam, lParam);
}

// Colours of static controls, buttons and edits: the control's own, else this window's background.
bool Window::ColorControl(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    COLORREF text = 0, back = 0;
    const bool ownText = ControlTextColor(control, text);
    bool haveBack = ControlBackColor(control, back);
    if (!haveBack && hasBackColor_ && (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORBTN)) {
        back = backColor_;
        haveBack = true;
    }
    if (!ownText && !haveBack) return false;
    if (!haveBack) {
        // Only the text colour is the control's own: keep the system's background.
        result = DefaultProc(msg, wParam, lParam);
        ::SetTextColor(dc, text);
        return true;
    }
    if (ownText) ::SetTextColor(dc, text);
    ::SetBkColor(dc, back);
    result = reinterpret_cast<LRESULT>(SolidBrushOf(back));
    return true;
}

LRESULT Window::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE:
            OnCreate();
            return 0;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_TIMER:
            OnTimer(wParam);
            return 0;
        case WM_DROPFILES:
            OnDropFiles(reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_CLOSE:
            if (OnClose()) return 0;
            break;
        case WM_DESTROY:
            OnDestroy();
            return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX: {
            LRESULT result = 0;
            if (ColorControl(msg, wParam, lParam, result)) return result;
            break;
        }
        case WM_ERASEBKGND:
            if (hasBackColor_) {
                RECT r;
                ::GetClientRect(hwnd_, &r);
                ::FillRect(reinterpret_cast<HDC>(wParam), &r, SolidBrushOf(backColor_));
                return 1;
            }
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(hwnd_, &ps);
            OnPaint(dc);
            ::EndPaint(hwnd_, &ps);
            return 0;
        }
        case WM_SETCURSOR:
            if (g_programCursor) {
                ::SetCursor(g_programCursor);
                return TRUE;
            }
            break;
        default:
            break;
    }
    return DefaultProc(msg, wParam, lParam);
}

LRESULT CALLBACK Window::Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* self = reinterpret_cast<Window*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self) return ::DefWindowProcA(hwnd, msg, wParam, lParam);
    if (self->inModalShow_ && ((msg == WM_SHOWWINDOW && !wParam) || msg == WM_DESTROY)) self->ModalShowEnding();
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return ::DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    // No exception may cross into the system's code that called us: the message gets the
    // default answer, and what was swallowed is written to the debug output.
    try {
        return self->OnMessage(msg, wParam, lParam);
    } catch (const std::exception& e) {
        RecordSwallowed(msg, e.what());
    } catch (...) {
        RecordSwallowed(msg, "an exception of an unknown kind");
    }
    return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace ui
