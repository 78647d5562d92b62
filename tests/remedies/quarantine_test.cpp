// The quarantine on the real file system: round trips under names outside the code page and in
// folders deeper than 260 characters, files held by another handle (no sharing at all, or no
// sharing of the delete), a read-only original, a store in the way of a file, a store file held
// open while listing and restoring, and restore never replacing a file.
#include "remedies/quarantine_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/long_path.h"
#include "engine/signature.h"
#include "tests/support/temp_dir.h"

namespace {

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::vector<std::uint8_t> Content(std::uint8_t seed, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(seed + i * 31 + (i >> 10));
    return bytes;
}

bool WriteFileW(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    HANDLE file = ::CreateFileW(ExtendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    ::CloseHandle(file);
    return ok;
}

std::vector<std::uint8_t> ReadFileW(const std::wstring& path) {
    std::vector<std::uint8_t> bytes;
    HANDLE file = ::CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    LARGE_INTEGER size{};
    ::GetFileSizeEx(file, &size);
    bytes.resize(std::size_t(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty()) ::ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr);
    ::CloseHandle(file);
    return bytes;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(ExtendedPath(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// The store's own files, the index aside.
std::vector<std::wstring> StoreFiles(const std::wstring& folder) {
    std::vector<std::wstring> names;
    Win32QuarantineFileSystem files;
    for (const QuarantineListing& l : files.List(folder))
        if (l.name != QuarantineStore::kIndexName) names.push_back(l.name);
    return names;
}

}  // namespace

TEST(QuarantineFiles, RoundTripsUnderAnyNameAndDepth) {
    TempDir dir;
    const std::wstring root = Wide(dir.path());
    const std::wstring store = root + L"\\Quarantine";
    std::wstring deep = root + L"\\deep";
    while (deep.size() < 320) deep += L"\\\x0416\x0443\x043A-folder-name";
    const struct {
        std::wstring path;
        std::size_t size;
    } cases[] = {
        {root + L"\\plain.exe", 70000},
        {root + L"\\\x4E2D\x6587 \x0416\x0443\x043A.exe", 1},
        {root + L"\\aux.exe", 600},  // a device name in ordinary paths
        {deep + L"\\deep.exe", QuarantineStore::kChunk + 3},
        {root + L"\\empty.txt", 0},
    };
    Win32QuarantineFileSystem files;
    ASSERT_EQ(files.MakeFolders(deep), QuarantineError::None);
    QuarantineStore quarantine(files, store);
    std::uint8_t seed = 1;
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes = Content(seed++, c.size);
        ASSERT_TRUE(WriteFileW(c.path, bytes));
        EXPECT_EQ(quarantine.Add(c.path, "W32.TEST"), QuarantineFailure::None) << c.size;
        EXPECT_FALSE(Exists(c.path)) << c.size;
    }
    // The deep folders go too: Restore makes them again.
    for (std::wstring folder = deep; folder.size() > root.size(); folder.resize(folder.rfind(L'\\')))
        ::RemoveDirectoryW(ExtendedPath(folder).c_str());
    ASSERT_FALSE(Exists(deep));

    const std::vector<QuarantineEntry> entries = quarantine.List();
    ASSERT_EQ(entries.size(), std::size(cases));
    for (const QuarantineEntry& e : entries) {
        EXPECT_FALSE(e.damaged);
        // What a scan of the program's folder would see: never the signature of every small file.
        const std::vector<std::uint8_t> stored = ReadFileW(store + L"\\" + e.file);
        EXPECT_NE(SignatureFromHead(stored.data(), stored.size()), kSmallFileSignature);
        EXPECT_NE(FileSignature(store + L"\\" + e.file), kSmallFileSignature);
    }
    seed = 1;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::vector<std::uint8_t> bytes = Content(seed++, cases[i].size);
        EXPECT_EQ(quarantine.Restore(entries[i], entries[i].record.originalPath), RestoreResult::Restored);
        EXPECT_EQ(entries[i].record.originalPath, cases[i].path);
        EXPECT_TRUE(ReadFileW(cases[i].path) == bytes) << cases[i].size;
    }
    EXPECT_TRUE(StoreFiles(store).empty());
    for (const auto& c : cases) ::DeleteFileW(ExtendedPath(c.path).c_str());
    for (std::wstring folder = deep; folder.size() > root.size(); folder.resize(folder.rfind(L'\\')))
        ::RemoveDirectoryW(ExtendedPath(folder).c_str());
}

// Whatever holds the file, it stays as it was and the store keeps nothing of it.
TEST(QuarantineFiles, AFileThatCannotBeMovedStaysAndLeavesNothingInTheStore) {
    const struct {
        const char* what;
        // Of the handle another program holds; -1: a file where the store should be. (A folder marked
        // read-only is the core test's: Wine keeps no such mark on folders.)
        DWORD share;
        QuarantineFailure expected;
    } cases[] = {
        {"held without any sharing", 0, QuarantineFailure::Unreadable},
        {"held by a running program (no delete sharing)", FILE_SHARE_READ, QuarantineFailure::NotRemovable},
        {"a store that can't be made", DWORD(-1), QuarantineFailure::StoreNotWritable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::wstring path = Wide(dir / "x.exe");
        const std::vector<std::uint8_t> bytes = Content(7, 5000);
        ASSERT_TRUE(WriteFileW(path, bytes));
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (c.share == DWORD(-1)) {
            dir.Write("Program", "a file");
        } else {
            holder = ::CreateFileW(path.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        }
        Win32QuarantineFileSystem files;
        const std::wstring store = Wide(dir / "Program\\Quarantine");
        EXPECT_EQ(QuarantineStore(files, store).Add(path, "X"), c.expected);
        if (holder != INVALID_HANDLE_VALUE) ::CloseHandle(holder);
        EXPECT_TRUE(ReadFileW(path) == bytes);
        EXPECT_TRUE(StoreFiles(store).empty());
    }
}

TEST(QuarantineFiles, ReadOnlyAndHiddenOriginalsAreMovedToo) {
    TempDir dir;
    const std::wstring path = Wide(dir / "r.exe");
    ASSERT_TRUE(WriteFileW(path, Content(3, 900)));
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    Win32QuarantineFileSystem files;
    QuarantineStore store(files, Wide(dir / "Quarantine"));
    ASSERT_EQ(store.Add(path, "X"), QuarantineFailure::None);
    EXPECT_FALSE(Exists(path));
    ASSERT_EQ(store.Restore(store.List().at(0), path), RestoreResult::Restored);
    EXPECT_TRUE(ReadFileW(path) == Content(3, 900));
}

TEST(QuarantineFiles, RestoreNeverReplacesAFileAndAHeldStoreFileIsNoCrash) {
    TempDir dir;
    const std::wstring path = Wide(dir / "x.exe");
    ASSERT_TRUE(WriteFileW(path, Content(1, 3000)));
    Win32QuarantineFileSystem files;
    const std::wstring folder = Wide(dir / "Quarantine");
    QuarantineStore store(files, folder);
    ASSERT_EQ(store.Add(path, "X"), QuarantineFailure::None);
    const QuarantineEntry entry = store.List().at(0);
    ASSERT_TRUE(WriteFileW(path, Content(9, 10)));
    EXPECT_EQ(store.Restore(entry, path), RestoreResult::TargetExists);
    EXPECT_TRUE(ReadFileW(path) == Content(9, 10));

    // The store file held exclusively by another program: listed as in use, restored never.
    ::DeleteFileW((folder + L"\\" + QuarantineStore::kIndexName).c_str());
    HANDLE holder = ::CreateFileW((folder + L"\\" + entry.file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const std::vector<QuarantineEntry> held = store.List();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(held[0].damaged);
    EXPECT_TRUE(held[0].inUse);
    EXPECT_EQ(store.Restore(entry, Wide(dir / "other.exe")), RestoreResult::InUse);
    EXPECT_FALSE(Exists(Wide(dir / "other.exe")));
    ::CloseHandle(holder);

    EXPECT_EQ(store.Restore(store.List().at(0), Wide(dir / "other.exe")), RestoreResult::Restored);
    EXPECT_TRUE(ReadFileW(Wide(dir / "other.exe")) == Content(1, 3000));
}

// The original is held with no writer beside it while it is copied: a program writing it keeps
// it where it is. A restored file gets back its attributes and three times, and leaves no
// temporary file beside it.
TEST(QuarantineFiles, NoWriterMeanwhileAndAttributesAndTimesComeBack) {
    TempDir dir;
    const std::wstring path = Wide(dir / "w.exe");
    const std::vector<std::uint8_t> bytes = Content(5, 7000);
    ASSERT_TRUE(WriteFileW(path, bytes));
    Win32QuarantineFileSystem files;
    const std::wstring folder = Wide(dir / "Quarantine");
    QuarantineStore store(files, folder);
    {
        HANDLE writer = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        EXPECT_EQ(store.Add(path, "X"), QuarantineFailure::Unreadable) << "a writer is open";
        ::CloseHandle(writer);
        EXPECT_TRUE(ReadFileW(path) == bytes);
        EXPECT_TRUE(StoreFiles(folder).empty());
    }

    // Times well in the past, read-only and hidden.
    FILETIME created{0x12345600, 0x01C00000}, accessed{0x22345600, 0x01D00000}, written{0x32345600, 0x01C80000};
    {
        HANDLE h = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(::SetFileTime(h, &created, &accessed, &written));
        ::CloseHandle(h);
    }
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    WIN32_FILE_ATTRIBUTE_DATA before{};
    ASSERT_TRUE(::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &before));
    ASSERT_EQ(store.Add(path, "X"), QuarantineFailure::None);
    EXPECT_FALSE(Exists(path));
    ASSERT_EQ(store.Restore(store.List().at(0), path), RestoreResult::Restored);
    WIN32_FILE_ATTRIBUTE_DATA after{};
    ASSERT_TRUE(::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &after));  // before a read moves the access time
    EXPECT_TRUE(ReadFileW(path) == bytes);
    EXPECT_EQ(after.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(::CompareFileTime(&after.ftLastWriteTime, &before.ftLastWriteTime), 0);
    EXPECT_EQ(::CompareFileTime(&after.ftCreationTime, &before.ftCreationTime), 0);
    EXPECT_EQ(::CompareFileTime(&after.ftLastAccessTime, &before.ftLastAccessTime), 0);
    // Only the restored file in its folder: no temporary file left.
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((Wide(dir.path()) + L"\\w.exe*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int count = 0;
    do ++count;
    while (::FindNextFileW(search, &found));
    ::FindClose(search);
    EXPECT_EQ(count, 1);
}
