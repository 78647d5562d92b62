// What ovanantimal's command line asks of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/start_command.h"

using namespace shell;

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
    for (const auto& c : cases) {
        const StartCommand command = ParseStartCommand(c.line);
        EXPECT_EQ(command.action, c.action) << std::string(c.line.begin(), c.line.end());
        EXPECT_EQ(command.path, c.path) << std::string(c.line.begin(), c.line.end());
    }
}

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
