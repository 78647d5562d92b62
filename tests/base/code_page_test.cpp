// Texts narrowed to the ANSI code page for reports and windows: what the code page has stays,
// what it lacks is a "?", never a look-alike (the system's best fit) that names something else.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/code_page.h"

TEST(NarrowAnsi, ACharacterTheCodePageLacksIsAQuestionMark) {
    if (::GetACP() != 1252) GTEST_SKIP() << "the cases are those of code page 1252";
    struct Case {
        const wchar_t* wide;
        const char* narrow;
    };
    const Case cases[] = {
        {L"", ""},
        {L"C:\\Photos\\Zdj\u0119cia", "C:\\Photos\\Zdj?cia"},  // best fit: "Zdjecia"
        {L"\u0141\u00F3d\u017A", "?\xF3" "d?"},                  // best fit: "L", "z"
        {L"\u221E.txt", "?.txt"},                                // best fit: "8"
        {L"\uFF21\uFF22", "??"},                                 // full-width letters; best fit: "AB"
        {L"\u00C4rger \u2013 \u20AC", "\xC4rger \x96 \x80"},     // all in the code page
    };
    for (const Case& c : cases) EXPECT_EQ(NarrowAnsi(c.wide), c.narrow) << c.narrow;
}
