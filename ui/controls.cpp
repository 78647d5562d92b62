/*
 * Wraps the system's child controls (edit, button, static, combo box, list box, group box and list
 * view) in small classes whose methods send the matching window messages to hwnd_. Each Create
 * goes through Control::CreateChild, which adds WS_CHILD and WS_VISIBLE and passes the id as the
 * child's menu handle; most then set a font when one is given. Text and back colours live as
 * window properties on the control and are read back through ControlTextColor and
 * ControlBackColor. Bounds are plain pixels, made from twips or from 96-DPI pixels by the two
 * helpers.
 */
#include "ui/controls.h"

#include <commctrl.h>

#include <cstdint>
#include <vector>

#include "ui/dpi.h"
#include "ui/gdi.h"

namespace ui {

namespace {
// A colour is kept as a window property; the flag bit tells a set black from no property.
constexpr const char* kTextColorProp = "OvaTextColor";
constexpr const char* kBackColorProp = "OvaBackColor";
// The flag sits just above the 24 colour bits: black is stored as 0x01000000 and pure red
// (0x0000FF) as 0x010000FF, so a set colour is never a null property.
constexpr std::uintptr_t kColorSet = 0x01000000;

// Returns false and leaves `color` untouched when the property is absent or its flag bit is clear;
// otherwise it gives back the low 24 bits.
bool ReadColor(HWND control, const char* name, COLORREF& color) {
    const auto value = reinterpret_cast<std::uintptr_t>(::GetPropA(control, name));
    if (!(value & kColorSet)) return false;
    color = COLORREF(value & 0x00FFFFFF);
    return true;
}

// The top byte of the COLORREF is masked off before the flag is added, so no bits of the caller's
// value mix with the flag. The invalidation makes the next paint use the new colour.
void WriteColor(HWND control, const char* name, COLORREF color) {
    (void)::SetPropA(control, name, reinterpret_cast<HANDLE>(std::uintptr_t(color & 0x00FFFFFF) | kColorSet));
    ::InvalidateRect(control, nullptr, TRUE);
}
}  // namespace

// Each of the four values goes through TwipsToPixels on its own.
Bounds FromTwips(int left, int top, int width, int height) {
    return Bounds{TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height)};
}

// Each of the four values is scaled on its own for the current DPI.
Bounds FromPixels96(int left, int top, int width, int height) {
    return Bounds{Scale(left), Scale(top), Scale(width), Scale(height)};
}

bool ControlTextColor(HWND control, COLORREF& color) { return ReadColor(control, kTextColorProp, color); }
bool ControlBackColor(HWND control, COLORREF& color) { return ReadColor(control, kBackColorProp, color); }

void Control::SetTextColor(COLORREF color) { WriteColor(hwnd_, kTextColorProp, color); }
void Control::SetBackColor(COLORREF color) { WriteColor(hwnd_, kBackColorProp, color); }

// The buffer gets one more char for the NUL, then shrinks to the count GetWindowTextA really
// copied, which may be below the reported length. With no text, length is 0 and the result is
// empty.
std::string Control::Text() const {
    const int length = ::GetWindowTextLengthA(hwnd_);
    std::string text(std::size_t(length) + 1, '\0');
    text.resize(std::size_t(::GetWindowTextA(hwnd_, &text[0], length + 1)));
    return text;
}

// Overwrites hwnd_ on every call. The id reaches CreateWindowExA through INT_PTR so it becomes the
// child's id; on failure hwnd_ is null and false comes back.
bool Control::CreateChild(HWND parent, const char* className, const std::string& text, DWORD style, DWORD exStyle,
                          const Bounds& at, int id) {
    hwnd_ = ::CreateWindowExA(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                              at.width, at.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              ::GetModuleHandleA(nullptr), nullptr);
    return hwnd_ != nullptr;
}

bool TextBox::Create(HWND parent, int id, const Bounds& at, bool readOnly, bool centred) {
    // ES_AUTOHSCROLL lets text wider than the box scroll instead of being refused.
    DWORD style = WS_TABSTOP | ES_AUTOHSCROLL;
    if (readOnly) style |= ES_READONLY;
    if (centred) style |= ES_CENTER;
    return CreateChild(parent, "EDIT", "", style, WS_EX_CLIENTEDGE, at, id);
}

