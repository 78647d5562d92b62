// Filling the detection list (the main window's sorted list box) with the names of the signature
// database. A sorted list box places each new entry by a binary search and moves every entry
// behind it: names in file order cost time in the square of their number. Here the names are put
// into the box's own order first and appended, so a million names take seconds, not hours.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace shell {

// The positions of `names` in the order a sorted list box of this locale lists them (the order of
// CompareString without case, through sort keys); equal names keep their order.
std::vector<std::uint32_t> ListBoxOrder(const std::vector<std::string>& names, LCID locale);

// Adds one entry for each name, repeats included, to the sorted list box `listBox`. Every name is
// added: the list boxes of the Windows NT family hold more than 32767 entries. The box doesn't
// redraw meanwhile. When the box already has entries, or memory for the order runs out, each name
// is added through the box's own sorting instead.
void FillDetectionList(HWND listBox, const std::vector<std::string>& names);

}  // namespace shell
