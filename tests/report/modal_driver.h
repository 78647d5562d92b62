// Drives a window while it is shown modally in this thread: the actions run from the modal
// loop's own message dispatch, one after the other, each a little after the one before.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>

#include "ui/message_pump.h"

class ModalDriver {
public:
    ModalDriver() { Current() = this; }
    ~ModalDriver() {
        if (timer_) ::KillTimer(nullptr, timer_);
        Current() = nullptr;
    }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // Queues an action; the first runs once the message loop runs.
    void Then(std::function<void()> action) {
        actions_.push_back(std::move(action));
        if (!timer_) timer_ = ::SetTimer(nullptr, 0, 30, &Tick);
    }
    bool Done() const { return actions_.empty(); }

private:
    static ModalDriver*& Current() {
        static ModalDriver* current = nullptr;
        return current;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        ModalDriver* self = Current();
        if (!self || self->actions_.empty() || self->running_) return;
        self->running_ = true;  // an action that runs messages must not start the next one inside it
        auto action = std::move(self->actions_.front());
        self->actions_.pop_front();
        action();
        self->running_ = false;
        if (self->actions_.empty()) {
            ::KillTimer(nullptr, self->timer_);
            self->timer_ = 0;
        }
    }

    std::deque<std::function<void()>> actions_;
    UINT_PTR timer_ = 0;
    bool running_ = false;
};

// Lets messages run for about `ms` milliseconds.
inline void Pump(DWORD ms = 50) {
    const DWORD start = ::GetTickCount();
    do {
        ui::DoEvents();
        ::Sleep(1);
    } while (::GetTickCount() - start < ms);
}
