// Fonts, and the toolkit's names for the owners of GDI objects (base/gui_handles.h).
#pragma once

#include <windows.h>

#include "base/gui_handles.h"

namespace ui {

// The toolkit's names for the owners of the base layer.
using ::GdiObject;
using ::SelectInDc;
using Font = UniqueFont;
using Brush = UniqueBrush;
using Pen = UniquePen;
using Bitmap = UniqueBitmap;
using Region = UniqueRegion;

// A font by face name and size in points, scaled for the screen's DPI. `fixedPitch` asks for a
// font of one width for all characters, also where the face itself is missing.
Font MakeFont(const char* face, double points, bool bold = false, bool fixedPitch = false);

}  // namespace ui
