// Says when something done at most every so often is due again: painting while a long loop runs,
// letting pending messages run. Each of those is a round trip to the window system, so the loops
// ask this (a read of the tick count) instead of doing them every time.
#pragma once

#include <windows.h>

namespace ui {

class Pace {
public:
    explicit Pace(DWORD interval) : interval_(interval) {}
    // True on the first ask, then once `interval` ms have passed since it was last true.
    bool Due() {
        const DWORD now = ::GetTickCount();
        if (started_ && now - last_ < interval_) return false;
        started_ = true;
        last_ = now;
        return true;
    }

private:
    DWORD interval_;
    bool started_ = false;
    DWORD last_ = 0;
};

}  // namespace ui
