#include "ui/fast_label.h"

#include <algorithm>

namespace ui {

namespace {

// The property that leads FastLabel's procedure from the window to its object.
constexpr wchar_t kFastLabelProperty[] = L"ui.FastLabel";

}  // namespace

FastLabel::~FastLabel() { Release(); }

bool FastLabel::Create(HWND parent, int id, const std::string& caption, const Bounds& at, HFONT font, bool autoSize,
                       DWORD style) {
    if (!Label::Create(parent, id, caption, at, font, autoSize, style)) return false;
    if (!::SetPropW(hwnd_, kFastLabelProperty, this)) return true;  // a plain label: SetTextLater shows at once
    // A Unicode procedure: names outside the code page are answered as they are (the system
    // converts for ANSI callers).
    original_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FastLabel::Procedure)));
    if (!original_) (void)::RemovePropW(hwnd_, kFastLabelProperty);  // not taken: stays a plain label
    return true;
}

void FastLabel::SetTextLater(const std::wstring& text) {
    later_ = text;
    hasLater_ = true;
    if (!original_) ShowText();  // nobody would answer WM_GETTEXT with it
}

void FastLabel::ShowText() {
    if (!hasLater_) return;
    hasLater_ = false;
    // DefWindowProc only keeps the text; the static control's own WM_SETTEXT would paint at once.
    (void)::DefWindowProcW(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(later_.c_str()));
}

void FastLabel::Release() {
    if (!original_) return;
    if (::IsWindow(hwnd_)) {
        (void)::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        (void)::RemovePropW(hwnd_, kFastLabelProperty);
    }
    original_ = nullptr;
}

LRESULT CALLBACK FastLabel::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* const self = static_cast<FastLabel*>(::GetPropW(window, kFastLabelProperty));
    if (!self) return ::DefWindowProcW(window, message, wParam, lParam);  // not reached: the property lives as long
    const WNDPROC original = self->original_;
    switch (message) {
    case WM_GETTEXT:
        if (self->hasLater_) {
            if (wParam == 0) return 0;
            const std::size_t length = std::min<std::size_t>(self->later_.size(), wParam - 1);
            auto* const buffer = reinterpret_cast<wchar_t*>(lParam);
            self->later_.copy(buffer, length);
            buffer[length] = L'\0';
            return LRESULT(length);
        }
        break;
    case WM_GETTEXTLENGTH:
        if (self->hasLater_) return LRESULT(self->later_.size());
        break;
    case WM_SETTEXT:
        self->hasLater_ = false;
        break;
    case WM_NCDESTROY:
        self->Release();
        break;
    }
    return ::CallWindowProcW(original, window, message, wParam, lParam);
}

}  // namespace ui
