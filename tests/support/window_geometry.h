// Where a control sits, as the layout tables give it: 96-DPI pixels relative to a client area.
#pragma once

#include <windows.h>

#include "ui/dpi.h"

inline RECT PlaceIn(HWND control, HWND reference) {
    RECT r;
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, reference, reinterpret_cast<POINT*>(&r), 2);
    const int dpi = ui::SystemDpi();
    auto back = [dpi](LONG v) { return LONG(::MulDiv(v, 96, dpi)); };
    return RECT{back(r.left), back(r.top), back(r.right), back(r.bottom)};
}
