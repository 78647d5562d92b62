// WorkBeside on a std::thread, for the native tests and fuzz targets (the programs use
// base/work_beside_win32.h). `refuse` makes Start fail, as when no thread can be had.
#pragma once

#include <thread>

#include "base/work_beside.h"

class StdThreadBeside final : public WorkBeside {
public:
    explicit StdThreadBeside(bool refuse = false) : refuse_(refuse) {}
    ~StdThreadBeside() override { Wait(); }

    bool Start(void (*work)(void* context), void* context) override {
        Wait();
        if (refuse_) return false;
        thread_ = std::thread(work, context);
        ++started_;
        return true;
    }
    void Wait() override {
        if (thread_.joinable()) thread_.join();
    }
    void GiveWay() override { std::this_thread::yield(); }

    int Started() const { return started_; }

private:
    bool refuse_ = false;
    int started_ = 0;
    std::thread thread_;
};
