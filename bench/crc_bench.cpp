// Throughput of the CRC-32 update paths against zlib's crc32 on the same 256 MiB buffer.
// Run: bench/run.sh crc (or the .exe under Wine). Prints MiB/s and the ratio to zlib.
#include <windows.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "engine/crc32.h"

namespace {

double Seconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

template <typename F>
double BestOf(int rounds, F f) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const double t0 = Seconds();
        f();
        const double t = Seconds() - t0;
        if (t < best) best = t;
    }
    return best;
}

}  // namespace

int main() {
    const std::size_t size = std::size_t(256) << 20;
    std::vector<std::uint8_t> buffer(size);
    std::uint32_t x = 2463534242u;
    for (auto& b : buffer) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = std::uint8_t(x);
    }
    const double mib = double(size) / (1 << 20);

    uLong zvalue = 0;
    const double tz = BestOf(3, [&] { zvalue = crc32(0L, buffer.data(), uInt(size)); });
    std::uint32_t best = 0, slice = 0;
    const double tb = BestOf(3, [&] {
        best = 0xFFFFFFFFu;
        crc32_paths::Best(best, buffer.data(), size);
    });
    const double ts = BestOf(3, [&] {
        slice = 0xFFFFFFFFu;
        crc32_paths::Slice8(slice, buffer.data(), size);
    });
    const bool same = (~best == zvalue) && (~slice == zvalue);

    std::printf("buffer: 256 MiB, carry-less multiply available: %s\n",
                crc32_paths::HasCarrylessMultiply() ? "yes" : "no");
    std::printf("zlib crc32:            %8.0f MiB/s\n", mib / tz);
    std::printf("CrcUpdate (best path): %8.0f MiB/s  ratio to zlib %.2fx\n", mib / tb, tz / tb);
    std::printf("slicing-by-8 alone:    %8.0f MiB/s  ratio to zlib %.2fx\n", mib / ts, tz / ts);
    std::printf("values agree with zlib: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
