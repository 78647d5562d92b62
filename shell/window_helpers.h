// Two window operations shared by the program's windows: keeping a window in front of all others
// and making a whole window partly transparent.
#pragma once

#include <windows.h>

#include <cstdint>

namespace shell {

// Puts the window into (on) or out of (off) the topmost band; place and size stay, and the window
// is not activated.
void SetTopMost(HWND window, bool on);

// Opacity 0 (invisible) to 255 (opaque). Other levels are ignored. The first call gives the window
// the layered style, which it keeps from then on.
void SetWindowOpacity(HWND window, std::int16_t level);

}  // namespace shell
