// The guard's plain parts: the command line that holds its choices (the Run value), the queue in
// which changed files come to rest, the memory of files just examined, the arrived drive letters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/command_line.h"
#include "guard/guard_command.h"
#include "guard/settle_queue.h"

using namespace guard;

namespace {

// kProgram is the program a Run value must start; kDownloads is the default folder, watched when
// no folder is named.
const std::wstring kProgram = L"C:\\Program Files\\Ovan\\ovanantimal.exe";
const std::wstring kDownloads = L"C:\\Users\\Ann\\Downloads";

// Keeps only the low byte of each character and is used only in failure messages.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

// Each set of choices is written as a line and parsed back unchanged. Defaults leave only /guard,
// and no folders gives /nofolders. Folders are quoted so that backslashes before a closing quote
// are doubled ("E:\" ends in two backslashes) and an inner quote gets a backslash.
TEST(GuardCommand, ChoicesGoIntoTheCommandLineAndComeBackUnchanged) {
    const struct {
        GuardChoices choices;
        std::wstring line;
    } cases[] = {
        {{true, {kDownloads}}, L"\"" + kProgram + L"\" /guard"},  // the defaults: plain /guard
        {{false, {kDownloads}}, L"\"" + kProgram + L"\" /guard /nodrives"},
        {{true, {}}, L"\"" + kProgram + L"\" /guard /nofolders"},
        {{false, {}}, L"\"" + kProgram + L"\" /guard /nodrives /nofolders"},
        {{true, {L"D:\\In", L"E:\\"}}, L"\"" + kProgram + L"\" /guard \"D:\\In\" \"E:\\\\\""},
        {{true, {L"D:\\My \"odd\" \\\\x"}}, L"\"" + kProgram + L"\" /guard \"D:\\My \\\"odd\\\" \\\\x\""},
        {{true, {L"C:\\\x65E5\x672C", kDownloads}}, L"\"" + kProgram + L"\" /guard \"C:\\\x65E5\x672C\" \"" + kDownloads + L"\""},
    };
    for (const auto& c : cases) {
        // The default folder alone is left out of the line; listed with another folder, it is
        // written too.
        const std::wstring line = GuardCommandLine(kProgram, c.choices, kDownloads);
        EXPECT_EQ(line, c.line);
        GuardChoices back;
        ASSERT_TRUE(ParseGuardCommandLine(line, kProgram, kDownloads, back)) << Narrow(line);
        EXPECT_TRUE(back == c.choices) << Narrow(line);
    }
}

// Switches compare without case. Folders lose a trailing backslash, are kept once when equal
// without case, and a bare "E:" becomes its root. Unknown switches and empty arguments are
// skipped, and /nofolders wins wherever it stands.
TEST(GuardCommand, ArgumentsAfterTheSwitch) {
    const struct {
        std::vector<std::wstring> arguments;
        bool scanDrives;
        std::vector<std::wstring> folders;
    } cases[] = {
        {{}, true, {kDownloads}},
        {{L"/NoDrives"}, false, {kDownloads}},
        {{L"D:\\In\\", L"d:\\in", L"E:"}, true, {L"D:\\In", L"E:\\"}},  // one per folder, "E:" is the drive
        {{L"/later-switch", L"D:\\In"}, true, {L"D:\\In"}},               // a switch it doesn't know
        {{L"D:\\In", L"/nofolders"}, true, {}},
        {{L""}, true, {kDownloads}},
    };
    for (const auto& c : cases) {
        const GuardChoices choices = ParseGuardArguments(c.arguments, kDownloads);
        EXPECT_EQ(choices.scanDrives, c.scanDrives);
        EXPECT_EQ(choices.folders, c.folders);
    }
    // Without a default folder, nothing is watched unless named.
    EXPECT_TRUE(ParseGuardArguments({}, L"").folders.empty());
}

TEST(GuardCommand, RunValueOfThisProgramOnly) {
    GuardChoices choices;
    // The program part compares without case, with / taken as \.
    EXPECT_TRUE(ParseGuardCommandLine(L"\"c:/program files/OVAN/OVANANTIMAL.EXE\" /GUARD", kProgram, kDownloads, choices));
    EXPECT_FALSE(ParseGuardCommandLine(L"\"D:\\Other\\ovanantimal.exe\" /guard", kProgram, kDownloads, choices));
    EXPECT_FALSE(ParseGuardCommandLine(L"\"" + kProgram + L"\"", kProgram, kDownloads, choices)) << "no /guard";
    // A line with an argument between the program and /guard is rejected.
    EXPECT_FALSE(ParseGuardCommandLine(L"\"" + kProgram + L"\" D:\\ /guard", kProgram, kDownloads, choices));
    EXPECT_FALSE(ParseGuardCommandLine(L"", kProgram, kDownloads, choices));
    EXPECT_TRUE(StartsProgram(L"\"" + kProgram + L"\" /anything", kProgram));
    // The whole program path must match, not only its start.
    EXPECT_FALSE(StartsProgram(L"\"" + kProgram + L".bak\" /guard", kProgram));
    EXPECT_FALSE(StartsProgram(L"\"" + kProgram + L"\" /guard", L""));
}

TEST(SettleQueue, FilesComeOutOnceQuietInTheOrderTheyCameToRest) {
    // With a quiet time of 1000 ms, a file settles 1000 ms after its last notice. Notices of a at
    // 0, b at 10, c at 20, b at 30 and a at 500 leave the resting order c (20), b (30), a (500).
    SettleQueue queue(1000);
    EXPECT_FALSE(queue.NextSettle(0).has_value());
    queue.Notice(L"a", 0);
    queue.Notice(L"b", 10);
    queue.Notice(L"c", 20);
    queue.Notice(L"b", 30);   // notified twice: one place
    queue.Notice(L"a", 500);  // still being written: behind the others
    EXPECT_EQ(queue.size(), 3u);
    // The time left until the first file settles: 20 + 1000 - 100 = 920.
    EXPECT_EQ(*queue.NextSettle(100), 920u);  // c, quiet since 20
    // c settles at 1020, so nothing is taken at 1019; at 1030 b is due too, since exactly 1000 ms
    // counts as quiet.
    EXPECT_TRUE(queue.TakeSettled(1019, 10).empty());
    EXPECT_EQ(queue.TakeSettled(1030, 10), (std::vector<std::wstring>{L"c", L"b"}));
    // a is due at 500 + 1000 = 1500, which leaves 470.
    EXPECT_EQ(*queue.NextSettle(1030), 470u);
    EXPECT_EQ(queue.TakeSettled(5000, 10), (std::vector<std::wstring>{L"a"}));
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(queue.TakeSettled(9000, 10).empty()) << "taken once";
}

TEST(SettleQueue, ABurstComesOutInArrivalOrderInBatches) {
    SettleQueue queue(1000);
    // Ten groups of 100 names are noticed at times 0 to 9 and all have settled by 2000. At most 64
    // come out per call: 15 full batches and one of 40.
    for (int i = 0; i < 1000; ++i) queue.Notice(std::to_wstring(i), std::uint64_t(i / 100));
    std::vector<std::wstring> all;
    for (;;) {
        const auto batch = queue.TakeSettled(2000, 64);
        if (batch.empty()) break;
        EXPECT_LE(batch.size(), 64u);
        all.insert(all.end(), batch.begin(), batch.end());
    }
    ASSERT_EQ(all.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(all[std::size_t(i)], std::to_wstring(i));
    // A clock that went back lets nothing settle early.
    queue.Notice(L"x", 5000);
    EXPECT_TRUE(queue.TakeSettled(4000, 1).empty());
}

TEST(RecentlyExamined, ALateNoticeOfTheSameWriteIsKnownAChangeIsNot) {
    // Entries are kept for 10000 ms after being remembered.
    RecentlyExamined recent(10000);
    const RecentlyExamined::Stamp written{100, 7};
    EXPECT_FALSE(recent.Unchanged(L"a", written, 0));
    recent.Remember(L"a", written, 0);
    EXPECT_TRUE(recent.Unchanged(L"a", written, 5000));
    // A difference in either part of the stamp counts as a change.
    EXPECT_FALSE(recent.Unchanged(L"a", RecentlyExamined::Stamp{101, 7}, 5000));
    EXPECT_FALSE(recent.Unchanged(L"a", RecentlyExamined::Stamp{100, 8}, 5000));
    recent.Remember(L"a", written, 6000);  // remembered again: kept from then on
    EXPECT_TRUE(recent.Unchanged(L"a", written, 12000));
    // Remembered again at 6000, the entry is kept until 6000 + 10000 = 16000.
    EXPECT_FALSE(recent.Unchanged(L"a", written, 16001)) << "forgotten after the time kept";
    // Memory stays flat: old entries go.
    for (int i = 0; i < 10000; ++i) recent.Remember(std::to_wstring(i), written, std::uint64_t(i) * 10);
    EXPECT_LE(recent.size(), 1002u);
}

TEST(DriveLetters, OnlyTheNewOnes) {
    // Returns, as letter indexes, the bits set in the second mask but not the first: bit 2 was
    // already there, and bits 4 and 25 are new.
    EXPECT_EQ(ArrivedLetters(0x4, 0x4 | 0x10 | (1u << 25)), (std::vector<int>{4, 25}));
    EXPECT_TRUE(ArrivedLetters(0x1F, 0x0F).empty()) << "a drive that left is no arrival";
    // Index 0 is A, so index 4 is E.
    EXPECT_EQ(DriveRoot(4), L"E:\\");
}
