// What ovanantimal's command line asks of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/start_command.h"

using namespace shell;

// Each case pairs a whole command line with the action and single path it must yield. Matching of
// switches ignores case and quotes, a bare "D:" becomes the drive root "D:\" rather than that
// drive's current folder, and "/registered" matches no switch, so it is kept as a path.
TEST(ParseStartCommand, StartScanOrContextMenu) {
    const struct {
        std::wstring line;
        StartAction action;
        std::wstring path;
    } cases[] = {
        {L"ovanantimal.exe", StartAction::Start, L""},
        {L"\"C:\\Program Files\\Ovan\\ovanantimal.exe\"  ", StartAction::Start, L""},
        {L"\"C:\\Ovan\\ovanantimal.exe\" \"D:\\My Data\"", StartAction::ScanPath, L"D:\\My Data"},
        {L"\"C:\\Ovan\\ovanantimal.exe\" \"D:\\\"", StartAction::ScanPath, L"D:\\"},  // a drive from Explorer's "%1"
        {L"ovanantimal.exe D:", StartAction::ScanPath, L"D:\\"},                      // the drive, not its current folder
        {L"ovanantimal.exe D:\\Data\\Sub", StartAction::ScanPath, L"D:\\Data\\Sub"},
        {L"ovanantimal.exe \"\\\\server\\share\\\u65E5\u672C\"", StartAction::ScanPath, L"\\\\server\\share\\\u65E5\u672C"},
        {L"ovanantimal.exe /register", StartAction::Register, L""},
        {L"ovanantimal.exe /REGISTER", StartAction::Register, L""},
        {L"ovanantimal.exe \"/Unregister\"", StartAction::Unregister, L""},
        {L"ovanantimal.exe /registered", StartAction::ScanPath, L"/registered"},  // nothing like it: a path that isn't there
    };
    // The wide line is narrowed one character at a time only to label a failing case in the
    // message, so characters outside ASCII come out garbled there and nowhere else.
    for (const auto& c : cases) {
        const StartCommand command = ParseStartCommand(c.line);
        EXPECT_EQ(command.action, c.action) << std::string(c.line.begin(), c.line.end());
        EXPECT_EQ(command.path, c.path) << std::string(c.line.begin(), c.line.end());
    }
}

// "Send To" hands several items over, each quoted when it holds a space; each is scanned, in order.
TEST(ParseStartCommand, SeveralPathsInOrder) {
    // One line mixes a quoted executable, a bare path, a quoted path with a space, a bare drive, a
    // quoted drive root and a relative file. The backslash before the closing quote in "F:\" does
    // not escape the quote, so "F:\" ends there and "x\y.exe" is the next item.
    const StartCommand command =
        ParseStartCommand(L"\"C:\\Ovan\\ovanantimal.exe\" C:\\a \"D:\\My Data\" E: \"F:\\\" x\\y.exe");
    EXPECT_EQ(command.action, StartAction::ScanPath);
    EXPECT_EQ(command.paths, (std::vector<std::wstring>{L"C:\\a", L"D:\\My Data", L"E:\\", L"F:\\", L"x\\y.exe"}));
    // `path` holds the first of `paths`, so single-path callers still see the first item.
    EXPECT_EQ(command.path, L"C:\\a");

    // Typed by hand without quotes: one path as a whole where its pieces are no paths.
    const auto exists = [](const std::wstring& path) { return path == L"C:\\My Folder"; };
    EXPECT_EQ(ParseStartCommand(L"ovanantimal.exe C:\\My Folder", exists).paths,
              std::vector<std::wstring>{L"C:\\My Folder"});
    // When each piece exists on its own, the pieces stay separate items.
    const auto both = [](const std::wstring& path) { return path == L"C:\\a" || path == L"C:\\b"; };
    EXPECT_EQ(ParseStartCommand(L"ovanantimal.exe C:\\a C:\\b", both).paths,
              (std::vector<std::wstring>{L"C:\\a", L"C:\\b"}));

    // "--quiet" after a register switch sets `quiet` and is matched without regard to case
    // ("--Quiet"); without it, `quiet` stays false.
    EXPECT_TRUE(ParseStartCommand(L"ovanantimal.exe /register --quiet").quiet);
    EXPECT_EQ(ParseStartCommand(L"ovanantimal.exe /UNREGISTER --Quiet").action, StartAction::Unregister);
    EXPECT_FALSE(ParseStartCommand(L"ovanantimal.exe /register").quiet);
}

