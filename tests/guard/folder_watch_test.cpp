// The folder watch on real folders: files that land are examined once each, in order, when they
// are done; a new subfolder, a folder made late and a folder removed and made again are followed.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "base/file_read.h"
#include "engine/file_signature_win32.h"
#include "guard/folder_watch_win32.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr std::uint32_t kQuiet = 300;

std::wstring W(const std::string& text) { return WidenAnsi(text); }

// Collects what the watch examined until `count` files came or `patience` ms passed.
std::vector<guard::ExaminedFile> Collect(guard::FolderWatch& watch, std::size_t count, DWORD patience) {
    std::vector<guard::ExaminedFile> files;
    const DWORD start = ::GetTickCount();
    while (files.size() < count && ::GetTickCount() - start < patience) {
        for (auto& file : watch.Take(1000)) files.push_back(std::move(file));
        ::Sleep(20);
    }
    return files;
}

std::string SignatureOnDisk(const std::wstring& path) {
    UniqueFile file = OpenForReading(path);
    return file ? FileSignatureOf(file.get()) : std::string("?");
}

class FolderWatchTest : public ::testing::Test {
protected:
    TempDir dir;
    HANDLE woken = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    guard::FolderWatch watch{[this] { ::SetEvent(woken); }, kQuiet};
    ~FolderWatchTest() override { ::CloseHandle(woken); }
};

}  // namespace

TEST_F(FolderWatchTest, NewFilesAreExaminedOnceEachInTheOrderTheyCame) {
    watch.SetFolders({W(dir.path())});
    ::Sleep(300);  // the watch is set up
    std::vector<std::wstring> written;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "file" + std::to_string(i) + ".exe";
        dir.Write(name, "content of " + name + std::string(size_t(i) * 100, 'x'));
        written.push_back(W(dir / name));
    }
    EXPECT_EQ(::WaitForSingleObject(woken, 10000), WAIT_OBJECT_0) << "the window is told";
    auto files = Collect(watch, written.size(), 10000);
    // Late notices of the same writes change nothing.
    ::Sleep(3 * kQuiet);
    for (auto& file : watch.Take(1000)) files.push_back(std::move(file));
    ASSERT_EQ(files.size(), written.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].path, written[i]);
        EXPECT_EQ(files[i].signature, SignatureOnDisk(written[i]));
        EXPECT_FALSE(files[i].signature.empty());
    }
}

TEST_F(FolderWatchTest, AFileStillBeingWrittenIsExaminedWhenItIsDone) {
    watch.SetFolders({W(dir.path())});
    ::Sleep(300);
    const std::wstring path = W(dir / "slow.exe");
    HANDLE writer = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const std::string part(4000, 'a');
    DWORD done = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(::WriteFile(writer, part.data(), DWORD(part.size()), &done, nullptr));
        ::Sleep(kQuiet * 2);  // quiet for longer than the watch waits, but still open for writing
    }
    EXPECT_TRUE(watch.Take(10).empty()) << "not while the writer holds it";
    ASSERT_TRUE(::WriteFile(writer, "end", 3, &done, nullptr));
    ::CloseHandle(writer);
    auto files = Collect(watch, 1, 10000);
    ::Sleep(3 * kQuiet);
    for (auto& file : watch.Take(10)) files.push_back(std::move(file));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, path);
    EXPECT_EQ(files[0].signature, SignatureOnDisk(path)) << "the whole file";
}

