// The results list's rows as the program keeps them: ticks that stay with their rows, guard
// detections that wait while the user is asked and outlive a scan until it judges their files,
// and each scan's own count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/result_rows.h"

namespace {

ResultRow Row(const std::wstring& path, bool anyFile = false) {
    ResultRow row;
    row.virusName = "W32.TEST";
    row.path = path;
    row.anyFile = anyFile;
    return row;
}

// A scan's row, as the walker adds it.
ResultRows::Id AddOfRun(ResultRows& rows, const std::wstring& path, bool anyFile = false) {
    ResultRow row = Row(path, anyFile);
    row.ofRun = true;
    return rows.Add(row);
}

ResultRows::Id AddGuard(ResultRows& rows, const std::wstring& path, bool anyFile = false) {
    std::vector<ResultRows::Id> replaced;
    return rows.AddGuardRow(Row(path, anyFile), replaced);
}

std::vector<std::wstring> Paths(const ResultRows& rows) {
    std::vector<std::wstring> paths;
    for (const ResultRow& row : rows.Rows()) paths.push_back(row.path);
    return paths;
}

std::vector<std::wstring> TickedPaths(const ResultRows& rows) {
    std::vector<std::wstring> paths;
    for (ResultRows::Id id : rows.Ticked()) paths.push_back(rows.Find(id)->path);
    return paths;
}

}  // namespace

// The user unticks a row, Delete removes rows above it, then catch-all and ordinary guard
// detections arrive: no row the user unticked, nor one left unticked as catch-all, is ticked again.
TEST(ResultRows, ATickStaysWithItsRowWhateverIsRemovedOrAddedAroundIt) {
    ResultRows rows;
    rows.BeginRun();
    const ResultRows::Id a = AddOfRun(rows, L"C:\\a");
    AddOfRun(rows, L"C:\\small", true);
    const ResultRows::Id b = AddOfRun(rows, L"C:\\b");
    const ResultRows::Id kept = AddOfRun(rows, L"C:\\kept");
    rows.EndRun();
    EXPECT_EQ(TickedPaths(rows), (std::vector<std::wstring>{L"C:\\a", L"C:\\b", L"C:\\kept"}));

    rows.Find(kept)->ticked = false;  // the user's untick
    ASSERT_TRUE(rows.Remove(a));
    ASSERT_TRUE(rows.Remove(b));
    EXPECT_FALSE(rows.Remove(a)) << "gone already";
    AddGuard(rows, L"C:\\In\\tiny.txt", true);
    AddGuard(rows, L"C:\\In\\real.exe");
    EXPECT_EQ(Paths(rows), (std::vector<std::wstring>{L"C:\\small", L"C:\\kept", L"C:\\In\\tiny.txt", L"C:\\In\\real.exe"}));
    EXPECT_EQ(TickedPaths(rows), std::vector<std::wstring>{L"C:\\In\\real.exe"});
}

TEST(ResultRows, GuardDetectionsWaitWhileHeldAndComeInOrderWhenTheLastHoldEnds) {
    ResultRows rows;
    AddGuard(rows, L"C:\\seen");
    rows.Hold();
    rows.Hold();  // a message inside the question's handling
    std::vector<ResultRows::Id> replaced;
    EXPECT_EQ(rows.AddGuardRow(Row(L"C:\\late1"), replaced), 0u);
    EXPECT_EQ(rows.AddGuardRow(Row(L"C:\\seen"), replaced), 0u) << "not even as a replacement";
    EXPECT_TRUE(replaced.empty());
    EXPECT_EQ(Paths(rows), std::vector<std::wstring>{L"C:\\seen"}) << "only what the user could see";
    EXPECT_EQ(TickedPaths(rows), std::vector<std::wstring>{L"C:\\seen"});
    EXPECT_TRUE(rows.Release().empty()) << "one hold is still open";
    EXPECT_TRUE(rows.Held());
    const std::vector<ResultRow> waited = rows.Release();
    EXPECT_FALSE(rows.Held());
    ASSERT_EQ(waited.size(), 2u);
    EXPECT_EQ(waited[0].path, L"C:\\late1");
    EXPECT_EQ(waited[1].path, L"C:\\seen");
    EXPECT_TRUE(rows.Release().empty()) << "a release too many holds nothing back";
    for (const ResultRow& row : waited) {
        const ResultRows::Id id = rows.AddGuardRow(row, replaced);
        EXPECT_NE(id, 0u);
    }
    EXPECT_EQ(Paths(rows), (std::vector<std::wstring>{L"C:\\late1", L"C:\\seen"}))
        << "the newer detection of a file takes the place of the older";
}

