// Thin wrappers of the standard controls: each holds a child window it does not own (the parent
// destroys its children) and forwards each call in a line.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace ui {

// A rectangle in device pixels.
struct Bounds {
    int left, top, width, height;
};
Bounds FromTwips(int left, int top, int width, int height);
Bounds FromPixels96(int left, int top, int width, int height);

// Colours a control carries for its parent's WM_CTLCOLOR... handling (ui::Window does it).
bool ControlTextColor(HWND control, COLORREF& color);
bool ControlBackColor(HWND control, COLORREF& color);

class Control {
public:
    HWND hwnd() const { return hwnd_; }
    bool exists() const { return hwnd_ != nullptr; }
    int id() const { return ::GetDlgCtrlID(hwnd_); }
    void SetText(const std::string& text) { ::SetWindowTextA(hwnd_, text.c_str()); }
    std::string Text() const;
    void SetFont(HFONT font) { ::SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE); }
    void Enable(bool on) { ::EnableWindow(hwnd_, on); }
    bool Enabled() const { return ::IsWindowEnabled(hwnd_) != FALSE; }
    void SetVisible(bool on) { ::ShowWindow(hwnd_, on ? SW_SHOW : SW_HIDE); }
    bool Visible() const { return ::IsWindowVisible(hwnd_) != FALSE; }
    void Focus() { ::SetFocus(hwnd_); }
    void Move(const Bounds& b) { ::MoveWindow(hwnd_, b.left, b.top, b.width, b.height, TRUE); }
    // Text and background colours; the background also fills a transparent label's box.
    void SetTextColor(COLORREF color);
    void SetBackColor(COLORREF color);
    bool TextColor(COLORREF& color) const { return ControlTextColor(hwnd_, color); }

protected:
    bool CreateChild(HWND parent, const char* className, const std::string& text, DWORD style, DWORD exStyle,
                     const Bounds& at, int id);
    HWND hwnd_ = nullptr;
};

class TextBox : public Control {
public:
    // A single-line edit box; `readOnly` boxes can still be selected and copied from.
    bool Create(HWND parent, int id, const Bounds& at, bool readOnly, bool centred = false);
    // A multi-line box with both scroll bars (lines are not wrapped) and no limit on its text.
    bool CreateMultiLine(HWND parent, int id, const Bounds& at, bool readOnly);
};

class PushButton : public Control {
public:
    bool Create(HWND parent, int id, const std::string& caption, const Bounds& at);
};

class Label : public Control {
public:
    // A static text; '&' shows the next character underlined, "&&" a single ampersand. With
    // `autoSize` the label takes the size of its text in the given font, its left edge kept.
    bool Create(HWND parent, int id, const std::string& caption, const Bounds& at, HFONT font = nullptr,
                bool autoSize = false, DWORD style = SS_LEFT);
};

// A check box that ticks and unticks itself when clicked.
class CheckBox : public Control {
public:
    bool Create(HWND parent, int id, const std::string& caption, const Bounds& at, HFONT font);
    bool Value() const { return ::SendMessageA(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void SetValue(bool ticked) { ::SendMessageA(hwnd_, BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0); }
};

// An option button; the buttons of one parent window form one group (the first is created with
// `firstOfGroup`).
class OptionButton : public Control {
public:
    bool Create(HWND parent, int id, const std::string& caption, const Bounds& at, HFONT font, bool firstOfGroup);
    bool Value() const { return ::SendMessageA(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void SetValue(bool selected) { ::SendMessageA(hwnd_, BM_SETCHECK, selected ? BST_CHECKED : BST_UNCHECKED, 0); }
};

// A drop-down list without typing; `at` is the closed box, the list opens below it.
class ComboBox : public Control {
public:
    bool Create(HWND parent, int id, const Bounds& at, HFONT font, int visibleItems = 8);
    void AddItem(const std::string& text);
    int ListCount() const;
    int ListIndex() const;  // -1 when nothing is selected
    void SetListIndex(int index);
    std::string ItemText(int index) const;
};

// A list box; `sorted` keeps its entries in alphabetical order.
class ListBox : public Control {
public:
    bool Create(HWND parent, int id, const Bounds& at, HFONT font, bool sorted);
    void AddItem(const std::string& text);
    int ListCount() const;
    std::string ItemText(int index) const;
    void Clear();
};

// A box line around a group of controls, without a title of its own (a label carries the title).
class Frame : public Control {
public:
    bool Create(HWND parent, int id, const Bounds& at);
};

// A list view in report view. Rows are numbered from 0; column 0 is the row's own text, the
// further columns its sub-items. Texts go in and out as UTF-16 where a path may need it.
class ListView : public Control {
public:
    bool Create(HWND parent, int id, const Bounds& at, HFONT font);
    // A list whose rows its owner keeps (LVS_OWNERDATA): it asks its parent for each text it shows
    // through LVN_GETDISPINFOW, so any number of rows costs nothing until they are seen. Several
    // rows can be selected at once.
    bool CreateVirtual(HWND parent, int id, const Bounds& at, HFONT font);
    void SetRowCount(int rows);
    std::vector<int> SelectedRows() const;
    void SelectRow(int row, bool selected);
    void AddColumn(const std::string& title, int widthPixels);
    // The list only uses the images: their owner keeps them until the list is gone.
    void SetSmallImages(HIMAGELIST images);
    int ItemCount() const;

    int ColumnCount() const;
    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int widthPixels);
    // Adds a row at the end with its text, an image of the small image list and the text of
    // column 1; returns its number, or -1.
    int AddRow(const std::string& text, int image, const std::wstring& column1);
    // The same with a value of the owner's kept with the row wherever it moves (ItemData).
    int AddRow(const std::string& text, int image, const std::wstring& column1, LPARAM data);
    LPARAM ItemData(int row) const;
    // The row that carries this value; -1 when none does.
    int FindData(LPARAM data) const;
    std::wstring ItemTextW(int row, int column) const;
    int ItemImage(int row) const;
    void RemoveRow(int row);
    void Clear();
    // Check boxes before the rows (LVS_EX_CHECKBOXES); a row is ticked only while they are shown.
    void SetCheckBoxes(bool shown);
    bool CheckBoxes() const;
    bool Checked(int row) const;
    void SetChecked(int row, bool ticked);
};

}  // namespace ui
