// Opening and reading files through the base layer: what is read at the end of a file, at an
// offset past it, and what can't be opened at all.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/file_read.h"
#include "tests/support/temp_dir.h"

namespace {

// Byte i is i*7+3 wrapped to 8 bits: 0 gives 3, 36 gives 255, 37 gives 6. Because 7 is odd, the
// pattern repeats only every 256 bytes, so a read from the wrong offset shows up.
std::vector<std::uint8_t> Counting(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(i * 7 + 3);
    return bytes;
}

}  // namespace

TEST(OpenForReading, OnlyExistingFiles) {
    TempDir dir;
    const std::string file = dir.Write("a.bin", Counting(10));
    EXPECT_TRUE(OpenForReading(file));
    EXPECT_FALSE(OpenForReading(dir / "missing.bin"));
    EXPECT_FALSE(OpenForReading(dir.path()));  // a folder
    EXPECT_FALSE(OpenForReading(""));
}

TEST(OpenForReading, SharesTheFileWithAWriter) {
    TempDir dir;
    const std::string path = dir.Write("open.bin", Counting(10));
    // The writer holds write access and shares only reading. For OpenForReading to succeed, it
    // must ask for read access alone and share writing.
    const UniqueFile writer(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    EXPECT_TRUE(OpenForReading(path));

    // Created with share mode 0, so no other open of x.bin can succeed while this handle lives.
    const UniqueFile exclusive(::CreateFileA((dir / "x.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(exclusive);
    EXPECT_FALSE(OpenForReading(dir / "x.bin"));
}

TEST(ReadUpTo, WholeBuffersThenTheRest) {
    TempDir dir;
    const std::vector<std::uint8_t> content = Counting(100000);
    const UniqueFile file = OpenForReading(dir.Write("big.bin", content));
    ASSERT_TRUE(file);
    std::vector<std::uint8_t> buffer(40000);
    std::vector<std::uint8_t> read;
    std::vector<std::size_t> sizes;
    for (;;) {
        // Preset to 99, so a call that leaves `got` unset cannot pass as a real count.
        std::size_t got = 99;
        ASSERT_TRUE(ReadUpTo(file.get(), buffer.data(), buffer.size(), got));
        sizes.push_back(got);
        read.insert(read.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(got));
        if (got < buffer.size()) break;
    }
    // 100000 bytes read through a 40000-byte buffer come as 40000, 40000 and 20000. The short
    // third read is what ends the loop.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{40000, 40000, 20000}));
    EXPECT_EQ(read, content);

    std::size_t got = 99;  // at the end: nothing, and no error
    EXPECT_TRUE(ReadUpTo(file.get(), buffer.data(), buffer.size(), got));
    EXPECT_EQ(got, 0u);
    // A zero-size request also succeeds and reports 0 bytes.
    EXPECT_TRUE(ReadUpTo(file.get(), buffer.data(), 0, got));
    EXPECT_EQ(got, 0u);
}

TEST(ReadAt, OffsetsInsideAtAndPastTheEnd) {
    TempDir dir;
    const std::vector<std::uint8_t> content = Counting(1000);
    const UniqueFile file = OpenForReading(dir.Write("at.bin", content));
    ASSERT_TRUE(file);
    const struct {
        std::uint64_t offset;
        std::size_t size, expected;
    } cases[] = {
        {0, 10, 10}, {990, 10, 10}, {995, 10, 5}, {999, 1, 1}, {1000, 1, 0}, {5000, 4, 0}, {0x100000000ull, 4, 0},
    };
    for (const auto& c : cases) {
        // Filled with 0xEE so that any write beyond `got` shows.
        std::vector<std::uint8_t> buffer(c.size, 0xEE);
        std::size_t got = 99;
        ASSERT_TRUE(ReadAt(file.get(), c.offset, buffer.data(), buffer.size(), got)) << c.offset;
        ASSERT_EQ(got, c.expected) << c.offset;
        for (std::size_t i = 0; i < got; ++i) EXPECT_EQ(buffer[i], content[std::size_t(c.offset) + i]) << c.offset;
        for (std::size_t i = got; i < c.size; ++i) EXPECT_EQ(buffer[i], 0xEE) << "untouched beyond the end";
    }
}
