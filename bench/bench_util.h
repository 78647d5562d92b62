// Small helpers shared by the benchmarks: a monotonic clock in seconds and a seeded generator.
#pragma once

#include <windows.h>

#include <cstdint>

namespace bench {

inline double Seconds() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

// Xorshift32: the same numbers on every run, so figures of different runs are comparable.
class XorShift {
public:
    explicit XorShift(std::uint32_t seed = 2463534242u) : state_(seed ? seed : 1) {}
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

private:
    std::uint32_t state_;
};

}  // namespace bench
