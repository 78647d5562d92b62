/*
 * Cuts text at its first NUL and ends a path with one backslash, each for narrow and wide strings
 * alike.
 */
#include "base/text.h"

std::string TrimAtNull(const std::string& text) { return text.substr(0, text.find('\0')); }

std::wstring TrimAtNull(const std::wstring& text) { return text.substr(0, text.find(L'\0')); }

std::string AddBackslash(const std::string& text) {
    // Empty text fails this test, so it becomes a lone backslash.
    if (!text.empty() && text.back() == '\\') return text;
    return text + '\\';
}

std::wstring AddBackslash(const std::wstring& text) {
    if (!text.empty() && text.back() == L'\\') return text;
    return text + L'\\';
}
