// The recovery on real folders: a tree with hidden, system and read-only files inside hidden
// folders, a dot-named folder and a name outside the ANSI code page; attributes checked file by
// file afterwards, and a stop that leaves every attribute as it was.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "remedies/hidden_recovery_win32.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr DWORD kRO = FILE_ATTRIBUTE_READONLY, kH = FILE_ATTRIBUTE_HIDDEN, kS = FILE_ATTRIBUTE_SYSTEM;
constexpr DWORD kA = FILE_ATTRIBUTE_ARCHIVE, kD = FILE_ATTRIBUTE_DIRECTORY;
// The attributes the checks look at (Wine and Windows add others of their own, e.g. indexing).
constexpr DWORD kWatched = kRO | kH | kS | kA | kD;

class Label final : public SpinnerLabel {
public:
    std::string Caption() const override { return caption; }
    void SetCaption(const std::string& c) override { caption = c; }
    std::string caption = "[-]";
};

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// "Ж.txt": a Cyrillic name that a Western code page can't hold.
const std::wstring kForeignName = L"\x0416.txt";

struct Node {
    const char* path;  // relative; a trailing backslash makes a folder
    DWORD attributes;  // what it is given before the recovery
    DWORD expected;    // what it must have afterwards (watched bits only)
};

// Top folder "top" inside the temporary folder.
const Node kTree[] = {
    {"top\\", kH, kD | kA},
    {"top\\plain.txt", 0, kA},
    {"top\\readonly.txt", kRO, kA | kRO},  // not hidden: the user's read-only stays
    {"top\\hidden.txt", kH | kRO, kA},
    {"top\\system.txt", kS, kA},
    {"top\\Hidden Folder\\", kH, kD | kA},
    {"top\\Hidden Folder\\inner.txt", kH | kS | kRO, kA},
    {"top\\Hidden Folder\\ro.txt", kRO, kA | kRO},
    {"top\\Hidden Folder\\System Folder\\", kS | kH, kD | kA},
    {"top\\Hidden Folder\\System Folder\\deep.exe", kH | kRO, kA},
    {"top\\Plain Folder\\", 0, kD},
    {"top\\Plain Folder\\sys.dll", kS | kH, kA},
};

class HiddenRecoveryOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Node& n : kTree) {
            const std::string path = dir_ / n.path;
            if (path.back() == '\\') ASSERT_TRUE(::CreateDirectoryA(path.c_str(), nullptr)) << path;
            else dir_.Write(n.path, std::string("content"));
        }
        // A dot-named folder (Wine shows it hidden by its name) with a hidden file inside.
        ASSERT_TRUE(::CreateDirectoryA((dir_ / "top\\.dotted").c_str(), nullptr));
        dir_.Write("top\\.dotted\\kept.txt", std::string("x"));
        Set("top\\.dotted\\kept.txt", kH | kRO);
        // A hidden file whose name only the wide calls reach, inside the hidden folder.
        const std::wstring foreign = Wide(dir_ / "top\\Hidden Folder\\") + kForeignName;
        HANDLE h = ::CreateFileW(foreign.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ::CloseHandle(h);
        ASSERT_TRUE(::SetFileAttributesW(foreign.c_str(), kH | kS));
        // Deepest first, so that read-only folders don't get in the way of their content.
        for (auto it = std::rbegin(kTree); it != std::rend(kTree); ++it) {
            if (it->attributes) Set(it->path, it->attributes);
        }
    }
    void TearDown() override {
        // Let the temporary folder go, whatever a failed check left read-only.
        for (const Node& n : kTree) (void)::SetFileAttributesA((dir_ / n.path).c_str(), FILE_ATTRIBUTE_NORMAL);
        (void)::SetFileAttributesA((dir_ / "top\\.dotted\\kept.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
        // The temporary folder's own clean-up only reaches names of the code page.
        const std::wstring foreign = Wide(dir_ / "top\\Hidden Folder\\") + kForeignName;
        (void)::SetFileAttributesW(foreign.c_str(), FILE_ATTRIBUTE_NORMAL);
        (void)::DeleteFileW(foreign.c_str());
    }

    void Set(const std::string& relative, DWORD attributes) {
        ASSERT_TRUE(::SetFileAttributesA((dir_ / relative).c_str(), attributes)) << relative;
        ASSERT_EQ(Get(relative) & (kRO | kH | kS), attributes & (kRO | kH | kS)) << relative;
    }
    DWORD Get(const std::string& relative) const { return ::GetFileAttributesA((dir_ / relative).c_str()); }
    DWORD GetForeign() const {
        return ::GetFileAttributesW((Wide(dir_ / "top\\Hidden Folder\\") + kForeignName).c_str());
    }

    // Every watched attribute of the tree, by path.
    std::map<std::string, DWORD> Snapshot() const {
        std::map<std::string, DWORD> all;
        for (const Node& n : kTree) all[n.path] = Get(n.path) & kWatched;
        all["top\\.dotted"] = Get("top\\.dotted") & kWatched;
        all["top\\.dotted\\kept.txt"] = Get("top\\.dotted\\kept.txt") & kWatched;
        all["foreign"] = GetForeign() & kWatched;
        all["temp"] = ::GetFileAttributesA(dir_.path().c_str()) & kWatched;
        return all;
    }

    TempDir dir_;
};

}  // namespace

TEST_F(HiddenRecoveryOnDisk, HiddenAndSystemEntriesEndWithArchiveOnly) {
    Label label;
    const bool stop = false;
    int messages = 0;
    RecoverHidden(dir_ / "top", label, stop, [&] { ++messages; });

    for (const Node& n : kTree) {
        // Windows gives a reset folder the archive bit too; Wine keeps none for folders.
        const DWORD watched = (n.expected & kD) ? kWatched & ~kA : kWatched;
        EXPECT_EQ(Get(n.path) & watched, n.expected & watched) << n.path;
    }
    EXPECT_EQ(GetForeign() & kWatched, kA) << "reached through the wide calls";
    EXPECT_EQ(Get("top\\.dotted\\kept.txt") & (kH | kRO), 0u) << "a dot-named folder is recovered like any other";
    // Second searches: top (2 + 7 entries with .dotted), Hidden Folder (2 + 4), System Folder
    // (2 + 1), Plain Folder (2 + 1), .dotted (2 + 1).
    EXPECT_EQ(messages, 24);
    EXPECT_EQ(label.caption, "[-]") << "24 steps: six whole turns";
}

TEST_F(HiddenRecoveryOnDisk, AStopLeavesEveryAttributeAsItWas) {
    const std::map<std::string, DWORD> before = Snapshot();
    for (bool alreadyStopped : {true, false}) {
        Label label;
        bool stop = alreadyStopped;
        int messages = 0;
        // Not yet stopped: the Stop arrives in the pause before the very first entry.
        RecoverHidden(dir_ / "top", label, stop, [&] {
            ++messages;
            stop = true;
        });
        EXPECT_EQ(messages, alreadyStopped ? 0 : 1);
        EXPECT_EQ(label.caption, "[-]");
        EXPECT_EQ(Snapshot(), before);
    }
}
