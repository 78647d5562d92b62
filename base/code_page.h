// Conversions between the system's ANSI code page and UTF-16. Windows build only
// (base/code_page_win32.cpp); the header itself is plain C++.
#pragma once

#include <string>

// The ANSI text as UTF-16; the empty text when it can't be converted.
std::wstring WidenAnsi(const std::string& text);
// The UTF-16 text in the ANSI code page: a character the code page lacks becomes "?", never a
// look-alike that the code page has. The empty text when it can't be converted.
std::string NarrowAnsi(const std::wstring& text);
