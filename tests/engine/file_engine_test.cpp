// FileChecksum and FileSignature on real files of the Wine prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/crc32.h"
#include "engine/file_signature_win32.h"
#include "engine/signature.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t(i * 7 + 3);
    return v;
}

// The in-memory checksum that the file readers must reproduce for the same bytes.
std::string MemoryChecksum(const std::vector<std::uint8_t>& bytes) {
    clsGetCRC32 crc;
    return crc.StringChecksum(std::string(bytes.begin(), bytes.end()));
}

// Share mode 0 fails while any other handle to the file is open, so success shows nothing was left
// open.
bool CanOpenExclusively(const std::string& path) {
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
}

// Whether a read of a byte locked by another process fails here, as it does on Windows.
bool ReadsHonourLocks(const std::string& path, DWORD lockedOffset) {
    // Returns true when a one-byte read at lockedOffset fails; the OVERLAPPED offset positions the
    // read on this synchronous handle.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    OVERLAPPED at{};
    at.Offset = lockedOffset;
    std::uint8_t b;
    DWORD got = 0;
    const bool read = ::ReadFile(h, &b, 1, &got, &at);
    ::CloseHandle(h);
    return !read;
}

class FileEngine : public ::testing::Test {
protected:
    TempDir dir;
    clsGetCRC32 crc;
};

}  // namespace

// A missing file, a directory and an empty path all give the empty text from both functions.
TEST_F(FileEngine, MissingAndFolderGiveEmptyTexts) {
    EXPECT_EQ(crc.FileChecksum(dir / "nothing.bin"), "");
    EXPECT_EQ(FileSignature(dir / "nothing.bin"), "");
    EXPECT_EQ(crc.FileChecksum(dir.path()), "");
    EXPECT_EQ(FileSignature(dir.path()), "");
    EXPECT_EQ(crc.FileChecksum(""), "");
    EXPECT_EQ(FileSignature(""), "");
}

// The signature of an empty file is "17FFF7AB", the value crc32_test shows for 24 '0' characters,
// while the checksum follows the empty-text rule of StringChecksum.
TEST_F(FileEngine, EmptyFileHasNoChecksumButTheZeroSignature) {
    const std::string path = dir.Write("empty.bin", std::vector<std::uint8_t>{});
    EXPECT_EQ(crc.FileChecksum(path), "");
    EXPECT_EQ(FileSignature(path), "17FFF7AB");
}

