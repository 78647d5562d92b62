#include "ui/progress_bar.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "ui/dpi.h"
#include "ui/gdi.h"

namespace ui {

namespace {

COLORREF Mix(COLORREF a, COLORREF b, int percentOfB) {
    auto channel = [&](int ca, int cb) { return (ca * (100 - percentOfB) + cb * percentOfB) / 100; };
    return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
               channel(GetBValue(a), GetBValue(b)));
}

// The glossy band across the fill: light at the edge the light falls on, the colour itself in
// the middle, a little darker at the far edge. `t` runs 0 to 100 across the band.
COLORREF Gloss(COLORREF color, int t) {
    if (t < 45) return Mix(RGB(255, 255, 255), color, 40 + t * 60 / 45);
    return Mix(color, RGB(0, 0, 0), (t - 45) * 25 / 55);
}

// Fills `r` with the gloss running across the bar's thickness.
void FillGloss(HDC dc, const RECT& r, COLORREF color, bool vertical) {
    const int thickness = vertical ? r.right - r.left : r.bottom - r.top;
    for (int i = 0; i < thickness; ++i) {
        RECT line = vertical ? RECT{r.left + i, r.top, r.left + i + 1, r.bottom}
                             : RECT{r.left, r.top + i, r.right, r.top + i + 1};
        Brush shade(::CreateSolidBrush(Gloss(color, thickness > 1 ? i * 100 / (thickness - 1) : 50)));
        ::FillRect(dc, &line, shade.get());
    }
}

}  // namespace

bool XPProgressBar::Create(HWND parent, int id, const Bounds& at) {
    ClassInfo cls{"OvaXPProgressBar"};
    return CreateChild(cls, parent, id, WS_VISIBLE | WS_CLIPSIBLINGS, 0, at.left, at.top, at.width, at.height);
}

void XPProgressBar::Redraw() {
    if (!hwnd()) return;
    if (deferrals_ > 0) {
        unpainted_ = true;
        return;
    }
    unpainted_ = false;
    ::InvalidateRect(hwnd(), nullptr, FALSE);
    // Paint now: the loops that move the bar often sleep before they let messages run again.
    ::UpdateWindow(hwnd());
}

void XPProgressBar::PaintPending() {
    if (!unpainted_) return;
    const int deferrals = deferrals_;
    deferrals_ = 0;
    Redraw();
    deferrals_ = deferrals;
}

XPProgressBar::PaintDeferral::~PaintDeferral() {
    if (--bar_.deferrals_ == 0) bar_.PaintPending();
}

void XPProgressBar::SetValue(int value) {
    if (value == value_) return;
    value_ = value;
    Redraw();
}

void XPProgressBar::SetShowText(bool on) {
    showText_ = on;
    Redraw();
}

void XPProgressBar::SetOrientation(int orientation) {
    orientation_ = orientation == 1 ? 1 : 0;
    Redraw();
}

void XPProgressBar::SetScrolling(int style) {
    scrolling_ = style;
    Redraw();
}

void XPProgressBar::SetColor(COLORREF color) {
    color_ = color;
    Redraw();
}

void XPProgressBar::SetBrushStyle(int style) {
    brushStyle_ = style;
    Redraw();
}

RECT XPProgressBar::Trough() const {
    RECT r;
    ::GetClientRect(hwnd(), &r);
    const int inset = Scale(2) + 1;  // the border line and a light gap inside it
    ::InflateRect(&r, -inset, -inset);
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

RECT XPProgressBar::FilledRect() const {
    RECT r = Trough();
    const int percent = std::clamp(value_, 0, 100);
    if (orientation_ == 1) {
        r.top = r.bottom - (r.bottom - r.top) * percent / 100;
    } else {
        r.right = r.left + (r.right - r.left) * percent / 100;
    }
    return r;
}

LRESULT XPProgressBar::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_ERASEBKGND:
            return 1;  // the paint covers every pixel
        case WM_SETFONT:
            font_ = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam)) Redraw();
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_);
        case PBM_GETPOS:
            return value_;
        case PBM_SETPOS: {
            const int previous = value_;
            SetValue(int(wParam));
            return previous;
        }
        default:
            break;
    }
    return Window::OnMessage(msg, wParam, lParam);
}

void XPProgressBar::PaintTo(HDC dc) const {
    RECT client;
    ::GetClientRect(hwnd(), &client);
    Draw(dc, client);
}

