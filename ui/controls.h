// Thin wrappers of the standard controls: each holds a child window it does not own (the parent
// destroys its children) and forwards each call in a line.
#pragma once

#include <windows.h>

#include <string>

namespace ui {

// A rectangle in device pixels.
struct Bounds {
    int left, top, width, height;
};
Bounds FromTwips(int left, int top, int width, int height);
Bounds FromPixels96(int left, int top, int width, int height);

class Control {
public:
    HWND hwnd() const { return hwnd_; }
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

protected:
    bool CreateChild(HWND parent, const char* className, const std::string& text, DWORD style, DWORD exStyle,
                     const Bounds& at, int id);
    HWND hwnd_ = nullptr;
};

class TextBox : public Control {
public:
    // A single-line edit box; `readOnly` boxes can still be selected and copied from.
    bool Create(HWND parent, int id, const Bounds& at, bool readOnly, bool centred = false);
};

class PushButton : public Control {
public:
    bool Create(HWND parent, int id, const std::string& caption, const Bounds& at);
};

class Label : public Control {
public:
    // A static text; '&' shows the next character underlined, "&&" a single ampersand. With
    // `autoSize` the label takes the size of its text in the given font.
    bool Create(HWND parent, int id, const std::string& caption, const Bounds& at, HFONT font = nullptr,
                bool autoSize = false);
};

}  // namespace ui
