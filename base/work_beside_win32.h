// WorkBeside on a Win32 thread.
#pragma once

#include "base/handles.h"
#include "base/work_beside.h"

class ThreadBeside final : public WorkBeside {
public:
    ThreadBeside() = default;
    ~ThreadBeside() override { Wait(); }
    ThreadBeside(const ThreadBeside&) = delete;
    ThreadBeside& operator=(const ThreadBeside&) = delete;

    bool Start(void (*work)(void* context), void* context) override;
    void Wait() override;
    void GiveWay() override;

    // True when the process may run on more than one processor at once: only then does work
    // beside the caller's own finish sooner.
    static bool Worthwhile();

private:
    static DWORD WINAPI ThreadStart(void* self);

    void (*work_)(void*) = nullptr;
    void* context_ = nullptr;
    UniqueKernelHandle thread_;
};
