// The extended and ordinary forms of paths.
#include <gtest/gtest.h>

#include <string>

#include "base/long_path.h"

// Each case must convert both ways. ExtendedPath must also leave an already extended path
// unchanged.
TEST(LongPath, ExtendedAndBackAgain) {
    const struct {
        std::wstring path, extended;
    } cases[] = {
        {L"C:\\", L"\\\\?\\C:\\"},
        {L"C:\\Data\\x.exe", L"\\\\?\\C:\\Data\\x.exe"},
        {L"d:\\aux.exe", L"\\\\?\\d:\\aux.exe"},
        {L"C:\\evil.exe.", L"\\\\?\\C:\\evil.exe."},
        {L"C:\\space .exe ", L"\\\\?\\C:\\space .exe "},
        {L"\\\\server\\share\\x.exe", L"\\\\?\\UNC\\server\\share\\x.exe"},
        {L"C:\\\x0416\x0443\\\x65E5\x672C.exe", L"\\\\?\\C:\\\x0416\x0443\\\x65E5\x672C.exe"},
    };
    // A UNC path loses its two leading backslashes and gains the "\\?\UNC\" prefix. Trailing dots
    // and spaces, and reserved names such as aux, are kept as they are.
    for (const auto& c : cases) {
        EXPECT_EQ(ExtendedPath(c.path), c.extended);
        EXPECT_EQ(OrdinaryPath(c.extended), c.path);
        EXPECT_EQ(ExtendedPath(c.extended), c.extended) << "applied twice";
    }
}

TEST(LongPath, FormsWithoutAnExtendedOneStayAsTheyAre) {
    // Empty, relative, drive-relative and rooted-without-drive paths stay as they are, as do
    // device paths, other "\\?\" forms and a bare drive letter.
    for (const std::wstring path : {L"", L"x.exe", L"C:x.exe", L"\\x.exe", L"\\\\.\\PhysicalDrive0", L"\\\\?\\GLOBALROOT\\x",
                                    L"C", L"C:"}) {
        EXPECT_EQ(ExtendedPath(path), path);
        EXPECT_EQ(OrdinaryPath(path), path);
    }
    // Forward slashes become backslashes on the way to the extended form.
    EXPECT_EQ(ExtendedPath(L"C:/Data/x.exe"), L"\\\\?\\C:\\Data\\x.exe");
}

// Only "." and ".." parts are removed. Names such as "...", ".profile", "..x" and a trailing dot
// stay. ".." never climbs above the drive root, and for a UNC path it stops at the share.
TEST(LongPath, DotPartsAreResolvedAndNothingElse) {
    const struct {
        std::wstring path, extended;
    } cases[] = {
        {L"C:\\Data\\.", L"\\\\?\\C:\\Data"},
        {L"C:\\Data\\..", L"\\\\?\\C:\\"},
        {L"C:\\Data\\sub\\..\\x.exe", L"\\\\?\\C:\\Data\\x.exe"},
        {L"C:\\.\\Data\\.\\x.exe", L"\\\\?\\C:\\Data\\x.exe"},
        {L"C:\\..\\..\\x.exe", L"\\\\?\\C:\\x.exe"},  // never above the root
        {L"C:\\Data\\...", L"\\\\?\\C:\\Data\\..."},
        {L"C:\\Data\\.profile", L"\\\\?\\C:\\Data\\.profile"},
        {L"C:\\Data\\evil.exe.", L"\\\\?\\C:\\Data\\evil.exe."},
        {L"C:\\Data\\..x\\", L"\\\\?\\C:\\Data\\..x\\"},
        {L"\\\\server\\share\\..\\x.exe", L"\\\\?\\UNC\\server\\share\\x.exe"},
        {L"\\\\server\\share\\a\\.", L"\\\\?\\UNC\\server\\share\\a"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtendedPath(c.path), c.extended);
}

TEST(LongPath, DeepPathsKeepEveryCharacter) {
    // The path is built from 11-character parts until it reaches at least 33000 characters, past
    // the 32767 limit of an extended path. The prefix is still only added, with nothing cut, and
    // OrdinaryPath restores the path exactly.
    std::wstring deep = L"C:";
    while (deep.size() < 33000) deep += L"\\abcdefghij";
    EXPECT_EQ(ExtendedPath(deep), L"\\\\?\\" + deep);
    EXPECT_EQ(OrdinaryPath(ExtendedPath(deep)), deep);
}
