#include "base/work_beside_win32.h"

bool ThreadBeside::Start(void (*work)(void* context), void* context) {
    Wait();
    work_ = work;
    context_ = context;
    DWORD id = 0;
    thread_.reset(::CreateThread(nullptr, 0, &ThreadBeside::ThreadStart, this, 0, &id));
    return thread_.valid();
}

void ThreadBeside::Wait() {
    if (!thread_) return;
    // INFINITE: the work always returns; a wait that fails (a handle closed under us) leaves
    // nothing to wait for either.
    (void)::WaitForSingleObject(thread_.get(), INFINITE);
    thread_.reset();
}

void ThreadBeside::GiveWay() {
    // FALSE when no other thread was ready to run: then this one simply goes on.
    (void)::SwitchToThread();
}

bool ThreadBeside::Worthwhile() {
    DWORD_PTR process = 0, system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return false;
    return (process & (process - 1)) != 0;  // more than one bit set
}

DWORD WINAPI ThreadBeside::ThreadStart(void* self) {
    ThreadBeside& beside = *static_cast<ThreadBeside*>(self);
    beside.work_(beside.context_);
    return 0;
}
