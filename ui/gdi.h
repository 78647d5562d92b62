// Owners of GDI objects and of a selection into a device context.
#pragma once

#include <windows.h>

#include "engine/handles.h"

namespace ui {

// GDI objects are owned like kernel handles, with DeleteObject as the close.
template <typename T>
struct GdiObjectTraits {
    using Type = T;
    static Type Invalid() { return nullptr; }
    static void Close(Type h) { ::DeleteObject(h); }
};

template <typename T>
using GdiObject = UniqueHandle<GdiObjectTraits<T>>;

using Font = GdiObject<HFONT>;
using Brush = GdiObject<HBRUSH>;
using Pen = GdiObject<HPEN>;
using Bitmap = GdiObject<HBITMAP>;

class SelectInDc {
public:
    SelectInDc(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
    ~SelectInDc() { ::SelectObject(dc_, previous_); }
    SelectInDc(const SelectInDc&) = delete;
    SelectInDc& operator=(const SelectInDc&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A font by face name and size in points, scaled for the screen's DPI. `fixedPitch` asks for a
// font of one width for all characters, also where the face itself is missing.
Font MakeFont(const char* face, double points, bool bold = false, bool fixedPitch = false);

}  // namespace ui
