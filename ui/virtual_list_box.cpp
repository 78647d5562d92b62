/*
 * Backs an owner-drawn list box that keeps no strings with a caller's text callback. SetItems
 * gives the box only a count and keeps the callback. The holding window forwards WM_DRAWITEM to
 * DrawItem and WM_CHARTOITEM to CharToItem, and both read entries through TextOf, which checks the
 * index against count_. Clear resets the box and this state together, so they stay in step.
 */
#include "ui/virtual_list_box.h"

#include <algorithm>
#include <climits>

namespace ui {

namespace {

// The BYTE cast keeps a char above 127 from sign-extending into the high word, where CharUpperA
// would take it for a pointer.
char UpperCase(char c) {
    // CharUpperA takes a single character in the low word of its pointer argument.
    return char(reinterpret_cast<UINT_PTR>(::CharUpperA(reinterpret_cast<LPSTR>(UINT_PTR(BYTE(c))))));
}

}  // namespace

bool VirtualListBox::Create(HWND parent, int id, const Bounds& at, HFONT font) {
    // No data: the box keeps the count only and asks for every entry it draws.
    const DWORD style = WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED | LBS_NODATA |
                        LBS_WANTKEYBOARDINPUT;
    if (!CreateChild(parent, "LISTBOX", "", style, WS_EX_CLIENTEDGE, at, id)) return false;
    if (font) SetFont(font);
    // A box that draws its own entries doesn't size them by its font: as tall as a line of it.
    HDC dc = ::GetDC(hwnd_);
    if (dc) {
        HGDIOBJ old = ::SelectObject(dc, font ? font : ::GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRICA metrics{};
        // Every entry gets the font's tmHeight (for example 13 for a 13-pixel line); if the
        // metrics fail, the box keeps its default height.
        if (::GetTextMetricsA(dc, &metrics))
            (void)::SendMessageA(hwnd_, LB_SETITEMHEIGHT, 0, MAKELPARAM(metrics.tmHeight, 0));
        ::SelectObject(dc, old);
        ::ReleaseDC(hwnd_, dc);
    }
    return true;
}

bool VirtualListBox::SetItems(std::size_t count, TextAt textAt) {
    // Cleared first, so a refused count leaves no entries and no stale callback.
    Clear();
    if (count == 0) return true;
    // LB_SETCOUNT takes an int-sized count and answers a negative error (LB_ERR or LB_ERRSPACE)
    // when it can't hold that many; count_ and textAt_ stay unset on this path.
    if (count > std::size_t(INT_MAX) || ::SendMessageA(hwnd_, LB_SETCOUNT, WPARAM(count), 0) < 0) {
        Clear();
        return false;
    }
    textAt_ = std::move(textAt);
    count_ = count;
    (void)::InvalidateRect(hwnd_, nullptr, TRUE);
    return true;
}

void VirtualListBox::Clear() {
    (void)::SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
    count_ = 0;
    textAt_ = nullptr;
}

int VirtualListBox::ListCount() const { return int(::SendMessageA(hwnd_, LB_GETCOUNT, 0, 0)); }

std::string_view VirtualListBox::TextOf(std::size_t index) const {
    return index < count_ && textAt_ ? textAt_(index) : std::string_view();
}

std::string VirtualListBox::ItemText(int index) const {
    return index < 0 ? std::string() : std::string(TextOf(std::size_t(index)));
}

void VirtualListBox::DrawItem(const DRAWITEMSTRUCT& item) const {
    HDC dc = item.hDC;
    RECT rc = item.rcItem;
    if (item.itemID == UINT(-1) || item.itemAction == ODA_FOCUS) {
        // No entry (an empty box with the focus), or only the focus moved: the dotted frame toggles.
        if (item.itemState & ODS_FOCUS || item.itemAction == ODA_FOCUS) ::DrawFocusRect(dc, &rc);
        return;
    }
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const COLORREF oldBack = ::SetBkColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const COLORREF oldText =
        ::SetTextColor(dc, ::GetSysColor(disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(hwnd_, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
    // An index outside count_ gives empty text; ETO_OPAQUE still fills the entry's background.
    const std::string_view text = TextOf(item.itemID);
    (void)::ExtTextOutA(dc, rc.left + 1, rc.top, ETO_OPAQUE | ETO_CLIPPED, &rc, text.data(),
                        UINT(std::min<std::size_t>(text.size(), INT_MAX)), nullptr);
    if (item.itemState & ODS_FOCUS) ::DrawFocusRect(dc, &rc);
    if (oldFont) ::SelectObject(dc, oldFont);
    ::SetTextColor(dc, oldText);
    ::SetBkColor(dc, oldBack);
}

int VirtualListBox::CharToItem(char c, int caret) const {
    if (count_ == 0) return -2;
    const char wanted = UpperCase(c);
    // Searching starts just after the caret: with caret 4 of 10 entries it checks 5 to 9, then 0
    // to 4, so pressing one letter again steps through its matches. A caret of -1 starts at 0.
    const std::size_t start = caret < 0 ? 0 : std::size_t(caret) + 1;
    for (std::size_t step = 0; step < count_; ++step) {
        const std::size_t i = (start + step) % count_;
        const std::string_view text = TextOf(i);
        if (!text.empty() && UpperCase(text[0]) == wanted) return int(i);
    }
    return -2;
}

}  // namespace ui
