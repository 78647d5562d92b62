#include "ui/timer.h"

#include <map>

namespace ui {

namespace {
// Thread timers (no window): the system gives each its id, by which the tick finds its timer.
std::map<UINT_PTR, Timer*>& Running() {
    static std::map<UINT_PTR, Timer*> timers;
    return timers;
}
}  // namespace

Timer::~Timer() { Stop(); }

void Timer::SetInterval(UINT milliseconds) {
    interval_ = milliseconds;
    if (id_) {
        Stop();
        Start();
    }
}

void Timer::SetEnabled(bool on) {
    if (on && !id_) Start();
    if (!on && id_) Stop();
}

void Timer::Start() {
    if (interval_ == 0) return;  // an interval of 0 keeps a timer off
    id_ = ::SetTimer(nullptr, 0, interval_, &Timer::Proc);
    if (id_) Running()[id_] = this;
}

void Timer::Stop() {
    if (!id_) return;
    (void)::KillTimer(nullptr, id_);  // fails only for an id that is already gone
    Running().erase(id_);
    id_ = 0;
}

void CALLBACK Timer::Proc(HWND, UINT, UINT_PTR id, DWORD) {
    auto found = Running().find(id);
    if (found == Running().end()) return;
    Timer* timer = found->second;
    if (timer->ticking_ || !timer->onTick) return;
    timer->ticking_ = true;
    try {
        timer->onTick();
    } catch (...) {
        // A tick's failure ends that tick only; the timer goes on.
    }
    timer->ticking_ = false;
}

}  // namespace ui
