#include "engine/crc32.h"

#include <cstring>

namespace {

constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320u;

// Slicing-by-8: table k gives the CRC contribution of a byte followed by k zero bytes.
struct SliceTables {
    std::uint32_t t[8][256];
    SliceTables() {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t v = n;
            for (int step = 0; step < 8; ++step) v = (v >> 1) ^ ((v & 1u) ? kReflectedPolynomial : 0u);
            t[0][n] = v;
        }
        for (std::uint32_t n = 0; n < 256; ++n)
            for (int k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFFu];
    }
};

const SliceTables& Slices() {
    static const SliceTables tables;
    return tables;
}

std::uint32_t LoadLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

}  // namespace

std::string SignatureText(std::uint32_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    char buffer[8];
    int length = 0;
    do {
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

void Slice8(std::uint32_t& running, const std::uint8_t* p, std::size_t n) {
    const auto& t = Slices().t;
    std::uint32_t v = running;
    while (n >= 8) {
        const std::uint32_t lo = LoadLe32(p) ^ v;
        const std::uint32_t hi = LoadLe32(p + 4);
        v = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFFu] ^ t[2][(hi >> 8) & 0xFFu] ^ t[1][(hi >> 16) & 0xFFu] ^ t[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n--) v = (v >> 8) ^ t[0][(v ^ *p++) & 0xFFu];
    running = v;
}

void Best(std::uint32_t& running, const std::uint8_t* p, std::size_t n) {
    static const bool carryless = HasCarrylessMultiply();
    // Folding needs at least four 16-byte blocks to pay for its set-up.
    if (carryless && n >= 64) {
        Pclmul(running, p, n);
    } else {
        Slice8(running, p, n);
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
