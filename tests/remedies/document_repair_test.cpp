// RepairDocument and MatchHexAt on real files of the Wine prefix.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "remedies/document_repair.h"
#include "remedies/document_repair_testing.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kSig(kOle2Signature, kOle2Signature + kOle2SignatureSize);

// Filler that never holds the OLE2 signature.
Bytes Filler(std::size_t n, std::uint8_t seed = 3) {
    // Byte i is i*7 + seed modulo 256 through the uint8_t cast. With seed 3 the bytes run 3, 10,
    // 17 and so on.
    Bytes v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t(i * 7 + seed);
    return v;
}

// The bytes with `part` written over them at a zero-based offset.
Bytes With(Bytes bytes, std::size_t offset, const Bytes& part) {
    // offset plus the size of part must not exceed the size of bytes, because the copy writes in
    // place and never grows the vector.
    std::copy(part.begin(), part.end(), bytes.begin() + offset);
    return bytes;
}

// Bytes from offset to the end. This is the expected document when the signature sits at offset.
Bytes Tail(const Bytes& bytes, std::size_t offset) { return Bytes(bytes.begin() + offset, bytes.end()); }

// Every entry of the folder except . and .., or an empty set if the folder can't be listed. Tests
// compare it to catch temporary or partial files left behind.
std::set<std::string> Names(const TempDir& dir) {
    std::set<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE find = ::FindFirstFileA((dir / "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") names.insert(name);
    } while (::FindNextFileA(find, &entry));
    ::FindClose(find);
    return names;
}

class DocumentRepair : public ::testing::Test {
protected:
    // Restores the real write after every test, so a failing hook can't carry into a later test
    // even when the test setting it stops early.
    void TearDown() override { SetDocumentWriteForTesting(nullptr); }
    TempDir dir;
};

}  // namespace

TEST_F(DocumentRepair, FluburungDocumentRunsFromTheSignatureToTheEnd) {
    // 1000 bytes, the signature at byte 401: a 600-byte document that begins with it.
    const Bytes dropper = With(Filler(1000), 400, kSig);
    std::string path = dir.Write("drop.exe", dropper);

    // RepairDocument takes the path by reference and sets it to the document's path once it has
    // found a document.
    RepairDocument(path, "fluburung");

    EXPECT_EQ(path, dir / "drop.doc");
    const Bytes document = ReadAll(path);
    EXPECT_EQ(document.size(), 600u);
    EXPECT_EQ(document, Tail(dropper, 400));
    EXPECT_EQ(ReadAll(dir / "drop.exe"), dropper) << "the dropper stays as it was";
    EXPECT_EQ(Names(dir), (std::set<std::string>{"drop.doc", "drop.exe"})) << "no temporary file is left";
}

TEST_F(DocumentRepair, KspooldExtensionFollowsTheWordMarkAtByte330774) {
    const Bytes doc = {'d', 'o', 'c'};
    const std::size_t mark = 330773;  // zero-based offset of position 330774
    // Each dropper gets the signature at offset 100, clear of the mark, so the document is always
    // the tail from 100 and only the extension varies. "exact" ends right after the mark. "short"
    // is one byte shorter, so only two mark bytes fit and it gets .xls, as do upper-case letters,
    // a mark one byte early and a file that stops before the mark.
    const struct {
        const char* name;
        const char* family;
        Bytes bytes;
        const char* expected;
    } cases[] = {
        {"exact.exe", "kspoold", With(Filler(330776), mark, doc), "exact.doc"},
        {"longer.exe", "kspoold", With(Filler(400000), mark, doc), "longer.doc"},
        {"caps.exe", "KSPOOLD", With(Filler(400000), mark, doc), "caps.doc"},
        {"short.exe", "kspoold", With(Filler(330775), mark, {'d', 'o'}), "short.xls"},
        {"upper.exe", "kspoold", With(Filler(400000), mark, {'D', 'O', 'C'}), "upper.xls"},
        {"early.exe", "kspoold", With(Filler(400000), mark - 1, doc), "early.xls"},
        {"small.exe", "kspoold", Filler(5000), "small.xls"},
        {"fluburung.exe", "fluburung", Filler(400000), "fluburung.doc"},
    };
    for (const auto& c : cases) {
        const Bytes dropper = With(c.bytes, 100, kSig);
        std::string path = dir.Write(c.name, dropper);
        RepairDocument(path, c.family);
        EXPECT_EQ(path, dir / c.expected) << c.name;
        EXPECT_EQ(ReadAll(dir / c.expected), Tail(dropper, 100)) << c.name;
    }
}

