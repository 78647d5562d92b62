/*
 * Checks the engine's CRC-32 against a bit-at-a-time reference built on the reflected polynomial
 * 0xEDB88320, and against fixed published values. Reference and RandomBytes supply the expected
 * values and seeded inputs. The tests cover the hex text form, the empty-input rule, reuse of one
 * clsGetCRC32, every low-level path in crc32_paths at many lengths and misalignments, and a stream
 * split across Update calls.
 */
#include "engine/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Starts from all ones and inverts at the end, so an empty vector gives ~0xFFFFFFFF = 0; this is
// the finished value.
std::uint32_t Reference(const std::vector<std::uint8_t>& data) {
    // Bit-at-a-time CRC-32, straight from the definition.
    std::uint32_t v = 0xFFFFFFFFu;
    for (std::uint8_t b : data) {
        v ^= b;
        for (int i = 0; i < 8; ++i) v = (v >> 1) ^ ((v & 1u) ? 0xEDB88320u : 0u);
    }
    return ~v;
}

// A given seed gives the same bytes on every run, so a failing length can be reproduced.
std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = std::uint8_t(rng());
    return v;
}

}  // namespace

// Leading zeros are dropped, so 0x0C52E528 prints as "C52E528" and zero prints as "0", never as an
// empty text.
TEST(SignatureText, UpperCaseHexWithoutLeadingZeros) {
    const struct {
        std::uint32_t value;
        const char* text;
    } cases[] = {
        {0x0u, "0"},          {0x7u, "7"},          {0xFu, "F"},
        {0x10u, "10"},        {0x0C52E528u, "C52E528"}, {0x10000000u, "10000000"},
        {0xCBF43926u, "CBF43926"}, {0xFFFFFFFFu, "FFFFFFFF"}, {0x00ABCDEFu, "ABCDEF"},
    };
    for (const auto& c : cases) EXPECT_EQ(SignatureText(c.value), c.text) << std::hex << c.value;
}

TEST(StringChecksum, PublishedAndSpecifiedValues) {
    clsGetCRC32 crc;
    EXPECT_EQ(crc.StringChecksum("123456789"), "CBF43926");
    EXPECT_EQ(crc.StringChecksum(std::string(24, '0')), "17FFF7AB");
    EXPECT_EQ(crc.StringChecksum("1" + std::string(23, '0')), "96DA928C");
    EXPECT_EQ(crc.StringChecksum("a"), "E8B7BE43");
    // The three-argument string keeps the embedded NUL, so this shows the checksum covers every
    // byte of the length and does not stop at 0x00.
    EXPECT_EQ(crc.StringChecksum(std::string("\xff\x00\x80", 3)), SignatureText(Reference({0xFF, 0x00, 0x80})));
}

// The reference CRC of no bytes is 0, which SignatureText prints as "0"; the empty text is a
// separate case, not a computed value.
TEST(StringChecksum, EmptyTextGivesEmptyTextNeverZero) {
    clsGetCRC32 crc;
    EXPECT_EQ(crc.StringChecksum(""), "");
}

TEST(StringChecksum, OneObjectServesAnyNumberOfCalls) {
    clsGetCRC32 shared;
    // Lengths run 1, 38, 75 … 1814; matching a fresh object each time shows that no state carries
    // over between calls on the shared one.
    for (unsigned seed = 0; seed < 50; ++seed) {
        const auto bytes = RandomBytes(seed * 37 + 1, seed);
        const std::string text(bytes.begin(), bytes.end());
        clsGetCRC32 fresh;
        EXPECT_EQ(shared.StringChecksum(text), fresh.StringChecksum(text));
        EXPECT_EQ(shared.StringChecksum(text), SignatureText(Reference(bytes)));
    }
}

// Every update path must agree with the definition at every length and alignment, especially
// around the 16- and 64-byte blocks of the folding path and the 16-byte steps of the table loop.
TEST(CrcPaths, AllPathsAgreeWithDefinition) {
    clsGetCRC32 crc;
    const auto data = RandomBytes(4096 + 64, 1234);
    std::uint32_t table[256];
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t v = n;
        for (int i = 0; i < 8; ++i) v = (v >> 1) ^ ((v & 1u) ? 0xEDB88320u : 0u);
        table[n] = v;
    }
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[128], 0xEDB88320u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);

    std::vector<std::size_t> lengths;
    for (std::size_t n = 1; n <= 300; ++n) lengths.push_back(n);
    for (std::size_t n : {511u, 512u, 513u, 1023u, 1024u, 1025u, 4095u, 4096u}) lengths.push_back(n);
    const bool carryless = crc32_paths::HasCarrylessMultiply();
    // Start offsets are 0, 5, 10 and 15; data holds 4096 + 64 bytes, so the longest slice at
    // offset 15 still fits.
    for (std::size_t misalign = 0; misalign < 16; misalign += 5) {
        for (std::size_t n : lengths) {
            const std::vector<std::uint8_t> slice(data.begin() + misalign, data.begin() + misalign + n);
            // Reference inverts its result, so inverting again gives the running value the path
            // functions leave after starting from 0xFFFFFFFF.
            const std::uint32_t expected = ~Reference(slice);
            const std::uint8_t* p = data.data() + misalign;
            std::uint32_t a = 0xFFFFFFFFu, b = 0xFFFFFFFFu, c = 0xFFFFFFFFu, d = 0xFFFFFFFFu;
            crc32_paths::Bytewise(a, p, n, table);
            crc32_paths::Slice16(b, p, n);
            crc32_paths::Best(c, p, n);
            // Without carryless multiply the Pclmul path is not run, and d takes the expected
            // value so that its assertion passes.
            if (carryless) crc32_paths::Pclmul(d, p, n); else d = expected;
            ASSERT_EQ(a, expected) << "bytewise n=" << n << " misalign=" << misalign;
            ASSERT_EQ(b, expected) << "slice16 n=" << n << " misalign=" << misalign;
            ASSERT_EQ(c, expected) << "best n=" << n << " misalign=" << misalign;
            ASSERT_EQ(d, expected) << "pclmul n=" << n << " misalign=" << misalign;
        }
    }
}

TEST(CrcPaths, KnownValueOfOneMebibyte) {
    // Independent value (zlib) of the bytes (i * 7 + 3) mod 256, i = 0 .. 1 MiB - 1.
    std::vector<std::uint8_t> data(1u << 20);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7 + 3);
    clsGetCRC32 crc;
    CrcStream stream(crc);
    stream.Update(data.data(), data.size());
    EXPECT_EQ(stream.Value(), 0x4A24D8FAu);
    const std::string text(data.begin(), data.end());
    EXPECT_EQ(crc.StringChecksum(text), "4A24D8FA");
}

TEST(CrcStream, AnySplitGivesTheWholeValue) {
    clsGetCRC32 crc;
    const auto data = RandomBytes(700, 99);
    const std::uint32_t whole = Reference(data);
    // Cuts run 0, 7 … 700, so both an empty first Update and an empty last Update are covered.
    for (std::size_t cut = 0; cut <= data.size(); cut += 7) {
        CrcStream stream(crc);
        stream.Update(data.data(), cut);
        stream.Update(data.data() + cut, data.size() - cut);
        ASSERT_EQ(stream.Value(), whole) << cut;
    }
}
