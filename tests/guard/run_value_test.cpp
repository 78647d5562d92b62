// The guard's value under the Run key: written, read, and removed by "/unregister" only when it
// starts this program. The test prefix's registry is its own.
#include <gtest/gtest.h>

#include <string>

#include "guard/run_value_win32.h"

TEST(RunValue, WrittenReadAndRemovedOnlyWhenItIsThisProgramsOwn) {
    std::wstring error;
    const std::wstring program = guard::ProgramFilePath();
    ASSERT_FALSE(program.empty());
    const std::wstring line = guard::GuardCommandLine(program, guard::GuardChoices{false, {L"D:\\In"}}, L"C:\\Down");
    ASSERT_TRUE(guard::WriteRunValue(line, error));
    std::wstring read;
    ASSERT_TRUE(guard::ReadRunValue(read));
    EXPECT_EQ(read, line);

    // Another copy's value stays.
    ASSERT_TRUE(guard::WriteRunValue(L"\"D:\\Elsewhere\\ovanantimal.exe\" /guard", error));
    bool removed = true;
    EXPECT_TRUE(guard::RemoveRunValueOf(program, removed, error));
    EXPECT_FALSE(removed);
    EXPECT_TRUE(guard::ReadRunValue(read));

    ASSERT_TRUE(guard::WriteRunValue(line, error));
    EXPECT_TRUE(guard::RemoveRunValueOf(program, removed, error));
    EXPECT_TRUE(removed);
    EXPECT_FALSE(guard::ReadRunValue(read));
    // Nothing to remove is no failure.
    EXPECT_TRUE(guard::RemoveRunValueOf(program, removed, error));
    EXPECT_FALSE(removed);
    EXPECT_TRUE(guard::RemoveRunValue(error));
}

TEST(RunValue, TheDownloadsFolderIsInTheUsersProfile) {
    const std::wstring folder = guard::DownloadsFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.find(L"Downloads"), std::wstring::npos);
}
