/*
 * Converts wide strings to UTF-8, joining UTF-16 surrogate pairs into one code point, and formats
 * numbers as wide decimal text. ToUtf8 finds the code point each unit or pair stands for and hands
 * it to Append, which writes its bytes.
 */
#include "console/utf8.h"

namespace console {

namespace {

// The byte count follows the range: one byte below 0x80, two below 0x800, three below 0x10000,
// else four. For example, U+00E9 gives 0xC3 0xA9.
void Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string ToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // wchar_t is 16 bits on Windows, 32 on Linux: a code unit above 0xFFFF is a whole character.
        const char32_t unit = char32_t(text[i]) & (sizeof(wchar_t) == 2 ? 0xFFFFu : 0xFFFFFFFFu);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
            const char32_t low = char32_t(text[i + 1]) & 0xFFFFu;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example, 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
                // and the low unit is consumed.
                Append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // An unpaired surrogate, or a 32-bit unit past the last code point, is written as U+FFFD.
        if ((unit >= 0xD800 && unit <= 0xDFFF) || unit > 0x10FFFF) Append(out, 0xFFFD);
        else Append(out, unit);
    }
    return out;
}

std::wstring Decimal(long long number) {
    const std::string text = std::to_string(number);
    // Each ASCII digit or sign widens to one wchar_t of the same value.
    return std::wstring(text.begin(), text.end());
}

}  // namespace console