// A scan drops the last scan's rows and keeps the guard's; it judges some guard rows' files again
// (by path, in any case of letters), whose rows then go; its count is its own.
TEST(ResultRows, GuardRowsOutliveAScanUntilItJudgesTheirFiles) {
    ResultRows rows;
    rows.BeginRun();
    AddOfRun(rows, L"C:\\old-scan");
    rows.EndRun();
    const ResultRows::Id unticked = AddGuard(rows, L"C:\\In\\unticked.exe");
    rows.Find(unticked)->ticked = false;
    AddGuard(rows, L"C:\\In\\Judged.exe");
    AddGuard(rows, L"C:\\Elsewhere\\x.exe");
    AddGuard(rows, L"C:\\In\\tiny.txt", true);

    rows.BeginRun();
    EXPECT_EQ(Paths(rows), (std::vector<std::wstring>{L"C:\\In\\unticked.exe", L"C:\\In\\Judged.exe",
                                                       L"C:\\Elsewhere\\x.exe", L"C:\\In\\tiny.txt"}));
    EXPECT_EQ(rows.RunCount(), 0);
    EXPECT_TRUE(rows.Judged(L"C:\\In\\clean.txt").empty());
    EXPECT_EQ(rows.Judged(L"c:\\in\\JUDGED.EXE").size(), 1u) << "judged again: it goes";
    AddOfRun(rows, L"c:\\in\\JUDGED.EXE");  // the scan's row takes its place
    EXPECT_TRUE(rows.Judged(L"c:\\in\\JUDGED.EXE").empty()) << "the scan's own row stays";
    // A detection of the guard during the scan: listed, not counted.
    AddGuard(rows, L"C:\\In\\during.exe");
    AddOfRun(rows, L"C:\\In\\second.exe", true);
    rows.EndRun();

    EXPECT_EQ(rows.RunCount(), 2);
    EXPECT_EQ(Paths(rows), (std::vector<std::wstring>{L"C:\\In\\unticked.exe", L"C:\\Elsewhere\\x.exe",
                                                       L"C:\\In\\tiny.txt", L"c:\\in\\JUDGED.EXE", L"C:\\In\\during.exe",
                                                       L"C:\\In\\second.exe"}));
    EXPECT_EQ(TickedPaths(rows),
              (std::vector<std::wstring>{L"C:\\Elsewhere\\x.exe", L"c:\\in\\JUDGED.EXE", L"C:\\In\\during.exe"}));

    rows.BeginRun();
    EXPECT_EQ(rows.RunCount(), 0) << "each scan counts its own";
    EXPECT_EQ(Paths(rows), (std::vector<std::wstring>{L"C:\\In\\unticked.exe", L"C:\\Elsewhere\\x.exe",
                                                       L"C:\\In\\tiny.txt", L"C:\\In\\during.exe"}));
}

TEST(ResultRows, PathsAreToldApartOnlyByMoreThanTheCaseOfTheirLetters) {
    EXPECT_TRUE(SamePathText(L"C:\\Data\\X.exe", L"c:\\data\\x.EXE"));
    EXPECT_FALSE(SamePathText(L"C:\\Data\\x.exe", L"C:\\Data\\x.ex"));
    EXPECT_FALSE(SamePathText(L"C:\\Data\\x.exe", L"C:\\Data\\y.exe"));
    EXPECT_TRUE(SamePathText(L"", L""));
}
