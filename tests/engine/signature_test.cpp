/*
 * Tests a file signature that depends only on the bytes at kSampleCount (24) fixed 1-based
 * positions, from 512 to 23000. SampleValuesFromHead reads those bytes out of a file's head,
 * reading 0 past its end. SampleText joins them as decimal text without leading zeros, and
 * SignatureFromHead gives the eight-character result. SignatureFromSource reaches the same result
 * through a SampleSource: it reads the head once and, if that fails, reads each sampled byte by
 * itself, giving the empty text when one of those reads fails. MatchesAnyFile marks the signatures
 * that say nothing about a file.
 */
#include "engine/signature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::string SignatureOf(const std::vector<std::uint8_t>& file) { return SignatureFromHead(file.data(), file.size()); }

std::string SampleOf(const std::vector<std::uint8_t>& file) {
    std::uint8_t values[kSampleCount];
    SampleValuesFromHead(file.data(), file.size(), values);
    return SampleText(values);
}

}  // namespace

TEST(FileSignatureCore, SpecifiedExamples) {
    // An empty file reads every sampled byte as 0, and so does any file shorter than 512 bytes,
    // whatever it holds, so both give the same signature.
    EXPECT_EQ(SignatureOf({}), "17FFF7AB");
    EXPECT_EQ(SignatureOf(std::vector<std::uint8_t>(511, 0xAB)), "17FFF7AB");

    std::vector<std::uint8_t> f512(512, 0);
    f512[511] = 1;
    // Position 512 is offset 511, so only the first value is 1 and the text is "1" followed by 23
    // zeros.
    EXPECT_EQ(SampleOf(f512), "1" + std::string(23, '0'));
    EXPECT_EQ(SignatureOf(f512), "96DA928C");

    std::vector<std::uint8_t> f2500(2500, 0);
    f2500[511] = 77;
    f2500[1023] = 90;
    f2500[2047] = 144;
    // Positions 512, 1024 and 2048 give 77, 90 and 144, which join as "7790144"; the other 21
    // values add a "0" each.
    EXPECT_EQ(SampleOf(f2500), "7790144" + std::string(21, '0'));
    EXPECT_EQ(SignatureOf(f2500), "8FBD2EDC");

    std::vector<std::uint8_t> full(23000, 0);
    // Positions are 1-based, so each one is written at p - 1.
    for (std::uint32_t p : SamplePositions) full[p - 1] = 255;
    // Every value is 255, three digits each: 24 × 3 = 72 characters.
    EXPECT_EQ(SampleOf(full).size(), 72u);
    EXPECT_EQ(SignatureOf(full), "65459D3C");
}

TEST(FileSignatureCore, DecimalTextsWithoutLeadingZeros) {
    const struct {
        std::uint8_t value;
        const char* text;
    } cases[] = {{0, "0"}, {7, "7"}, {10, "10"}, {77, "77"}, {100, "100"}, {105, "105"}, {255, "255"}};
    for (const auto& c : cases) {
        std::uint8_t values[kSampleCount] = {};
        values[0] = c.value;
        EXPECT_EQ(SampleText(values), c.text + std::string(23, '0'));
    }
}

// Each position contributes exactly its own byte, at its own place in the text: neighbours
// and the first byte of the file do not count.
TEST(FileSignatureCore, EachSampledPositionAndOnlyIt) {
    // The positions SamplePositions must hold, in this order.
    const std::uint32_t expected[kSampleCount] = {512,   1024,  2048,  3000,  4096,  5000,  6000,  7000,
                                                  8192,  9000,  10000, 11000, 12288, 13000, 14000, 15000,
                                                  16384, 17000, 18000, 19000, 20480, 21000, 22000, 23000};
    for (int i = 0; i < kSampleCount; ++i) {
        // 23001 bytes, so that the byte after position 23000 exists too.
        std::vector<std::uint8_t> file(23001, 0);
        file[0] = 9;  // position 1 is never sampled
        const std::uint32_t offset = expected[i] - 1;
        file[offset] = 200;
        // The neighbours hold 1 and 2, so an offset that is off by one would show up in the text
        // as a 1 or a 2.
        file[offset - 1] = 1;
        file[offset + 1] = 2;
        // Value i is "200" and every other value is "0": i zeros, then "200", then 23 - i zeros.
        std::string text = std::string(std::size_t(i), '0') + "200" + std::string(std::size_t(23 - i), '0');
        EXPECT_EQ(SampleOf(file), text) << "position " << expected[i];
    }
}

TEST(FileSignatureCore, BytesAtOrBeyondTheEndReadAsZero) {
    std::vector<std::uint8_t> file(23000, 5);
    for (std::size_t length : {std::size_t(511), std::size_t(512), std::size_t(2999), std::size_t(3000),
                               std::size_t(22999), std::size_t(23000)}) {
        std::uint8_t values[kSampleCount];
        SampleValuesFromHead(file.data(), length, values);
        for (int i = 0; i < kSampleCount; ++i)
            EXPECT_EQ(values[i], SamplePositions[i] <= length ? 5 : 0) << length << " " << SamplePositions[i];
    }
}

