// A borderless container: a child window with a background of its own that holds controls. Their
// notifications go on to the window that holds the box, so one window handles all its controls.
#pragma once

#include <functional>

#include "ui/controls.h"
#include "ui/window.h"

namespace ui {

class PictureBox : public Window {
public:
    PictureBox() = default;
    ~PictureBox() override { Destroy(); }
    bool Create(HWND parent, int id, const Bounds& at, COLORREF background);
    void Enable(bool on) { ::EnableWindow(hwnd(), on); }
    bool Enabled() const { return ::IsWindowEnabled(hwnd()) != FALSE; }
    void SetVisible(bool on) { ::ShowWindow(hwnd(), on ? SW_SHOW : SW_HIDE); }
    Bounds Place() const;  // in the parent's client coordinates

    // The pointer shown over the box and its controls; nullptr: each shows its own.
    void SetMousePointer(HCURSOR cursor) { pointer_ = cursor; }
    HCURSOR MousePointer() const { return pointer_; }
    // Draws the box's picture over its background colour.
    std::function<void(HDC dc)> onPaint;

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnPaint(HDC dc) override;

private:
    HCURSOR pointer_ = nullptr;
};

}  // namespace ui
