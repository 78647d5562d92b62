/*
 * Computes CRC-32 values and overwrites four chosen bytes so that a buffer's CRC-32 becomes a
 * target. ForceCrc32 zeroes those bytes and measures how flipping each of their 32 bits changes
 * the CRC. It reduces these effects to a basis by elimination over GF(2), then combines basis rows
 * to cancel the difference between the current CRC and the target.
 */
#include "tests/support/forge_crc.h"

#include <cstdlib>

#include "engine/crc32.h"

std::uint32_t Crc32Of(const std::vector<std::uint8_t>& bytes) {
    static const clsGetCRC32 crc;
    CrcStream sum(crc);
    sum.Update(bytes.data(), bytes.size());
    // An empty buffer gives 0, whatever the stream would report.
    return bytes.empty() ? 0 : sum.Value();
}

void ForceCrc32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t target) {
    if (at + 4 > bytes.size()) std::abort();  // a test written wrongly
    for (std::size_t k = 0; k < 4; ++k) bytes[at + k] = 0;
    const std::uint32_t base = Crc32Of(bytes);
    // basis[p]: a set of bit flips whose effect on the CRC has p as its highest bit.
    struct Row {
        std::uint32_t effect = 0, flips = 0;
    } basis[32];
    for (unsigned bit = 0; bit < 32; ++bit) {
        bytes[at + bit / 8] ^= std::uint8_t(1u << (bit % 8));
        // Because the CRC is affine, this XOR with the base is the change caused by this one bit
        // alone, whatever the other bytes hold.
        Row row{Crc32Of(bytes) ^ base, 1u << bit};
        bytes[at + bit / 8] ^= std::uint8_t(1u << (bit % 8));
        // The row is reduced from its highest set bit downward; it either becomes a new row with
        // that leading bit or falls to zero and adds nothing.
        for (int p = 31; p >= 0 && row.effect; --p) {
            if (!(row.effect >> p & 1)) continue;
            if (!basis[p].effect) {
                basis[p] = row;
                break;
            }
            row.effect ^= basis[p].effect;
            row.flips ^= basis[p].flips;
        }
    }
    // Each basis row used clears the leading bit of wanted, so wanted ends at zero and flips holds
    // exactly the bits to change.
    std::uint32_t wanted = base ^ target, flips = 0;
    for (int p = 31; p >= 0; --p) {
        if (!(wanted >> p & 1)) continue;
        if (!basis[p].effect) std::abort();  // not for a CRC-32
        wanted ^= basis[p].effect;
        flips ^= basis[p].flips;
    }
    for (unsigned bit = 0; bit < 32; ++bit)
        if (flips >> bit & 1) bytes[at + bit / 8] ^= std::uint8_t(1u << (bit % 8));
}
