// Small helpers shared by the benchmarks: a monotonic clock in seconds, a seeded generator, the
// benchmark's own folder and the CPU time Linux counts for a process under Wine.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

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

// The folder of the running benchmark, with its backslash ("...\\bin\\"), where the programs lie.
inline std::string ExeFolder() {
    char exe[MAX_PATH] = "";
    ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
    const std::string path = exe;
    return path.substr(0, path.find_last_of('\\') + 1);
}

// CPU time of a Linux process ("self", or the wineserver's pid that bench/run.sh puts in
// OVA_WINESERVER_PID), read from /proc through Wine's Z: drive, in seconds. The machine may be
// shared: the CPU time that a pass costs varies far less with what else runs than its wall-clock
// time. 0 when unknown.
inline double LinuxCpuSeconds(const std::string& pid) {
    const std::string path = "Z:\\proc\\" + pid + "\\stat";
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    char text[1024] = "";
    DWORD got = 0;
    (void)::ReadFile(file, text, sizeof text - 1, &got, nullptr);  // nothing read: no fields, 0 below
    ::CloseHandle(file);
    text[got] = 0;
    const char* p = std::strrchr(text, ')');  // after the command's name, which may hold spaces
    if (!p) return 0;
    // Fields after the name: state(3) ... utime(14) stime(15).
    unsigned long long values[13] = {};
    if (std::sscanf(p + 2, "%*c %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &values[0], &values[1],
                    &values[2], &values[3], &values[4], &values[5], &values[6], &values[7], &values[8], &values[9],
                    &values[10], &values[11]) != 12)
        return 0;
    return double(values[10] + values[11]) / 100.0;  // utime + stime, in ticks of 1/100 s
}

}  // namespace bench