// Hidden or system files get an empty checksum, yet the signature is computed under every
// attribute; each case writes its own file.
TEST_F(FileEngine, AttributesDecideTheChecksumButNotTheSignature) {
    const auto bytes = Pattern(30000);
    const std::string expectedSum = MemoryChecksum(bytes);
    const std::string expectedSig = SignatureFromHead(bytes.data(), bytes.size());
    const struct {
        DWORD attributes;
        bool checksum;
    } cases[] = {
        {FILE_ATTRIBUTE_NORMAL, true},   {FILE_ATTRIBUTE_READONLY, true},
        {FILE_ATTRIBUTE_ARCHIVE, true},  {FILE_ATTRIBUTE_HIDDEN, false},
        {FILE_ATTRIBUTE_SYSTEM, false},  {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = dir.Write("f" + std::to_string(n++) + ".bin", bytes);
        ASSERT_TRUE(::SetFileAttributesA(path.c_str(), c.attributes));
        EXPECT_EQ(crc.FileChecksum(path), c.checksum ? expectedSum : "") << c.attributes;
        EXPECT_EQ(FileSignature(path), expectedSig) << c.attributes;
        ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(FileEngine, ChunkBoundariesGiveTheInMemoryValue) {
    // Lengths straddle 1 MiB and its multiples to cross chunk ends; 1 byte and 23000, the last
    // sampled position, cover files ending before or exactly at the sampled bytes.
    for (std::size_t n : {std::size_t(1), std::size_t(23000), (std::size_t(1) << 20) - 1, std::size_t(1) << 20,
                          (std::size_t(1) << 20) + 1, (std::size_t(3) << 20) + 17}) {
        const auto bytes = Pattern(n);
        const std::string path = dir.Write("c.bin", bytes);
        EXPECT_EQ(crc.FileChecksum(path), MemoryChecksum(bytes)) << n;
        EXPECT_EQ(FileSignature(path), SignatureFromHead(bytes.data(), bytes.size())) << n;
    }
    // The same 1 MiB pattern as the CrcStream test in crc32_test, so its known value applies here.
    EXPECT_EQ(crc.FileChecksum(dir.Write("known.bin", Pattern(1u << 20))), "4A24D8FA");
}

TEST_F(FileEngine, FileHeldExclusivelyGivesEmptyTexts) {
    const std::string path = dir.Write("held.bin", Pattern(5000));
    // Share mode 0 on this handle makes every other open fail, so both functions give the empty
    // text; after closing, a signature appears again, showing no lasting effect.
    HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(crc.FileChecksum(path), "");
    EXPECT_EQ(FileSignature(path), "");
    ::CloseHandle(held);
    EXPECT_NE(FileSignature(path), "");
}

// Another process holds byte-range locks while the signature is read.
class LockHeld {
public:
    // Names the events from the process id and a counter so successive instances never share them,
    // then starts lock_holder.exe from the test executable's folder with the path, that base name
    // and the ranges.
    LockHeld(const std::string& path, const std::string& ranges) {
        static int serial = 0;
        const std::string event = "ova-lock-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(serial++);
        char exe[MAX_PATH];
        ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
        std::string dir = exe;
        // Keeps the folder with its trailing backslash.
        dir.resize(dir.find_last_of('\\') + 1);
        std::string command = "\"" + dir + "lock_holder.exe\" \"" + path + "\" " + event + " " + ranges;
        // Manual-reset and unsignalled, and both exist before the helper process starts.
        ready_ = ::CreateEventA(nullptr, TRUE, FALSE, (event + ".ready").c_str());
        release_ = ::CreateEventA(nullptr, TRUE, FALSE, (event + ".release").c_str());
        STARTUPINFOA si{};
        si.cb = sizeof si;
        // CreateProcessA takes a writable command line, hence &command[0] rather than c_str().
        started_ = ::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_);
        // Success needs the helper to signal ready within 20 seconds; a timeout leaves started_
        // false and the test's ASSERT stops it.
        if (started_) started_ = ::WaitForSingleObject(ready_, 20000) == WAIT_OBJECT_0;
    }
    // Signals release so the helper can drop its locks, then waits up to 20 seconds; pi_ is
    // zero-initialized, so when no process started its handles are not closed.
    ~LockHeld() {
        ::SetEvent(release_);
        if (pi_.hProcess) {
            ::WaitForSingleObject(pi_.hProcess, 20000);
            ::CloseHandle(pi_.hProcess);
            ::CloseHandle(pi_.hThread);
        }
        ::CloseHandle(ready_);
        ::CloseHandle(release_);
    }
    bool started() const { return started_; }

private:
    HANDLE ready_, release_;
    PROCESS_INFORMATION pi_{};
    bool started_ = false;
};

// A lock on bytes that are not sampled leaves the signature alone, even when it makes the one
// read of the head fail.
TEST_F(FileEngine, RangesLockedAwayFromTheSampledBytes) {
    const auto bytes = Pattern(30000);
    const std::string path = dir.Write("locked.bin", bytes);
    const std::string expected = SignatureFromHead(bytes.data(), bytes.size());
    // Each pair is an offset and a byte count. The second locks offsets 512..1022 and 1024..2046,
    // leaving offsets 511, 1023 and 2047, the 1-based positions 512, 1024 and 2048, readable.
    for (const char* ranges : {
             "100 300",            // offsets 100..399: nothing sampled, but the head read fails
             "512 511 1024 1023",  // everything between positions 512, 1024 and 2048
             "25000 100",          // beyond the sampled head
         }) {
        LockHeld lock(path, ranges);
        ASSERT_TRUE(lock.started()) << ranges;
        EXPECT_EQ(FileSignature(path), expected) << ranges;
    }
    // With all locks gone the value is still the expected one.
    EXPECT_EQ(FileSignature(path), expected);
}

// A lock on a sampled byte makes the signature unknown.
TEST_F(FileEngine, LockOnASampledByteMakesTheSignatureUnknown) {
    const auto bytes = Pattern(30000);
    const std::string path = dir.Write("locked.bin", bytes);
    // Offsets 1023 and 22999 are the 0-based form of 1-based positions 1024 and 23000.
    for (const char* ranges : {"1023 1", "22999 1"}) {  // positions 1024 and 23000, the last sampled
        LockHeld lock(path, ranges);
        ASSERT_TRUE(lock.started()) << ranges;
        // strtoul reads only the first number, the locked offset; where that read still succeeds,
        // no failure can occur and the test is skipped.
        if (!ReadsHonourLocks(path, DWORD(std::strtoul(ranges, nullptr, 10))))
            GTEST_SKIP() << "reads here ignore byte-range locks of another process (Wine doesn't enforce them), "
                            "so no read can fail on a locked byte";
        EXPECT_EQ(FileSignature(path), "") << ranges;
    }
    // Once the lock is released the ordinary value returns.
    EXPECT_EQ(FileSignature(path), SignatureFromHead(bytes.data(), bytes.size()));
}

// When the one read of the head fails, the 24 positioned reads of the file give the same value,
// also for files that end before some of the sampled positions.
TEST_F(FileEngine, PositionedReadsWhenTheHeadReadFails) {
    // Forces the fallback: every head read reports failure with length 0, and headReads counts the
    // attempts.
    class HeadReadFails : public FileSampleSource {
    public:
        using FileSampleSource::FileSampleSource;
        bool ReadHead(std::uint8_t*, std::size_t, std::size_t& length) override {
            length = 0;
            ++headReads;
            return false;
        }
        int headReads = 0;
    };
    // Sizes cover an empty file, files ending before, at and after positions 512, 1024 and 23000,
    // and one past them all.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(511), std::size_t(512), std::size_t(1024),
                             std::size_t(22999), std::size_t(23000), std::size_t(30000)}) {
        const auto bytes = Pattern(size);
        const std::string path = dir.Write("positioned.bin", bytes);
        HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << size;
        HeadReadFails source(file);
        EXPECT_EQ(SignatureFromSource(source), SignatureFromHead(bytes.data(), bytes.size())) << size;
        // Exactly one head read is attempted before the positioned reads take over.
        EXPECT_EQ(source.headReads, 1) << size;
        ::CloseHandle(file);
    }
}

