// A timer whose ticks run through the message loop. A tick never starts while the previous tick
// of the same timer still runs, also when that tick lets pending messages run.
#pragma once

#include <windows.h>

#include <functional>

namespace ui {

class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    std::function<void()> onTick;

    void SetInterval(UINT milliseconds);
    UINT Interval() const { return interval_; }
    void SetEnabled(bool on);
    bool Enabled() const { return id_ != 0; }
    bool Ticking() const { return ticking_; }

private:
    static void CALLBACK Proc(HWND, UINT, UINT_PTR id, DWORD);
    void Start();
    void Stop();

    UINT interval_ = 0;
    UINT_PTR id_ = 0;
    bool ticking_ = false;
};

}  // namespace ui
