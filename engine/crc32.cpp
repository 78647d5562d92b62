/*
 * Computes the IEEE CRC-32 with the reflected polynomial and formats results as signature text.
 * The running value starts at all ones, is updated over the bytes, and is inverted at the end.
 * CrcStream carries that running value across chunks. Every update goes through crc32_paths::Best,
 * which folds by carry-less multiplication on capable CPUs for 64 bytes or more, and otherwise
 * uses slicing-by-16 tables built once on first use.
 */
#include "engine/crc32.h"

#include <cstring>

namespace {

constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320u;

// Slicing-by-16: table k gives the CRC contribution of a byte followed by k zero bytes.
struct SliceTables {
    std::uint32_t t[16][256];
    SliceTables() {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t v = n;
            // Eight shift steps, each xoring in the polynomial when the dropped bit was 1, give
            // the remainder for one byte.
            for (int step = 0; step < 8; ++step) v = (v >> 1) ^ ((v & 1u) ? kReflectedPolynomial : 0u);
            t[0][n] = v;
        }
        for (std::uint32_t n = 0; n < 256; ++n)
            for (int k = 1; k < 16; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFFu];
    }
};

const SliceTables& Slices() {
    // A function-local static is built once, on the first call, and its initialization is
    // thread-safe.
    static const SliceTables tables;
    return tables;
}

// x86 is little-endian: four bytes in file order are one 32-bit load.
std::uint32_t LoadLe32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

std::string SignatureText(std::uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    char buffer[8];
    int length = 0;
    do {
        // Digits are filled from the buffer's end backwards, and the loop runs at least once. So 0
        // gives "0", and 0x0C52E528 stops after seven digits because the leading zero nibble is
        // never reached.
        buffer[7 - length++] = kDigits[value & 0xFu];
        value >>= 4;
    } while (value != 0);
    return std::string(buffer + 8 - length, buffer + 8);
}

namespace crc32_paths {

void Bytewise(std::uint32_t& running, const std::uint8_t* p, std::size_t n, const std::uint32_t* table) {
    std::uint32_t v = running;
    while (n--) v = (v >> 8) ^ table[(v ^ *p++) & 0xFFu];
    running = v;
}

void Slice16(std::uint32_t& running, const std::uint8_t* p, std::size_t n) {
    const auto& t = Slices().t;
    std::uint32_t v = running;
    while (n >= 16) {
        // The running value joins only the first word. The first byte has fifteen bytes after it,
        // so it takes table 15.
        const std::uint32_t a = LoadLe32(p) ^ v, b = LoadLe32(p + 4), c = LoadLe32(p + 8), d = LoadLe32(p + 12);
        v = t[15][a & 0xFFu] ^ t[14][(a >> 8) & 0xFFu] ^ t[13][(a >> 16) & 0xFFu] ^ t[12][a >> 24] ^
            t[11][b & 0xFFu] ^ t[10][(b >> 8) & 0xFFu] ^ t[9][(b >> 16) & 0xFFu] ^ t[8][b >> 24] ^
            t[7][c & 0xFFu] ^ t[6][(c >> 8) & 0xFFu] ^ t[5][(c >> 16) & 0xFFu] ^ t[4][c >> 24] ^
            t[3][d & 0xFFu] ^ t[2][(d >> 8) & 0xFFu] ^ t[1][(d >> 16) & 0xFFu] ^ t[0][d >> 24];
        p += 16;
        n -= 16;
    }
    while (n--) v = (v >> 8) ^ t[0][(v ^ *p++) & 0xFFu];
    running = v;
}

void Best(std::uint32_t& running, const std::uint8_t* p, std::size_t n) {
    // CPUID is asked once, on the first call.
    static const bool carryless = HasCarrylessMultiply();
    // Folding needs at least four 16-byte blocks to pay for its set-up.
    if (carryless && n >= 64) {
        Pclmul(running, p, n);
    } else {
        Slice16(running, p, n);
    }
}

}  // namespace crc32_paths

clsGetCRC32::clsGetCRC32() {
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t v = n;
        for (int step = 0; step < 8; ++step) v = (v >> 1) ^ ((v & 1u) ? kReflectedPolynomial : 0u);
        CrcTable[n] = v;
    }
}

void clsGetCRC32::CrcUpdate(std::uint32_t& running, const std::uint8_t* first, const std::uint32_t* table,
                            std::size_t count) {
    // The fast paths use tables derived from the same polynomial as `table`.
    (void)table;
    crc32_paths::Best(running, first, count);
}

std::uint32_t clsGetCRC32::ByteArrayChecksum(const std::uint8_t* bytes, std::size_t count) const {
    std::uint32_t running = 0xFFFFFFFFu;
    CrcUpdate(running, bytes, CrcTable, count);
    // For zero bytes the result is ~0xFFFFFFFF, which is 0.
    return ~running;
}

std::string clsGetCRC32::StringChecksum(const std::string& text) const {
    if (text.empty()) return std::string();
    return SignatureText(ByteArrayChecksum(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void CrcStream::Update(const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return;
    clsGetCRC32::CrcUpdate(running_, bytes, crc_.CrcTable, count);
}