TEST_F(FileEngine, EveryHandleIsClosed) {
    const std::string path = dir.Write("closed.bin", Pattern(40000));
    // Three rounds of both functions come before the exclusive open and the delete, which fail if
    // any handle is still open.
    for (int i = 0; i < 3; ++i) {
        crc.FileChecksum(path);
        FileSignature(path);
    }
    EXPECT_TRUE(CanOpenExclusively(path));
    EXPECT_TRUE(::DeleteFileA(path.c_str()));
}

// Beyond the signed 32-bit range the value still exists; the file is sparse, so this costs
// reading 2 GiB of zeros but no disk.
TEST_F(FileEngine, FilesOfTwoGibibytesAndMore) {
    const std::string path = dir / "big.bin";
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER last;
    // Offset 2^31 + 4 = 2147483652 lies past the largest signed 32-bit value 2147483647; one byte
    // written there makes the file 2147483653 bytes, all zero but the last.
    last.QuadPart = (1ll << 31) + 4;
    ::SetFilePointerEx(h, last, nullptr, FILE_BEGIN);
    const std::uint8_t z = 0x5A;
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(h, &z, 1, &written, nullptr));
    ::CloseHandle(h);
    EXPECT_EQ(crc.FileChecksum(path), "4CB2B753");  // zlib's value for the same bytes
    // Every sampled byte lies in the zero head, so the signature equals that of an empty file.
    EXPECT_EQ(FileSignature(path), "17FFF7AB");
}