void XPProgressBar::OnPaint(HDC dc) {
    RECT client;
    ::GetClientRect(hwnd(), &client);
    const int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0) return;
    // Drawn off screen first: the bar may be redrawn a thousand times a second without flicker.
    const UniqueMemoryDc memory(::CreateCompatibleDC(dc));
    const Bitmap canvas(::CreateCompatibleBitmap(dc, w, h));
    if (!memory || !canvas) {
        Draw(dc, client);
        return;
    }
    const SelectInDc select(memory.get(), canvas.get());
    Draw(memory.get(), client);
    ::BitBlt(dc, 0, 0, w, h, memory.get(), 0, 0, SRCCOPY);
}

void XPProgressBar::Draw(HDC dc, const RECT& client) const {
    const bool vertical = orientation_ == 1;
    // Whatever lies behind the rounded corners: the background the parent gives its statics.
    HWND parent = ::GetParent(hwnd());
    auto behind = reinterpret_cast<HBRUSH>(
        parent ? ::SendMessageA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                reinterpret_cast<LPARAM>(hwnd()))
               : 0);
    ::FillRect(dc, &client, behind ? behind : ::GetSysColorBrush(COLOR_BTNFACE));

    // Trough: a rounded grey border around a light, slightly shaded inside.
    const int radius = Scale(4);
    {
        Pen border(::CreatePen(PS_SOLID, 1, RGB(104, 104, 104)));
        SelectInDc pen(dc, border.get());
        SelectInDc brush(dc, SolidBrushOf(RGB(240, 240, 240)));
        ::RoundRect(dc, client.left, client.top, client.right, client.bottom, radius, radius);
    }
    const RECT trough = Trough();
    FillGloss(dc, trough, RGB(226, 226, 226), vertical);

    const RECT filled = FilledRect();
    const bool anyFill = filled.right > filled.left && filled.bottom > filled.top;
    // The pieces of the fill: one for the smooth style, blocks two thirds of the bar's thickness
    // long with a gap of the trough between them for the block style.
    auto forEachPiece = [&](auto&& paint) {
        if (scrolling_ != 2) {
            paint(filled);
            return;
        }
        const int thickness = vertical ? trough.right - trough.left : trough.bottom - trough.top;
        const int block = std::max(Scale(4), thickness * 2 / 3);
        const int gap = std::max(2, Scale(2));
        if (vertical) {
            for (int bottom = filled.bottom; bottom > filled.top; bottom -= block + gap)
                paint(RECT{filled.left, std::max(int(filled.top), bottom - block), filled.right, bottom});
        } else {
            for (int left = filled.left; left < filled.right; left += block + gap)
                paint(RECT{left, filled.top, std::min(int(filled.right), left + block), filled.bottom});
        }
    };
    if (anyFill) {
        forEachPiece([&](const RECT& piece) { FillGloss(dc, piece, color_, vertical); });
        if (brushStyle_ >= 1 && brushStyle_ <= 6) {
            Brush hatch(::CreateHatchBrush(brushStyle_ - 1, Mix(color_, RGB(0, 0, 0), 45)));
            const int oldMode = ::SetBkMode(dc, TRANSPARENT);
            forEachPiece([&](const RECT& piece) { ::FillRect(dc, &piece, hatch.get()); });
            ::SetBkMode(dc, oldMode);
        }
    }

    if (showText_) {
        const std::string text = std::to_string(std::clamp(value_, 0, 100)) + "%";
        SelectInDc font(dc, font_ ? static_cast<HGDIOBJ>(font_) : ::GetStockObject(DEFAULT_GUI_FONT));
        ::SetBkMode(dc, TRANSPARENT);
        RECT box = client;
        // Dark over the trough; over the fill white, or dark when the fill is light: each colour
        // clipped to its part.
        const Region all(::CreateRectRgnIndirect(&client));
        const Region fillRegion(::CreateRectRgnIndirect(&filled));
        const Region rest(::CreateRectRgn(0, 0, 0, 0));
        (void)::CombineRgn(rest.get(), all.get(), fillRegion.get(), RGN_DIFF);  // a failure draws unclipped text
        ::SelectClipRgn(dc, rest.get());
        ::SetTextColor(dc, RGB(32, 32, 32));
        ::DrawTextA(dc, text.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (anyFill) {
            ::SelectClipRgn(dc, fillRegion.get());
            const int luminance = (GetRValue(color_) * 299 + GetGValue(color_) * 587 + GetBValue(color_) * 114) / 1000;
            ::SetTextColor(dc, luminance > 150 ? RGB(32, 32, 32) : RGB(255, 255, 255));
            ::DrawTextA(dc, text.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        ::SelectClipRgn(dc, nullptr);  // the DC keeps a copy of a clip region, never the region itself
    }
}

}  // namespace ui
