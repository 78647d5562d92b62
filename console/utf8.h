// UTF-16 to UTF-8 for output that goes to a file or a pipe. Plain C++.
#pragma once

#include <string>

namespace console {

// The UTF-8 form of a UTF-16 text; a lone surrogate becomes U+FFFD.
std::string ToUtf8(const std::wstring& text);

}  // namespace console