// A relative path is joined to the sender's folder and its "." and ".." parts are folded.
// "..\..\..\x" from C:\Work stops at the root and gives C:\x, and "\Data" takes the folder's
// drive. "c:sub" names the folder's own drive regardless of case and so stays relative to it,
// while "D:sub" goes under D:\. Slashes become backslashes, a path starting "\\?\" is left exactly
// as given, ".." included, and "\x" under a share goes to that share's root.
TEST(ResolvePath, AgainstTheSendersFolder) {
    const struct {
        const wchar_t* folder;
        const wchar_t* path;
        const wchar_t* resolved;
    } cases[] = {
        {L"C:\\Work", L"x.exe", L"C:\\Work\\x.exe"},
        {L"C:\\Work\\", L"sub\\..\\x.exe", L"C:\\Work\\x.exe"},
        {L"C:\\Work", L"..\\..\\..\\x", L"C:\\x"},
        {L"C:\\Work", L".", L"C:\\Work"},
        {L"C:\\Work", L"\\Data", L"C:\\Data"},
        {L"C:\\Work", L"c:sub", L"C:\\Work\\sub"},
        {L"C:\\Work", L"D:sub", L"D:\\sub"},
        {L"C:\\Work", L"d:\\Data\\.\\Sub\\", L"d:\\Data\\Sub\\"},  // as given, but for the "." part
        {L"C:\\Work", L"C:\\Data\\Sub\\", L"C:\\Data\\Sub\\"},
        {L"C:\\Work", L"D:\\", L"D:\\"},
        {L"C:\\Work", L"D:/a/b", L"D:\\a\\b"},
        {L"\\\\srv\\share\\dir", L"x", L"\\\\srv\\share\\dir\\x"},
        {L"\\\\srv\\share\\dir", L"\\x", L"\\\\srv\\share\\x"},
        {L"C:\\Work", L"\\\\srv\\share\\a\\..\\b", L"\\\\srv\\share\\b"},
        {L"C:\\Work", L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\a\\..\\b"},
        {L"C:\\Work", L"Zdj\u0119cia", L"C:\\Work\\Zdj\u0119cia"},
    };
    for (const auto& c : cases) {
        const std::wstring resolved = ResolvePath(c.folder, c.path);
        EXPECT_EQ(resolved, c.resolved) << std::string(resolved.begin(), resolved.end());
    }
}

// PathsBlock packs the folder and the paths into one wide string and ReadPathsBlock unpacks it.
// The refused blocks are built with explicit lengths, because the constructor that takes only a
// pointer would stop at the first embedded NUL.
TEST(PathsBlock, RoundTripAndRefusals) {
    const std::vector<std::wstring> paths = {L"a", L"D:\\Zdj\u0119cia", L"..\\b"};
    std::wstring folder;
    std::vector<std::wstring> back;
    // ASSERT ends the test here if reading fails, before `folder` and `back` are compared.
    ASSERT_TRUE(ReadPathsBlock(PathsBlock(L"C:\\Work", paths), folder, back));
    EXPECT_EQ(folder, L"C:\\Work");
    EXPECT_EQ(back, paths);
    for (const std::wstring& bad : {std::wstring(), std::wstring(L"C:\\Work"), std::wstring(L"C:\\Work\0", 8),
                                    std::wstring(L"C:\\Work\0a", 9), std::wstring(L"C:\\Work\0\0", 9)})
        EXPECT_FALSE(ReadPathsBlock(bad, folder, back));
}

// As the first argument, "/guard" (any case, quoted or not) selects Guard, and every later
// argument is passed on in `guardArguments` with its quotes removed but otherwise unparsed:
// "/nodrives" stays a switch and "E:\" stays as given.
TEST(ParseStartCommand, GuardTakesTheArgumentsAfterIt) {
    const struct {
        std::wstring line;
        std::vector<std::wstring> arguments;
    } cases[] = {
        {L"\"C:\\Ovan\\ovanantimal.exe\" /guard", {}},
        {L"ovanantimal.exe /GUARD /nodrives", {L"/nodrives"}},
        {L"ovanantimal.exe \"/guard\" \"D:\\My In\" E:\\", {L"D:\\My In", L"E:\\"}},
    };
    for (const auto& c : cases) {
        const StartCommand command = ParseStartCommand(c.line);
        EXPECT_EQ(command.action, StartAction::Guard) << std::string(c.line.begin(), c.line.end());
        EXPECT_EQ(command.guardArguments, c.arguments) << std::string(c.line.begin(), c.line.end());
    }
    // Not the first argument: a path as before.
    EXPECT_EQ(ParseStartCommand(L"ovanantimal.exe \"D:\\x\" /guard").action, StartAction::ScanPath);
    EXPECT_EQ(ParseStartCommand(L"ovanantimal.exe /guarded").action, StartAction::ScanPath);
}