bool TextBox::CreateMultiLine(HWND parent, int id, const Bounds& at, bool readOnly) {
    DWORD style = WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
    if (readOnly) style |= ES_READONLY;
    if (!CreateChild(parent, "EDIT", "", style, WS_EX_CLIENTEDGE, at, id)) return false;
    ::SendMessageA(hwnd_, EM_SETLIMITTEXT, 0, 0);  // 0: as much as the system allows
    return true;
}

bool PushButton::Create(HWND parent, int id, const std::string& caption, const Bounds& at) {
    return CreateChild(parent, "BUTTON", caption, WS_TABSTOP | BS_PUSHBUTTON, 0, at, id);
}

// With autoSize the window is shrunk or grown to the caption's single-line extent. Its position is
// kept through SWP_NOMOVE.
bool Label::Create(HWND parent, int id, const std::string& caption, const Bounds& at, HFONT font, bool autoSize,
                   DWORD style) {
    if (!CreateChild(parent, "STATIC", caption, style | WS_CLIPSIBLINGS, 0, at, id)) return false;
    if (font) SetFont(font);
    if (autoSize) {
        const WindowDc dc(hwnd_);
        RECT r{0, 0, 0, 0};
        {
            // The selection is confined to this block, so it ends before the window is resized.
            // With no font given, DEFAULT_GUI_FONT is measured, and DT_CALCRECT only computes the
            // rectangle without drawing.
            const SelectInDc select(dc.get(), font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT));
            ::DrawTextA(dc.get(), caption.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
        }
        ::SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    }
    return true;
}

bool CheckBox::Create(HWND parent, int id, const std::string& caption, const Bounds& at, HFONT font) {
    if (!CreateChild(parent, "BUTTON", caption, WS_TABSTOP | BS_AUTOCHECKBOX, 0, at, id)) return false;
    if (font) SetFont(font);
    return true;
}

bool OptionButton::Create(HWND parent, int id, const std::string& caption, const Bounds& at, HFONT font,
                          bool firstOfGroup) {
    // Only the first button gets WS_GROUP and WS_TABSTOP; the buttons made after it without
    // WS_GROUP join its group, in which auto radio buttons clear each other.
    const DWORD style = BS_AUTORADIOBUTTON | (firstOfGroup ? WS_GROUP | WS_TABSTOP : 0);
    if (!CreateChild(parent, "BUTTON", caption, style, 0, at, id)) return false;
    if (font) SetFont(font);
    return true;
}

