// CRC-32 by carry-less multiplication: the buffer is folded 64 bytes at a time into four 128-bit
// lanes, the lanes are folded into one, and a Barrett reduction yields the 32-bit remainder
// (Gopal et al., "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ", Intel, 2009).
// The constants are x^k mod P(x) for the reflected IEEE polynomial, bit-reflected and shifted.
#include "engine/crc32.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>
#include <xmmintrin.h>

namespace {

// Fold distances: 4x128 bits (k1, k2), 128 bits (k3, k4), 64 bits (k5); Barrett: P' and mu'.
constexpr std::uint64_t kFold512Lo = 0x154442BD4ull, kFold512Hi = 0x1C6E41596ull;
constexpr std::uint64_t kFold128Lo = 0x1751997D0ull, kFold128Hi = 0x0CCAA009Eull;
constexpr std::uint64_t kFold64 = 0x163CD6124ull;
// How far ahead of the folding loop to prefetch: far enough to cover the memory latency at full
// bandwidth (measured: 4 KiB reaches the bandwidth of a plain read; prefetches never fault).
constexpr std::size_t kPrefetchDistance = 4096;
constexpr std::uint64_t kPolyP = 0x1DB710641ull, kBarrettMu = 0x1F7011641ull;

__attribute__((target("sse2,pclmul"))) inline __m128i Pair(std::uint64_t lo, std::uint64_t hi) {
    return _mm_set_epi32(int(hi >> 32), int(hi & 0xFFFFFFFFu), int(lo >> 32), int(lo & 0xFFFFFFFFu));
}

// x * k folds lane x forward by the distance encoded in k (low half with k.lo, high half with k.hi).
__attribute__((target("sse2,pclmul"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

__attribute__((target("sse2,pclmul"))) inline __m128i Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

}  // namespace

namespace crc32_paths {

bool HasCarrylessMultiply() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool pclmul = (c & (1u << 1)) != 0;
    const bool sse2 = (d & (1u << 26)) != 0;
    return pclmul && sse2;
}

// 32-bit Windows only guarantees 4-byte stack alignment; realign for the SSE spills.
__attribute__((target("sse2,pclmul"), force_align_arg_pointer)) void Pclmul(std::uint32_t& running,
                                                                          const std::uint8_t* p,
                                                                          std::size_t n) {
    if (n < 64) {
        Slice16(running, p, n);
        return;
    }
    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(int(running)));
    __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
    p += 64;
    n -= 64;

    const __m128i k512 = Pair(kFold512Lo, kFold512Hi);
    while (n >= 64) {
        // Ask for the data well ahead: from memory, the loop otherwise waits on each line.
        _mm_prefetch(reinterpret_cast<const char*>(p) + kPrefetchDistance, _MM_HINT_T0);
        x1 = Fold(x1, k512, Load(p));
        x2 = Fold(x2, k512, Load(p + 16));
        x3 = Fold(x3, k512, Load(p + 32));
        x4 = Fold(x4, k512, Load(p + 48));
        p += 64;
        n -= 64;
    }

    const __m128i k128 = Pair(kFold128Lo, kFold128Hi);
    x1 = Fold(x1, k128, x2);
    x1 = Fold(x1, k128, x3);
    x1 = Fold(x1, k128, x4);
    while (n >= 16) {
        x1 = Fold(x1, k128, Load(p));
        p += 16;
        n -= 16;
    }

    // 128 -> 64 bits: fold the low half onto the high half with k4, then 64 -> 32 with k5.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    __m128i t = _mm_clmulepi64_si128(x1, k128, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    t = _mm_srli_si128(x1, 4);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), Pair(kFold64, 0), 0x00);
    x1 = _mm_xor_si128(x1, t);

    // Barrett reduction to the 32-bit remainder.
    const __m128i poly = Pair(kPolyP, kBarrettMu);
    t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
    x1 = _mm_xor_si128(x1, t);
    std::uint32_t v = std::uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));

    // The last 0 to 15 bytes go through the table loop.
    Slice16(v, p, n);
    running = v;
}

}  // namespace crc32_paths

#else  // not x86: the table loop serves alone

namespace crc32_paths {
bool HasCarrylessMultiply() { return false; }
void Pclmul(std::uint32_t& running, const std::uint8_t* p, std::size_t n) { Slice16(running, p, n); }
}  // namespace crc32_paths

#endif
