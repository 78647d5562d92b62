// A list box that holds no entries of its own: it shows a number of entries whose texts its owner
// keeps, and draws each one as a plain list box draws its strings. For lists far too long to be
// copied into a box (a copy of a million names costs seconds and a hundred megabytes).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "ui/controls.h"

namespace ui {

class VirtualListBox : public Control {
public:
    using TextAt = std::function<std::string_view(std::size_t index)>;

    bool Create(HWND parent, int id, const Bounds& at, HFONT font);
    // Shows `count` entries, entry i with the text textAt(i), which must stay valid while the
    // entries are shown. False (and no entries) when the box can't take that many.
    bool SetItems(std::size_t count, TextAt textAt);
    void Clear();
    int ListCount() const;
    // The text of an entry; empty outside the entries.
    std::string ItemText(int index) const;

    // The window that holds the box hands it these two messages:
    // WM_DRAWITEM: paints one entry as a list box of strings would.
    void DrawItem(const DRAWITEMSTRUCT& item) const;
    // WM_CHARTOITEM: the first entry after `caret` (going round) whose text begins with `c` in
    // either case; -2 (nothing to do) when there is none.
    int CharToItem(char c, int caret) const;

private:
    std::string_view TextOf(std::size_t index) const;

    std::size_t count_ = 0;
    TextAt textAt_;
};

}  // namespace ui