bool ComboBox::Create(HWND parent, int id, const Bounds& at, HFONT font, int visibleItems) {
    // The height given to the window is that of the open list; the closed box follows the font.
    Bounds open = at;
    // Example: a height of 21 with 8 visible items, where Scale leaves values unchanged, gives 21
    // + 16*8 + 4 = 153 pixels of window.
    open.height = at.height + Scale(16) * visibleItems + Scale(4);
    if (!CreateChild(parent, "COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, open, id)) return false;
    if (font) SetFont(font);
    // Make the closed box exactly as tall as laid out: selection-field height excludes its border.
    const int field = at.height - 2 * ::GetSystemMetrics(SM_CYEDGE);
    // Example: a height of 21 with an SM_CYEDGE of 2 gives a field of 17. WPARAM(-1) addresses the
    // selection field, not the list items, and a field of zero or less is not set.
    if (field > 0) ::SendMessageA(hwnd_, CB_SETITEMHEIGHT, WPARAM(-1), field);
    return true;
}

void ComboBox::AddItem(const std::string& text) {
    ::SendMessageA(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}
int ComboBox::ListCount() const { return int(::SendMessageA(hwnd_, CB_GETCOUNT, 0, 0)); }
// Gives CB_ERR (-1) when nothing is selected.
int ComboBox::ListIndex() const { return int(::SendMessageA(hwnd_, CB_GETCURSEL, 0, 0)); }
void ComboBox::SetListIndex(int index) { ::SendMessageA(hwnd_, CB_SETCURSEL, WPARAM(index), 0); }
// An index out of range gives CB_ERR and an empty string. The buffer holds length plus the NUL,
// and the string is built up to that NUL.
std::string ComboBox::ItemText(int index) const {
    const LRESULT length = ::SendMessageA(hwnd_, CB_GETLBTEXTLEN, WPARAM(index), 0);
    if (length == CB_ERR) return std::string();
    std::vector<char> text(std::size_t(length) + 1, '\0');
    ::SendMessageA(hwnd_, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    return text.data();
}

bool ListBox::Create(HWND parent, int id, const Bounds& at, HFONT font, bool sorted) {
    // LBS_NOINTEGRALHEIGHT keeps the laid-out height instead of snapping to whole rows; LBS_NOTIFY
    // sends clicks and selection changes to the parent.
    DWORD style = WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    if (sorted) style |= LBS_SORT;
    if (!CreateChild(parent, "LISTBOX", "", style, WS_EX_CLIENTEDGE, at, id)) return false;
    if (font) SetFont(font);
    return true;
}

void ListBox::AddItem(const std::string& text) {
    ::SendMessageA(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}
int ListBox::ListCount() const { return int(::SendMessageA(hwnd_, LB_GETCOUNT, 0, 0)); }
// The same as ComboBox::ItemText: LB_ERR for a bad index gives an empty string.
std::string ListBox::ItemText(int index) const {
    const LRESULT length = ::SendMessageA(hwnd_, LB_GETTEXTLEN, WPARAM(index), 0);
    if (length == LB_ERR) return std::string();
    std::vector<char> text(std::size_t(length) + 1, '\0');
    ::SendMessageA(hwnd_, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    return text.data();
}
void ListBox::Clear() { ::SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0); }

bool Frame::Create(HWND parent, int id, const Bounds& at) {
    // Disabled: the box takes no clicks; clipped by its siblings so it never paints over the
    // title label that lies on its top line.
    return CreateChild(parent, "BUTTON", "", BS_GROUPBOX | WS_DISABLED | WS_CLIPSIBLINGS, 0, at, id);
}

bool ListView::Create(HWND parent, int id, const Bounds& at, HFONT font) {
    // With LVS_SHAREIMAGELISTS the list does not destroy the image list given to SetSmallImages,
    // so its owner must keep it alive while the list uses it.
    const DWORD style = WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL | LVS_SHAREIMAGELISTS;
    if (!CreateChild(parent, WC_LISTVIEWA, "", style, WS_EX_CLIENTEDGE, at, id)) return false;
    if (font) SetFont(font);
    ::SendMessageA(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    return true;
}

bool ListView::CreateVirtual(HWND parent, int id, const Bounds& at, HFONT font) {
    // LVS_OWNERDATA: the control stores no rows. Their number comes from SetRowCount and their
    // texts are asked of the parent through notifications.
    const DWORD style = WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA;
    if (!CreateChild(parent, WC_LISTVIEWA, "", style, WS_EX_CLIENTEDGE, at, id)) return false;
    if (font) SetFont(font);
    // Its notifications in UTF-16, so the texts it asks for may hold any character.
    ::SendMessageA(hwnd_, CCM_SETUNICODEFORMAT, TRUE, 0);
    ::SendMessageA(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    return true;
}

// For a virtual list this is the number of rows the control will ask about.
void ListView::SetRowCount(int rows) { ::SendMessageA(hwnd_, LVM_SETITEMCOUNT, WPARAM(rows), 0); }

std::vector<int> ListView::SelectedRows() const {
    std::vector<int> rows;
    // The search starts at -1, so it begins at the first row. Each found row is the start of the
    // next search, and -1 ends the loop.
    for (int row = -1; (row = int(::SendMessageA(hwnd_, LVM_GETNEXTITEM, WPARAM(row), LVNI_SELECTED))) >= 0;)
        rows.push_back(row);
    return rows;
}

// The stateMask limits the change to the selected bit, so focus and other state bits stay as they
// are.
void ListView::SelectRow(int row, bool selected) {
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED;
    item.state = selected ? LVIS_SELECTED : 0;
    ::SendMessageA(hwnd_, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

void ListView::AddColumn(const std::string& title, int widthPixels) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = widthPixels;
    column.pszText = const_cast<char*>(title.c_str());
    // New columns are appended: the insert index is the header's current count, and a negative
    // count inserts at 0.
    const int count = int(::SendMessageA(reinterpret_cast<HWND>(::SendMessageA(hwnd_, LVM_GETHEADER, 0, 0)),
                                         HDM_GETITEMCOUNT, 0, 0));
    ::SendMessageA(hwnd_, LVM_INSERTCOLUMNA, WPARAM(count < 0 ? 0 : count), reinterpret_cast<LPARAM>(&column));
}

void ListView::SetSmallImages(HIMAGELIST images) {
    ::SendMessageA(hwnd_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
}

int ListView::ItemCount() const { return int(::SendMessageA(hwnd_, LVM_GETITEMCOUNT, 0, 0)); }

int ListView::ColumnCount() const {
    HWND header = reinterpret_cast<HWND>(::SendMessageA(hwnd_, LVM_GETHEADER, 0, 0));
    return header ? int(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

int ListView::ColumnWidth(int column) const {
    return int(::SendMessageA(hwnd_, LVM_GETCOLUMNWIDTH, WPARAM(column), 0));
}

void ListView::SetColumnWidth(int column, int widthPixels) {
    ::SendMessageA(hwnd_, LVM_SETCOLUMNWIDTH, WPARAM(column), MAKELPARAM(widthPixels, 0));
}

int ListView::AddRow(const std::string& text, int image, const std::wstring& column1) {
    return AddRow(text, image, column1, 0);
}

LPARAM ListView::ItemData(int row) const {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // A failed query also gives 0, the same as a row stored with data 0.
    if (!::SendMessageA(hwnd_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return 0;
    return item.lParam;
}

int ListView::FindData(LPARAM data) const {
    LVFINDINFOA find{};
    find.flags = LVFI_PARAM;
    find.lParam = data;
    // Start index -1 searches from the first row. The result is -1 when no row holds `data`.
    return int(::SendMessageA(hwnd_, LVM_FINDITEMA, WPARAM(-1), reinterpret_cast<LPARAM>(&find)));
}

int ListView::AddRow(const std::string& text, int image, const std::wstring& column1, LPARAM data) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.lParam = data;
    // Rows go to the end: the insert index is the current count.
    item.iItem = ItemCount();
    item.pszText = const_cast<char*>(text.c_str());
    item.iImage = image;
    const int row = int(::SendMessageA(hwnd_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    // When the insert fails, -1 comes back and column 1 is never set.
    if (row < 0) return -1;
    LVITEMW sub{};
    sub.iSubItem = 1;
    // Column 1 is set through the UTF-16 message, so it can hold characters the ANSI code page
    // lacks.
    sub.pszText = const_cast<wchar_t*>(column1.c_str());
    ::SendMessageW(hwnd_, LVM_SETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&sub));
    return row;
}

std::wstring ListView::ItemTextW(int row, int column) const {
    // The list copies at most the buffer's size less its NUL: grow until the text fits.
    for (std::size_t size = 512;; size *= 2) {
        std::vector<wchar_t> buffer(size, L'\0');
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer.data();
        item.cchTextMax = int(size);
        const LRESULT length = ::SendMessageW(hwnd_, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
        // Example: a 700-character text fills a 512 buffer to 511, which is size - 1, so the size
        // doubles. At 1024 the length 700 fits and the text is returned. From 65536 on, the text
        // is returned as it is, cut or not.
        if (length < LRESULT(size) - 1 || size >= 65536) return std::wstring(item.pszText);
    }
}

int ListView::ItemImage(int row) const {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    // A failed query gives -1.
    if (!::SendMessageA(hwnd_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return -1;
    return item.iImage;
}

void ListView::RemoveRow(int row) { ::SendMessageA(hwnd_, LVM_DELETEITEM, WPARAM(row), 0); }

void ListView::Clear() { ::SendMessageA(hwnd_, LVM_DELETEALLITEMS, 0, 0); }

void ListView::SetCheckBoxes(bool shown) {
    ::SendMessageA(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, shown ? LVS_EX_CHECKBOXES : 0);
}

bool ListView::CheckBoxes() const {
    return (::SendMessageA(hwnd_, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES) != 0;
}

bool ListView::Checked(int row) const {
    if (!CheckBoxes()) return false;
    // The state image index is held in bits 12 to 15. It is false whenever the list shows no check
    // boxes.
    const LRESULT state = ::SendMessageA(hwnd_, LVM_GETITEMSTATE, WPARAM(row), LVIS_STATEIMAGEMASK);
    return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;  // image 1 unticked, 2 ticked
}

void ListView::SetChecked(int row, bool ticked) {
    LVITEMA item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    // INDEXTOSTATEIMAGEMASK(2) is 2 << 12 = 0x2000; the mask keeps the selection and focus bits.
    item.state = INDEXTOSTATEIMAGEMASK(ticked ? 2 : 1);
    ::SendMessageA(hwnd_, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

}  // namespace ui
