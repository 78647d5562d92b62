// Base of every window of both programs: the window procedure finds its object through the
// create parameters and dispatches to virtual handlers named after the events they answer.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace ui {

class Window {
public:
    Window() = default;
    // The most-derived window destroys its window in its own destructor (`~frmX() override {
    // Destroy(); }`), so that WM_DESTROY reaches its handlers and every member it uses (fonts,
    // icons, brushes, controls) outlives the window. This one is only the safety net.
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND hwnd() const { return hwnd_; }
    bool exists() const { return hwnd_ != nullptr; }

    void Show(int how = SW_SHOW) { ::ShowWindow(hwnd_, how); }
    void Hide() { ::ShowWindow(hwnd_, SW_HIDE); }
    bool Visible() const { return hwnd_ && ::IsWindowVisible(hwnd_); }
    void SetCaption(const std::string& text) { ::SetWindowTextA(hwnd_, text.c_str()); }
    std::string Caption() const;
    void Destroy();

    // Centres the window on the work area of the primary screen.
    void CenterOnScreen();

    // Shows the window modally: `owner` (may be nullptr) takes no input until this window is
    // hidden or destroyed, which is when the call returns. A WM_QUIT met meanwhile is kept for
    // the main loop.
    void ShowModal(HWND owner);
    // Ends a modal show: gives the owner its input back first, so that it is the window that
    // becomes active again, then hides this one.
    void EndModal();

    // Background colour of the client area; static controls, check boxes and option buttons
    // without colours of their own take it too. Without a call the 3D face colour is used.
    void SetBackColor(COLORREF color);

    // The mouse pointer of the whole program (for example IDC_WAIT while it is busy); nullptr
    // gives every window its own pointer back.
    static void SetProgramCursor(HCURSOR cursor);
    static HCURSOR ProgramCursor();

protected:
    struct ClassInfo {
        const char* name;
        HICON icon = nullptr;       // large icon of the class
        HICON iconSmall = nullptr;  // caption and task bar; nullptr: taken from `icon`
        HBRUSH background = nullptr;  // nullptr: the 3D face colour
        HCURSOR cursor = nullptr;     // nullptr: the arrow
    };
    // Registers the class on first use and creates the window with a client area of the given
    // size in device pixels; OnCreate runs before this returns.
    bool Create(const ClassInfo& cls, const std::string& caption, DWORD style, DWORD exStyle, int clientWidth,
                int clientHeight, HWND owner = nullptr, HMENU menu = nullptr);
    // A child window of this class at the given place (device pixels), for containers.
    bool CreateChild(const ClassInfo& cls, HWND parent, int id, DWORD style, DWORD exStyle, int left, int top,
                     int width, int height);

    // Everything not handled below goes to DefWindowProc through DefaultProc.
    virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam);

    virtual void OnCreate() {}
    virtual void OnCommand(int /*id*/, int /*code*/, HWND /*control*/) {}
    virtual void OnTimer(UINT_PTR /*id*/) {}
    virtual void OnDropFiles(HDROP /*drop*/) {}
    // Return true to keep the window (the close was handled); false lets it be destroyed.
    virtual bool OnClose() { return false; }
    virtual void OnDestroy() {}
    // Paints the client area over the background colour.
    virtual void OnPaint(HDC /*dc*/) {}

    bool hasBackColor() const { return hasBackColor_; }
    COLORREF backColor() const { return backColor_; }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    bool ColorControl(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool Register(const ClassInfo& cls);

    HWND hwnd_ = nullptr;
    // Called as the window of a modal show is hidden or destroyed, however that happens: gives the
    // owner its input back before the window goes (so the owner, not another program, becomes
    // active) and wakes the modal loop, which may be waiting for input that never comes when the
    // end came in a message sent from elsewhere (a BM_CLICK of an automation tool).
    void ModalShowEnding();

    HWND modalOwner_ = nullptr;
    bool inModalShow_ = false;
    bool hasBackColor_ = false;
    COLORREF backColor_ = 0;
};

// A solid brush of this colour that lives until the program ends (a few colours in all).
HBRUSH SolidBrushOf(COLORREF color);

}  // namespace ui
