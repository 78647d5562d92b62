// The opacity levels the main window passes through when "Transparent" is switched. Plain C++.
#pragma once

#include <vector>

namespace shell {

// To transparent: from 255 down by 5, stopping after the step that went below 192 (250 ... 190).
// To opaque: from 192 up by 5, at most 255, stopping after the step that reached 255
// (197 ... 252, 255). The starting levels are fixed, whatever the window showed before.
std::vector<int> FadeLevels(bool toTransparent);

}  // namespace shell