TEST(FileSignatureCore, JoinedDigitsCanCollide) {
    std::vector<std::uint8_t> a(2000, 0), b(2000, 0);
    a[511] = 1;
    a[1023] = 23;
    b[511] = 12;
    b[1023] = 3;
    // "1" then "23" and "12" then "3" both join to "123", so the two files share a signature
    // although their sampled bytes differ.
    EXPECT_EQ(SignatureOf(a), SignatureOf(b));
    std::vector<std::uint8_t> c = a;
    c[100] = 0xEE;  // outside the sampled positions
    EXPECT_EQ(SignatureOf(a), SignatureOf(c));
}

namespace {

// A file in memory whose reads fail on chosen offsets, as locked ranges do.
class FakeSource : public SampleSource {
public:
    FakeSource(std::vector<std::uint8_t> bytes, std::vector<std::uint32_t> failing)
        : bytes_(std::move(bytes)), failing_(std::move(failing)) {}
    // length is set before the check, and the whole read fails when any failing offset lies below
    // it.
    bool ReadHead(std::uint8_t* buffer, std::size_t size, std::size_t& length) override {
        ++headReads;
        length = std::min(size, bytes_.size());
        for (std::uint32_t f : failing_)
            if (f < length) return false;
        std::copy(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(length), buffer);
        return true;
    }
    // Fails only on an exact failing offset; offsets past the end read 0, matching how
    // SampleValuesFromHead reads past a file's end.
    bool ReadByteAt(std::uint32_t offset, std::uint8_t& value) override {
        ++byteReads;
        for (std::uint32_t f : failing_)
            if (f == offset) return false;
        value = offset < bytes_.size() ? bytes_[offset] : 0;
        return true;
    }
    // Counted so each case can tell which reads SignatureFromSource made.
    int headReads = 0, byteReads = 0;

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint32_t> failing_;
};

}  // namespace

TEST(FileSignatureCore, FailedHeadReadFallsBackToTheSampledBytes) {
    std::vector<std::uint8_t> file(30000);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = std::uint8_t(i * 13 + 1);
    const std::string expected = SignatureFromHead(file.data(), file.size());
    const struct {
        std::vector<std::uint32_t> failing;
        const char* signature;  // nullptr: the expected signature
        int byteReads;
    } cases[] = {
        {{}, nullptr, 0},                  // one read of the head, nothing else
        {{100, 399}, nullptr, 24},         // unsampled bytes: the fallback gives the same value
        {{25000}, nullptr, 0},             // beyond the head: never read
        {{1023}, "", 2},                   // position 1024: unknown, reads stop there
        {{22999}, "", 24},                 // position 23000, the last sampled
    };
    for (const auto& c : cases) {
        FakeSource source(file, c.failing);
        // With {1023}, the head read fails, position 512 reads and position 1024 fails, which
        // makes two byte reads and the empty text. With {22999}, all 24 positions are read and the
        // last one fails.
        EXPECT_EQ(SignatureFromSource(source), c.signature ? c.signature : expected);
        EXPECT_EQ(source.headReads, 1);
        EXPECT_EQ(source.byteReads, c.byteReads);
    }
    // Offset 5 makes the 600-byte head read fail. The byte reads then give 9 at position 512 and 0
    // beyond 600, the same bytes SignatureFromHead sees.
    FakeSource shortFile(std::vector<std::uint8_t>(600, 9), {5});
    std::vector<std::uint8_t> shortExpected(600, 9);
    EXPECT_EQ(SignatureFromSource(shortFile), SignatureFromHead(shortExpected.data(), 600));
}

// Signatures that files share without being alike: every file shorter than 512 bytes, every file
// whose sampled bytes are all 0, and (as the empty text) every file that can't be read.
TEST(FileSignatureCore, SignaturesThatMatchAnyFile) {
    const struct {
        std::vector<std::uint8_t> file;
        bool small;
    } cases[] = {
        {{}, true},
        {std::vector<std::uint8_t>(511, 0xFF), true},
        {std::vector<std::uint8_t>(100000, 0), true},
        {std::vector<std::uint8_t>(512, 0xFF), false},
        {std::vector<std::uint8_t>(23000, 7), false},
    };
    for (const auto& c : cases) {
        const std::string signature = SignatureOf(c.file);
        // Only files shorter than 512 bytes or with all sampled bytes 0 give kSmallFileSignature;
        // 512 bytes of 0xFF already differ.
        EXPECT_EQ(signature == kSmallFileSignature, c.small) << c.file.size();
        EXPECT_EQ(MatchesAnyFile(signature), c.small) << c.file.size();
    }
    // The empty text, which stands for a file that can't be read, matches any file.
    EXPECT_TRUE(MatchesAnyFile(""));
    // The comparison is exact: text one character short, in lowercase, with a leading zero, or
    // another signature does not match.
    for (const char* other : {"17FFF7A", "17fff7ab", "017FFF7AB", "5B19BD84", "0"}) EXPECT_FALSE(MatchesAnyFile(other)) << other;
}
