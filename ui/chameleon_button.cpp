#include "ui/chameleon_button.h"

#include <commctrl.h>

#include "ui/dpi.h"

namespace ui {

bool ChameleonButton::Create(HWND parent, int id, const std::string& caption, const Bounds& at, HFONT font) {
    if (!CreateChild(parent, "BUTTON", caption, WS_TABSTOP | BS_PUSHBUTTON, 0, at, id)) return false;
    if (font) SetFont(font);
    return true;
}

bool ChameleonButton::CreateImage(HWND parent, int id, int iconId, int sizeAt96, const Bounds& at) {
    if (!CreateChild(parent, "BUTTON", "", WS_TABSTOP | BS_PUSHBUTTON | BS_ICON, 0, at, id)) return false;
    colour_ = LoadIconAt(iconId, Scale(sizeAt96));
    grey_ = GreyscaleCopy(colour_.get());
    ::SendMessageA(hwnd_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(CurrentPicture()));
    return true;
}

HICON ChameleonButton::CurrentPicture() const {
    return greyscale_ && grey_ ? grey_.get() : colour_.get();
}

void ChameleonButton::SetGreyscale(bool on) {
    greyscale_ = on;
    if (colour_) ::SendMessageA(hwnd_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(CurrentPicture()));
    ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void ChameleonButton::SetToolTip(const std::string& text) {
    tip_ = text;
    HWND parent = ::GetParent(hwnd_);
    if (!tooltip_) {
        // Without an owner: a tip window owned by the button's window would take part in every
        // change of that window's topmost state (and on Wine keep it from changing). The tip
        // lives as long as the button object.
        tooltip_.reset(::CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                     ::GetModuleHandleA(nullptr), nullptr));
        if (!tooltip_) return;  // no tooltip: the button works the same without it
        TTTOOLINFOA tool{};
        tool.cbSize = TTTOOLINFOA_V2_SIZE;  // accepted by every version of the common controls
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = parent;
        tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
        tool.lpszText = const_cast<char*>(tip_.c_str());
        ::SendMessageA(tooltip_.get(), TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
        return;
    }
    TTTOOLINFOA tool{};
    tool.cbSize = TTTOOLINFOA_V2_SIZE;
    tool.hwnd = parent;
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    tool.lpszText = const_cast<char*>(tip_.c_str());
    ::SendMessageA(tooltip_.get(), TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace ui
