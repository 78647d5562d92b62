// Throughput of the CRC-32 update paths against zlib's crc32 on the same 256 MiB buffer.
// Run: bench/run.sh crc (or the .exe under Wine). Prints MiB/s and the ratio to zlib.
#include <windows.h>
#include <zlib.h>

#include <emmintrin.h>

#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "engine/crc32.h"

namespace {

using bench::Seconds;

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

// Reads the buffer once with 16-byte loads: the memory bandwidth that bounds every loop on a
// buffer larger than the caches.
__attribute__((target("sse2"), force_align_arg_pointer)) unsigned ReadAll(const std::uint8_t* p, std::size_t n) {
    __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
    for (std::size_t i = 0; i + 64 <= n; i += 64) {
        a = _mm_xor_si128(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        b = _mm_xor_si128(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16)));
        c = _mm_xor_si128(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32)));
        d = _mm_xor_si128(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48)));
    }
    return unsigned(_mm_cvtsi128_si32(_mm_xor_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d))));
}

}  // namespace

int main() {
    const std::size_t size = std::size_t(256) << 20;
    std::vector<std::uint8_t> buffer(size);
    bench::XorShift random;
    for (auto& b : buffer) b = std::uint8_t(random.Next());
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
        crc32_paths::Slice16(slice, buffer.data(), size);
    });
    const bool same = (~best == zvalue) && (~slice == zvalue);
    volatile unsigned sink = 0;
    const double tr = BestOf(3, [&] { sink = sink + ReadAll(buffer.data(), size); });

    std::printf("buffer: 256 MiB, carry-less multiply available: %s\n",
                crc32_paths::HasCarrylessMultiply() ? "yes" : "no");
    std::printf("memory read bandwidth: %8.0f MiB/s  (the ceiling of every loop below)\n", mib / tr);
    std::printf("zlib crc32:            %8.0f MiB/s\n", mib / tz);
    std::printf("CrcUpdate (best path): %8.0f MiB/s  ratio to zlib %.2fx\n", mib / tb, tz / tb);
    std::printf("slicing-by-16 alone:   %8.0f MiB/s  ratio to zlib %.2fx\n", mib / ts, tz / ts);
    std::printf("values agree with zlib: %s\n", same ? "yes" : "NO");

    // The same amount of work from a buffer that stays in the cache: what the loops can do
    // when memory bandwidth does not cap them.
    const std::size_t piece = std::size_t(1) << 20;
    const double tzc = BestOf(3, [&] {
        uLong v = 0;
        for (std::size_t at = 0; at < size; at += piece) v = crc32(v, buffer.data(), uInt(piece));
        zvalue = v;
    });
    const double tbc = BestOf(3, [&] {
        best = 0xFFFFFFFFu;
        for (std::size_t at = 0; at < size; at += piece) crc32_paths::Best(best, buffer.data(), piece);
    });
    const double tsc = BestOf(3, [&] {
        slice = 0xFFFFFFFFu;
        for (std::size_t at = 0; at < size; at += piece) crc32_paths::Slice16(slice, buffer.data(), piece);
    });
    std::printf("from a 1 MiB buffer in the cache, 256 times:\n");
    std::printf("zlib crc32:            %8.0f MiB/s\n", mib / tzc);
    std::printf("CrcUpdate (best path): %8.0f MiB/s  ratio to zlib %.2fx\n", mib / tbc, tzc / tbc);
    std::printf("table loop alone:      %8.0f MiB/s  ratio to zlib %.2fx\n", mib / tsc, tzc / tsc);
    return same ? 0 : 1;
}
