// Icons of the program's resources at a chosen size, and their greyscale copies.
#pragma once

#include <windows.h>

#include "base/gui_handles.h"

namespace ui {

// Owner of an icon made for this program (not a shared one).
using Icon = UniqueIcon;

// The icon resource `id` of this program at `size` device pixels (the nearest size it carries,
// stretched when none matches).
Icon LoadIconAt(int id, int size);

// A copy of the icon in grey tones, with the same transparency.
Icon GreyscaleCopy(HICON icon);

}  // namespace ui