TEST_F(FolderWatchTest, FilesInNewSubfoldersAndFoldersMovedIn) {
    watch.SetFolders({W(dir.path())});
    ::Sleep(300);
    ASSERT_TRUE(::CreateDirectoryA((dir / "new").c_str(), nullptr));
    dir.Write("new\\inner.exe", "inner");
    // A folder filled elsewhere and moved in: its files bring no notices of their own.
    TempDir other;
    other.Write("moved.exe", "moved");
    ASSERT_TRUE(::CreateDirectoryA((other / "deep").c_str(), nullptr));
    other.Write("deep\\deeper.exe", "deeper");
    ASSERT_TRUE(::MoveFileA(other.path().c_str(), (dir / "movedin").c_str()));
    auto files = Collect(watch, 3, 10000);
    ::Sleep(3 * kQuiet);
    for (auto& file : watch.Take(10)) files.push_back(std::move(file));
    std::vector<std::wstring> paths;
    for (const auto& file : files) paths.push_back(file.path);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::wstring>{W(dir / "movedin\\deep\\deeper.exe"), W(dir / "movedin\\moved.exe"),
                                                W(dir / "new\\inner.exe")}));
    (void)::MoveFileA((dir / "movedin").c_str(), other.path().c_str());  // TempDir removes its own folder
}

TEST_F(FolderWatchTest, AFolderMadeLateOrRemovedAndMadeAgainIsWatched) {
    const std::string folder = dir / "watched";
    watch.SetFolders({W(folder)});
    ::Sleep(500);
    // Not there when the watch began: watched once it is, with what it already holds.
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    dir.Write("watched\\early.exe", "early");
    auto files = Collect(watch, 1, 10000);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, W(folder + "\\early.exe"));

    ::Sleep(2500);  // the watch holds the folder now
    ASSERT_TRUE(::DeleteFileA((folder + "\\early.exe").c_str()));
    // The watch must not keep a removed folder from going.
    BOOL removed = FALSE;
    for (int i = 0; i < 50 && !(removed = ::RemoveDirectoryA(folder.c_str())); ++i) ::Sleep(100);
    ASSERT_TRUE(removed);
    BOOL made = FALSE;
    for (int i = 0; i < 50 && !(made = ::CreateDirectoryA(folder.c_str(), nullptr)); ++i) ::Sleep(100);
    ASSERT_TRUE(made);
    dir.Write("watched\\again.exe", "again");
    ::Sleep(kQuiet);
    dir.Write("watched\\later.exe", "later");
    files = Collect(watch, 2, 12000);
    std::vector<std::wstring> paths;
    for (const auto& file : files) paths.push_back(file.path);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::wstring>{W(folder + "\\again.exe"), W(folder + "\\later.exe")}));
}

TEST_F(FolderWatchTest, NoFoldersNoThreadAndIdleWithoutChanges) {
    watch.SetFolders({});
    EXPECT_EQ(watch.Wakeups(), 0u);
    watch.SetFolders({W(dir.path())});
    ::Sleep(300);
    const std::uint64_t before = watch.Wakeups();
    ::Sleep(4500);
    // One look at the watches every two seconds, nothing more.
    EXPECT_LE(watch.Wakeups() - before, 4u);
    EXPECT_TRUE(watch.Take(10).empty());
}

TEST_F(FolderWatchTest, EveryFolderIsServedBeyondWhatOneWaitCanHold) {
    // More folders than WaitForMultipleObjects takes handles (64, two of them the thread's own).
    constexpr int kFolders = 70;
    std::vector<std::wstring> folders;
    for (int i = 1; i <= kFolders; ++i) {
        const std::string folder = dir / ("watched" + std::to_string(i));
        ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
        folders.push_back(W(folder));
    }
    watch.SetFolders(folders);
    ::Sleep(500);  // the watches are set up
    // The first, those about the limit, and the last.
    std::vector<std::wstring> written;
    for (const int i : {1, 62, 63, 64, kFolders}) {
        const std::string name = "watched" + std::to_string(i) + "\\landed.exe";
        dir.Write(name, "landed in folder " + std::to_string(i));
        written.push_back(W(dir / name));
    }
    auto files = Collect(watch, written.size(), 15000);
    ::Sleep(3 * kQuiet);
    for (auto& file : watch.Take(100)) files.push_back(std::move(file));
    std::vector<std::wstring> paths;
    for (const auto& file : files) paths.push_back(file.path);
    std::sort(paths.begin(), paths.end());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(paths, written) << "each file once, the 70th folder's too";
    for (const auto& file : files) EXPECT_EQ(file.signature, SignatureOnDisk(file.path));
}
