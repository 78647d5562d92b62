// The report on disk: replacing a file as a whole or not at all, and the locale's date and time.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "report/report_file.h"
#include "tests/report/window_driving.h"
#include "tests/support/temp_dir.h"

namespace {

std::string AllBytes() {
    std::string text;
    for (int i = 1; i < 256; ++i) text += char(i);
    return text + '\0' + "after a NUL\r\n";
}

}  // namespace

TEST(WriteTextFile, WritesTheTextAsItStands) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string old;  // nothing when empty: no file before
        std::string text;
    } const cases[] = {
        {"new.log", "", "HALVEX - Report File Date: x\r\n\r\n    The scan has been done completely."},
        {"shorter.log", std::string(5000, 'o'), "short"},  // nothing of the longer old file stays
        {"longer.log", "old", std::string(3 << 20, 'n')},  // several megabytes
        {"empty.log", "old content", ""},
        {"bytes.log", "", AllBytes()},  // ANSI bytes, no conversion, no end added
    };
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        if (!c.old.empty()) dir.Write(c.name, c.old);
        EXPECT_TRUE(report::WriteTextFile(path, c.text)) << c.name;
        EXPECT_EQ(ReadText(path), c.text) << c.name;
    }
    std::vector<std::string> names = Names(dir.path());
    EXPECT_EQ(names.size(), std::size(cases)) << "no temporary file is left behind";
}

// A write that can't be done leaves the previous file whole and nothing else behind.
TEST(WriteTextFile, FailureLeavesThePreviousFileWhole) {
    TempDir dir;
    const std::string old = "previous report\r\n";

    const std::string readOnly = dir.Write("readonly.log", old);
    ASSERT_TRUE(::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(report::WriteTextFile(readOnly, "new"));
    EXPECT_EQ(ReadText(readOnly), old);
    ::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);

    const std::string folder = dir / "folder.log";
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_FALSE(report::WriteTextFile(folder, "new"));
    EXPECT_TRUE(::GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);

    const std::string missing = dir / "no such folder\\x.log";
    EXPECT_FALSE(report::WriteTextFile(missing, "new"));
    EXPECT_FALSE(Exists(missing));

    std::vector<std::string> names = Names(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.log", "readonly.log"})) << "no temporary file is left behind";
    EXPECT_TRUE(Names(folder).empty());
}

TEST(WriteTextFile, AFileHeldOpenByAnotherKeepsItsContent) {
    TempDir dir;
    const std::string path = dir.Write("HVX.LOG", "in use");
    HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(report::WriteTextFile(path, "new"));
    ::CloseHandle(held);
    EXPECT_EQ(ReadText(path), "in use");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"HVX.LOG"}));
}

TEST(ReportFile, LogLiesBesideTheProgram) {
    char exe[MAX_PATH] = "";
    ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string expected = exe;
    expected = expected.substr(0, expected.find_last_of('\\')) + "\\HVX.LOG";
    EXPECT_EQ(report::ReportLogPath(), expected);
}

// The date and the time follow the user's formats: the long date carries the year, the time the
// hours, minutes and seconds separated as the locale separates them.
TEST(ReportFile, DateAndTimeInTheUsersFormats) {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    const std::string date = report::ReportDate();
    EXPECT_NE(date.find(std::to_string(now.wYear)), std::string::npos) << date;
    char shortDate[64] = "";
    ::GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, shortDate, sizeof shortDate);
    EXPECT_GT(date.size(), std::string(shortDate).size()) << "the long form, not " << shortDate;

    char separator[8] = "";
    ASSERT_GT(::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, separator, sizeof separator), 1);
    const std::string time = report::ReportTime();
    std::size_t fields = 1;
    for (std::size_t at = time.find(separator); at != std::string::npos; at = time.find(separator, at + 1)) ++fields;
    EXPECT_EQ(fields, 3u) << time;
}