TEST_F(DocumentRepair, WithoutADocumentNothingIsWrittenAndThePathStays) {
    // The same 2000 bytes, either missing the signature's last byte at 500 or holding the whole
    // signature there. Without it, no family gets a document. With it, an unknown or empty family
    // still gets none.
    const Bytes noSignature = With(Filler(2000), 500, Bytes(kSig.begin(), kSig.end() - 1));
    const Bytes withSignature = With(Filler(2000), 500, kSig);
    const struct {
        const char* what;
        Bytes bytes;
        const char* family;
    } cases[] = {
        {"kspoold without signature", noSignature, "kspoold"},
        {"fluburung without signature", noSignature, "fluburung"},
        {"empty file", {}, "fluburung"},
        {"unknown family", withSignature, "TH.DROP.VB.DU.1"},
        {"empty family", withSignature, ""},
    };
    for (const auto& c : cases) {
        std::string path = dir.Write("drop.exe", c.bytes);
        RepairDocument(path, c.family);
        EXPECT_EQ(path, dir / "drop.exe") << c.what;
        EXPECT_EQ(Names(dir), std::set<std::string>{"drop.exe"}) << c.what;
        EXPECT_EQ(ReadAll(path), c.bytes) << c.what;
    }
}

TEST_F(DocumentRepair, UnreadableDropperIsLeftAlone) {
    std::string missing = dir / "gone.exe";
    RepairDocument(missing, "fluburung");
    EXPECT_EQ(missing, dir / "gone.exe");

    // Held open without sharing by another program.
    std::string path = dir.Write("held.exe", With(Filler(2000), 10, kSig));
    // Share mode 0 makes every other open of the file fail until CloseHandle, so RepairDocument
    // can't read it.
    HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    RepairDocument(path, "fluburung");
    ::CloseHandle(held);
    EXPECT_EQ(path, dir / "held.exe");
    EXPECT_EQ(Names(dir), std::set<std::string>{"held.exe"});
}

TEST_F(DocumentRepair, OnlyTheFirstSignatureCounts) {
    // Signatures at 1000 and 2000 in 3000 bytes. The document runs from the first signature to the
    // end and carries the second inside it.
    const Bytes dropper = With(With(Filler(3000), 1000, kSig), 2000, kSig);
    std::string path = dir.Write("two.exe", dropper);
    RepairDocument(path, "fluburung");
    const Bytes document = ReadAll(dir / "two.doc");
    EXPECT_EQ(document, Tail(dropper, 1000));
    EXPECT_EQ(document.size(), 2000u) << "the second document is part of the first";
}

TEST_F(DocumentRepair, DocumentNameComesFromTheDropperName) {
    const struct {
        const char* dropper;
        const char* document;
    } cases[] = {
        {"Budget.exe", "Budget.doc"},
        {"Letter.doc.exe", "Letter.doc.doc"},
        {"abcdef", "ab.doc"},
        // Short names get the extension appended, so the document stays in this folder.
        {"abc", "abc.doc"},
        {"abcd", "abcd.doc"},
    };
    // A signature at 300 in 700 bytes, so every document is the same 400-byte tail.
    const Bytes dropper = With(Filler(700), 300, kSig);
    for (const auto& c : cases) {
        std::string path = dir.Write(c.dropper, dropper);
        RepairDocument(path, "fluburung");
        EXPECT_EQ(path, dir / c.document) << c.dropper;
        EXPECT_EQ(ReadAll(dir / c.document), Tail(dropper, 300)) << c.dropper;
    }
    EXPECT_EQ(Names(dir).size(), 2 * std::size(cases)) << "nothing written outside the pairs";
}

