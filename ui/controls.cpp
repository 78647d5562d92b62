#include "ui/controls.h"

#include "ui/dpi.h"
#include "ui/gdi.h"

namespace ui {

Bounds FromTwips(int left, int top, int width, int height) {
    return Bounds{TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height)};
}

Bounds FromPixels96(int left, int top, int width, int height) {
    return Bounds{Scale(left), Scale(top), Scale(width), Scale(height)};
}

std::string Control::Text() const {
    const int length = ::GetWindowTextLengthA(hwnd_);
    std::string text(std::size_t(length) + 1, '\0');
    text.resize(std::size_t(::GetWindowTextA(hwnd_, &text[0], length + 1)));
    return text;
}

bool Control::CreateChild(HWND parent, const char* className, const std::string& text, DWORD style, DWORD exStyle,
                          const Bounds& at, int id) {
    hwnd_ = ::CreateWindowExA(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                              at.width, at.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              ::GetModuleHandleA(nullptr), nullptr);
    return hwnd_ != nullptr;
}

bool TextBox::Create(HWND parent, int id, const Bounds& at, bool readOnly, bool centred) {
    DWORD style = WS_TABSTOP | ES_AUTOHSCROLL;
    if (readOnly) style |= ES_READONLY;
    if (centred) style |= ES_CENTER;
    return CreateChild(parent, "EDIT", "", style, WS_EX_CLIENTEDGE, at, id);
}

bool PushButton::Create(HWND parent, int id, const std::string& caption, const Bounds& at) {
    return CreateChild(parent, "BUTTON", caption, WS_TABSTOP | BS_PUSHBUTTON, 0, at, id);
}

bool Label::Create(HWND parent, int id, const std::string& caption, const Bounds& at, HFONT font, bool autoSize) {
    if (!CreateChild(parent, "STATIC", caption, SS_LEFT, 0, at, id)) return false;
    if (font) SetFont(font);
    if (autoSize) {
        HDC dc = ::GetDC(hwnd_);
        RECT r{0, 0, 0, 0};
        {
            SelectInDc select(dc, font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT));
            ::DrawTextA(dc, caption.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
        }
        ::ReleaseDC(hwnd_, dc);
        ::SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    }
    return true;
}

}  // namespace ui
