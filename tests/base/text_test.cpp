// The text and path helpers of the base layer.
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

using namespace std::string_literals;

TEST(TrimAtNull, CutsAtTheFirstNul) {
    const struct {
        std::string text, expected;
    } cases[] = {
        {"", ""},
        {"C:\\A.exe", "C:\\A.exe"},
        {"C:\\A.exe\0"s, "C:\\A.exe"},
        {"C:\\A.exe\0rest\0more"s, "C:\\A.exe"},
        {"\0C:\\A.exe"s, ""},
        {std::string(260, '\0'), ""},
        {"a\0"s + std::string(258, 'x'), "a"},
        {"\xE9t\xE9.exe", "\xE9t\xE9.exe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimAtNull(c.text), c.expected) << c.text.size();
        // The same for UTF-16 names (the bytes widened one by one).
        const std::wstring wide(c.text.begin(), c.text.end());
        EXPECT_EQ(TrimAtNull(wide), std::wstring(c.expected.begin(), c.expected.end())) << c.text.size();
    }
}

TEST(AddBackslash, OneBackslashAtTheEnd) {
    const struct {
        std::string text, expected;
    } cases[] = {
        {"C:", "C:\\"},
        {"C:\\", "C:\\"},
        {"C:\\Windows", "C:\\Windows\\"},
        {"C:\\Windows\\", "C:\\Windows\\"},
        {"\\\\server\\share", "\\\\server\\share\\"},
        {"", "\\"},
        {"\\", "\\"},
        {"C:\\Docs/", "C:\\Docs/\\"},  // only a backslash counts
        {"C:\\Docs\\\\", "C:\\Docs\\\\"},  // an existing double is left as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddBackslash(c.text), c.expected) << c.text;
        // The same for UTF-16 paths.
        EXPECT_EQ(AddBackslash(std::wstring(c.text.begin(), c.text.end())),
                  std::wstring(c.expected.begin(), c.expected.end()))
            << c.text;
    }
}
