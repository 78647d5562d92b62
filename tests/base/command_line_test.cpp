// Splitting a command line as Windows programs do, and the single path Explorer hands over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/command_line.h"

TEST(SplitCommandLine, FollowsTheRuntimeRules) {
    const struct {
        std::wstring line;
        std::vector<std::wstring> arguments;
    } cases[] = {
        {L"", {}},
        {L"ovanscan.exe", {L"ovanscan.exe"}},
        {L"  ovanscan.exe  ", {L"", L"ovanscan.exe"}},  // a leading space ends an empty name at once
        {L"\"C:\\Program Files\\ovanscan.exe\" a", {L"C:\\Program Files\\ovanscan.exe", L"a"}},
        {L"p a  b\t c", {L"p", L"a", L"b", L"c"}},
        {L"p \"C:\\My Files\\x.exe\"", {L"p", L"C:\\My Files\\x.exe"}},
        {L"p --log=\"C:\\a b.log\" x", {L"p", L"--log=C:\\a b.log", L"x"}},
        {L"p C:\\dir\\", {L"p", L"C:\\dir\\"}},                  // backslashes alone are literal
        {L"p \"a\\\\\" b", {L"p", L"a\\", L"b"}},                 // 2n backslashes + quote: n, the quote acts
        {L"p a\\\"b", {L"p", L"a\"b"}},                           // 2n+1: n and a literal quote
        {L"p \"D:\\\"", {L"p", L"D:\""}},                         // the classic trap: "D:\" is D:"
        {L"p \"\"", {L"p", L""}},                                 // an empty argument
        {L"p \"a \"\"quoted\"\" word\"", {L"p", L"a \"quoted\" word"}},
        {L"p a\"b c\"d", {L"p", L"ab cd"}},
        {L"C:\\tools\\ovanscan.exe \u65E5\u672C", {L"C:\\tools\\ovanscan.exe", L"\u65E5\u672C"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << std::string(c.line.begin(), c.line.end());
}

TEST(SinglePathArgument, TakesTheRestOfTheLineAsOnePath) {
    const struct {
        std::wstring line, path;
    } cases[] = {
        {L"ovanantimal.exe", L""},
        {L"\"C:\\Ovan\\ovanantimal.exe\"", L""},
        {L"\"C:\\Ovan\\ovanantimal.exe\" \"D:\\\"", L"D:\\"},  // a drive from Explorer keeps its backslash
        {L"\"C:\\Ovan\\ovanantimal.exe\" \"D:\\My Data\"", L"D:\\My Data"},
        {L"ovanantimal.exe D:\\My Data  ", L"D:\\My Data"},      // unquoted: the whole rest
        {L"ovanantimal.exe \"D:\\unclosed", L"D:\\unclosed"},
        {L"ovanantimal.exe /register", L"/register"},
        {L"ovanantimal.exe \"\\\\server\\share\\\u65E5\"", L"\\\\server\\share\\\u65E5"},
    };
    for (const auto& c : cases) EXPECT_EQ(SinglePathArgument(c.line), c.path) << std::string(c.line.begin(), c.line.end());
}
