// Text and path helpers shared by every layer. Plain C++: no Windows headers.
#pragma once

#include <string>

// The characters before the first NUL; all of the text when it holds none.
std::string TrimAtNull(const std::string& text);
std::wstring TrimAtNull(const std::wstring& text);

// The text followed by "\", unless it already ends with one ("C:" gives "C:\", "C:\" stays).
std::string AddBackslash(const std::string& text);
std::wstring AddBackslash(const std::wstring& text);
