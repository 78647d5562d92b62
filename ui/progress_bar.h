// The progress bar of both programs, drawn in the manner of the XP-era bars: a rounded trough
// and a glossy fill in a colour of the caller's choice.
//  - Value: 0 to 100; a value above 100 shows a full bar (the value itself is kept as given).
//  - ShowText: the percentage in the middle of the bar.
//  - Orientation: 0 fills from left to right, 1 from bottom to top.
//  - Scrolling: 1 a smooth continuous fill, 2 a fill of separate blocks.
//  - Color: the fill colour; BrushStyle: 0 plain, 1 to 6 a hatch over the fill (horizontal,
//    vertical, falling diagonal, rising diagonal, cross, diagonal cross).
// It also answers PBM_GETPOS and PBM_SETPOS, so its value can be read from outside.
//
// Every change paints the bar at once, unless a PaintDeferral of the bar lives: then the change
// is kept (and read back at once) and painted by PaintPending or when the last deferral ends. A
// paint is a round trip to the window system: a loop that moves the bar often paints it as often
// as it chooses.
#pragma once

#include "ui/controls.h"
#include "ui/window.h"

namespace ui {

class XPProgressBar : public Window {
public:
    XPProgressBar() = default;
    ~XPProgressBar() override { Destroy(); }
    bool Create(HWND parent, int id, const Bounds& at);

    int Value() const { return value_; }
    void SetValue(int value);
    bool ShowText() const { return showText_; }
    void SetShowText(bool on);
    int Orientation() const { return orientation_; }
    void SetOrientation(int orientation);
    int Scrolling() const { return scrolling_; }
    void SetScrolling(int style);
    COLORREF Color() const { return color_; }
    void SetColor(COLORREF color);
    int BrushStyle() const { return brushStyle_; }
    void SetBrushStyle(int style);

    // While one lives, changes of the bar are kept but not painted; the last to end paints them.
    class PaintDeferral {
    public:
        explicit PaintDeferral(XPProgressBar& bar) : bar_(bar) { ++bar_.deferrals_; }
        ~PaintDeferral();
        PaintDeferral(const PaintDeferral&) = delete;
        PaintDeferral& operator=(const PaintDeferral&) = delete;

    private:
        XPProgressBar& bar_;
    };
    // Paints the changes that a deferral held back; nothing when there are none.
    void PaintPending();
    bool HasUnpainted() const { return unpainted_; }

    // The part of the trough that the fill covers now (client coordinates); empty at 0.
    RECT FilledRect() const;
    // The inside of the border, where the fill runs.
    RECT Trough() const;
    // Draws the whole bar into `dc` at 0, 0 (what a paint shows).
    void PaintTo(HDC dc) const;

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnPaint(HDC dc) override;

private:
    void Redraw();
    void Draw(HDC dc, const RECT& client) const;

    int value_ = 0;
    bool showText_ = false;
    int orientation_ = 0;
    int scrolling_ = 1;
    COLORREF color_ = RGB(0, 0, 128);
    int brushStyle_ = 0;
    HFONT font_ = nullptr;
    int deferrals_ = 0;
    bool unpainted_ = false;  // changed while painting was deferred
};

}  // namespace ui
