// A second thread for work that can run beside the caller's own: the core asks for it through
// this, and the program supplies the thread (a Win32 thread in the programs, std::thread in the
// native tests). The core stays free of threads of its own.
#pragma once

class WorkBeside {
public:
    virtual ~WorkBeside() = default;
    // Starts work(context) on the other thread; false when no thread could be had (the caller
    // then does the work itself). One piece of work at a time: Wait before the next Start.
    virtual bool Start(void (*work)(void* context), void* context) = 0;
    // Returns once the work last started has returned (at once when none runs).
    virtual void Wait() = 0;
    // Lets other threads run: for a side that has caught up with the other and waits for it.
    virtual void GiveWay() = 0;
};
