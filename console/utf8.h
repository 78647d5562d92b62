// UTF-16 to UTF-8 for output that goes to a file or a pipe. Plain C++.
#pragma once

#include <string>

namespace console {

// The UTF-8 form of a UTF-16 text; a lone surrogate becomes U+FFFD.
std::string ToUtf8(const std::wstring& text);

// A number in decimal, as UTF-16. (The wide formatting of the C runtime, which std::to_wstring
// uses, is not among the functions of the oldest Windows.)
std::wstring Decimal(long long number);

}  // namespace console