TEST_F(DocumentRepair, AnExistingFileAtTheDocumentPathIsKept) {
    const std::string own = "the user's own budget";
    const std::string mine = dir.Write("Budget.doc", own);
    std::string path = dir.Write("Budget.exe", With(Filler(5000), 0, kSig));
    // The existing Budget.doc holds no signature and is 21 bytes long. The check below shows it
    // was neither replaced nor extended, while the path still moves to it.
    RepairDocument(path, "fluburung");
    EXPECT_EQ(path, mine) << "the caller still learns the document's path";
    EXPECT_EQ(ReadAll(mine), Bytes(own.begin(), own.end()));
    EXPECT_EQ(Names(dir), (std::set<std::string>{"Budget.doc", "Budget.exe"}));

    // A dropper that already carries the document's name is not written over by its own tail.
    const Bytes self = With(Filler(5000), 1000, kSig);
    // self.doc already ends in .doc, so the document path equals the dropper's own path. Writing
    // there would cut the file down to its tail.
    std::string selfPath = dir.Write("self.doc", self);
    RepairDocument(selfPath, "fluburung");
    EXPECT_EQ(selfPath, dir / "self.doc");
    EXPECT_EQ(ReadAll(selfPath), self);
}

namespace {

// How many writes FailingWrite passes through before it fails. Each call takes one off.
int g_writesBeforeFailure = 0;

BOOL WINAPI FailingWrite(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    // Post-decrement: with 1, the first call passes through and the second fails with
    // ERROR_DISK_FULL and nothing written.
    if (g_writesBeforeFailure-- > 0) return ::WriteFile(file, data, size, written, overlapped);
    *written = 0;
    ::SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

BOOL WINAPI ShortWrite(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    // Reports success after writing half of each request, so only a caller that checks the written
    // count notices.
    return ::WriteFile(file, data, size / 2, written, overlapped);  // a full disk takes half
}

}  // namespace

TEST_F(DocumentRepair, AFailedWriteLeavesNoDocumentBehind) {
    // The signature at 50 makes the document 3*kDocumentWriteChunk + 50 bytes, more than three
    // chunks, so there are later writes for a failure to hit.
    const Bytes dropper = With(Filler(3 * kDocumentWriteChunk + 100), 50, kSig);
    const struct {
        const char* what;
        DocumentWriteFunction write;
        int goodWrites;
    } cases[] = {
        {"first write fails", FailingWrite, 0},
        {"fails after one chunk", FailingWrite, 1},
        {"short write", ShortWrite, 0},
    };
    for (const auto& c : cases) {
        std::string path = dir.Write("big.exe", dropper);
        g_writesBeforeFailure = c.goodWrites;
        SetDocumentWriteForTesting(c.write);
        RepairDocument(path, "fluburung");
        SetDocumentWriteForTesting(nullptr);
        // Even after a failed write the path moves to the document's name. The folder holds only
        // the dropper, so the partial document was removed.
        EXPECT_EQ(path, dir / "big.doc") << c.what;
        EXPECT_EQ(Names(dir), std::set<std::string>{"big.exe"}) << c.what;
    }
    // And the same dropper repairs normally once writes succeed.
    std::string path = dir / "big.exe";
    // No hook is set now. path names big.exe before the call and big.doc after it, and the read
    // below uses that.
    RepairDocument(path, "fluburung");
    EXPECT_EQ(ReadAll(path), Tail(dropper, 50));
}

TEST_F(DocumentRepair, ASignatureAcrossTwoReadsIsFound) {
    // The dropper is searched a megabyte at a time: a signature that starts just before a
    // boundary and ends after it, or starts right on it, is still the first one.
    const std::size_t mib = std::size_t(1) << 20;
    // At mib - 8 the signature ends on the last byte before the boundary. From mib - 7 to mib - 1
    // it is split across two reads, at mib and mib + 1 it lies wholly in the second read, and at
    // 2*mib - 3 it spans the second boundary.
    const std::size_t offsets[] = {mib - 8, mib - 7, mib - 4, mib - 1, mib, mib + 1, 2 * mib - 3};
    for (std::size_t offset : offsets) {
        const Bytes dropper = With(Filler(2 * mib + 100), offset, kSig);
        std::string path = dir.Write("edge.exe", dropper);
        RepairDocument(path, "fluburung");
        ASSERT_EQ(path, dir / "edge.doc") << offset;
        // The document is deleted each round because a later repair keeps an existing edge.doc,
        // and the check would then read the old one.
        EXPECT_EQ(ReadAll(dir / "edge.doc"), Tail(dropper, offset)) << offset;
        ::DeleteFileA((dir / "edge.doc").c_str());
    }
}

TEST_F(DocumentRepair, AHugeDropperIsRepairedWithFlatMemory) {
    // A sparse dropper of 768 MiB, its signature near the start: the document (all of the rest)
    // is written, and memory does not grow with the file (a whole-file read would take 768 MiB).
    const long long size = (768LL << 20) + 4096;
    const long long markAt = 100;
    std::string path = dir / "huge.exe";
    {
        // Only the signature is written. Moving the pointer and calling SetEndOfFile give the file
        // its full length, with everything else reading as zeros.
        HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        LARGE_INTEGER at;
        at.QuadPart = markAt;
        ASSERT_TRUE(::SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file, kSig.data(), DWORD(kSig.size()), &written, nullptr));
        at.QuadPart = size;
        ASSERT_TRUE(::SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
        ASSERT_TRUE(::SetEndOfFile(file));
        ::CloseHandle(file);
    }
    // Measured after the file exists, so only RepairDocument's own peak counts.
    PROCESS_MEMORY_COUNTERS before{};
    ASSERT_TRUE(::GetProcessMemoryInfo(::GetCurrentProcess(), &before, sizeof before));

    RepairDocument(path, "fluburung");

    PROCESS_MEMORY_COUNTERS after{};
    ASSERT_TRUE(::GetProcessMemoryInfo(::GetCurrentProcess(), &after, sizeof after));
    EXPECT_EQ(path, dir / "huge.doc");
    WIN32_FILE_ATTRIBUTE_DATA document{};
    ASSERT_TRUE(::GetFileAttributesExA((dir / "huge.doc").c_str(), GetFileExInfoStandard, &document));
    EXPECT_EQ((static_cast<long long>(document.nFileSizeHigh) << 32) | document.nFileSizeLow, size - markAt);
    // PeakPagefileUsage is the peak of private committed memory. The check allows 64 MiB of
    // growth, a small fraction of the file.
    const SIZE_T grown = after.PeakPagefileUsage - before.PeakPagefileUsage;
    EXPECT_LT(grown, SIZE_T(64) << 20) << "peak private memory grew by " << grown << " bytes";
    ::DeleteFileA((dir / "huge.doc").c_str());
    ::DeleteFileA(path.c_str());
}

TEST_F(DocumentRepair, MatchHexAtComparesUpperCaseHexOfTheBytesThere) {
    // Positions are one-based: 1 is the first byte and 13 the last.
    const std::string path = dir.Write("f.bin", std::string("0123456789doc"));  // 13 bytes
    // Hex must be upper-case pairs joined by single spaces. A trailing or double space, pairs run
    // together, or empty text never match. Bytes past the end read as zero, so "00" matches at 14
    // and at 1000000, while position 0 or below never matches.
    const struct {
        const char* hex;
        std::int32_t position;
        bool expected;
    } cases[] = {
        {"30 31 32", 1, true},
        {"30 31 32", 2, false},
        {"64 6F 63", 11, true},
        {"64 6f 63", 11, false},  // lower-case digits never match
        {"64 6F", 11, true},
        {"63", 13, true},
        {"63 00 00", 13, true},   // beyond the end counts as 0
        {"00", 14, true},
        {"00 00", 1000000, true},
        {"01", 14, false},
        {"30", 0, false},
        {"00", 0, false},
        {"30", -1, false},
        {"3031", 1, false},
        {"30 31 ", 1, false},
        {"30  31", 1, false},
        {"", 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchHexAt(path, c.hex, c.position), c.expected) << '"' << c.hex << "\" at " << c.position;
    }
}

TEST_F(DocumentRepair, MatchHexAtIsFalseForAFileItCantRead) {
    EXPECT_FALSE(MatchHexAt(dir / "missing.bin", "00", 1));
    // A missing file and a folder both give false, as does a file held open without sharing. The
    // same call matches once that handle is closed.
    EXPECT_FALSE(MatchHexAt(dir.path(), "00", 1));

    const std::string path = dir.Write("held.bin", std::string("abc"));
    HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(MatchHexAt(path, "61", 1));
    ::CloseHandle(held);
    EXPECT_TRUE(MatchHexAt(path, "61", 1));
}
