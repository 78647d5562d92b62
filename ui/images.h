// Icons of the program's resources at a chosen size, and their greyscale copies.
#pragma once

#include <windows.h>

#include <utility>

namespace ui {

// Move-only owner of an icon made for this program (not a shared one).
class Icon {
public:
    Icon() = default;
    explicit Icon(HICON h) : h_(h) {}
    ~Icon() { reset(); }
    Icon(const Icon&) = delete;
    Icon& operator=(const Icon&) = delete;
    Icon(Icon&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Icon& operator=(Icon&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    HICON get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    void reset(HICON h = nullptr) {
        if (h_) ::DestroyIcon(h_);
        h_ = h;
    }

private:
    HICON h_ = nullptr;
};

// The icon resource `id` of this program at `size` device pixels (the nearest size it carries,
// stretched when none matches).
Icon LoadIconAt(int id, int size);

// A copy of the icon in grey tones, with the same transparency.
Icon GreyscaleCopy(HICON icon);

}  // namespace ui
