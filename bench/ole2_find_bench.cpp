// Speed of the forward search for the OLE2 signature in a dropper held in memory, on 256 MiB:
// random bytes (a candidate first byte every 256 bytes on average) and the worst case, where
// every byte is the signature's first byte. Run the .exe under Wine; prints MiB/s.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/bench_util.h"
#include "remedies/document_repair.h"

namespace {

using bench::Seconds;

double BestOf(int rounds, const std::vector<std::uint8_t>& buffer, std::size_t& found) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const double t0 = Seconds();
        found = FindOle2Signature(buffer.data(), buffer.size());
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
    // The signature at the very end, so that the whole buffer is searched.
    for (std::size_t i = 0; i < kOle2SignatureSize; ++i) buffer[size - kOle2SignatureSize + i] = kOle2Signature[i];
    const double mib = double(size) / (1 << 20);

    std::size_t found = 0;
    const double tr = BestOf(3, buffer, found);
    const bool randomOk = found == size - kOle2SignatureSize;

    std::fill(buffer.begin(), buffer.end() - kOle2SignatureSize, kOle2Signature[0]);
    const double tw = BestOf(3, buffer, found);
    const bool worstOk = found == size - kOle2SignatureSize;

    std::printf("buffer: 256 MiB, signature at the end\n");
    std::printf("random bytes:             %8.0f MiB/s\n", mib / tr);
    std::printf("every byte a first byte:  %8.0f MiB/s\n", mib / tw);
    std::printf("found at the end: %s\n", randomOk && worstOk ? "yes" : "NO");
    return randomOk && worstOk ? 0 : 1;
}
