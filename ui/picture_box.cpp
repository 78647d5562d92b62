#include "ui/picture_box.h"

namespace ui {

bool PictureBox::Create(HWND parent, int id, const Bounds& at, COLORREF background) {
    SetBackColor(background);
    ClassInfo cls{"OvaPictureBox"};
    // Tab moves into the box's controls; siblings are clipped so overlapping boxes stay intact. The
    // box paints under its children too: a group box there paints only its line.
    return CreateChild(cls, parent, id, WS_VISIBLE | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT,
                       at.left, at.top, at.width, at.height);
}

Bounds PictureBox::Place() const {
    RECT r;
    ::GetWindowRect(hwnd(), &r);
    ::MapWindowPoints(nullptr, ::GetParent(hwnd()), reinterpret_cast<POINT*>(&r), 2);
    return Bounds{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void PictureBox::OnPaint(HDC dc) {
    if (onPaint) onPaint(dc);
}

LRESULT PictureBox::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_DRAWITEM:   // controls that draw their own entries
        case WM_CHARTOITEM:
            return ::SendMessageA(::GetParent(hwnd()), msg, wParam, lParam);
        case WM_SETCURSOR:
            if (pointer_ && !ProgramCursor()) {
                ::SetCursor(pointer_);
                return TRUE;
            }
            break;
        default:
            break;
    }
    return Window::OnMessage(msg, wParam, lParam);
}

}  // namespace ui
