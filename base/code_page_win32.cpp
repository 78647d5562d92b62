#include "base/code_page.h"

#include <windows.h>

std::wstring WidenAnsi(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(std::size_t(length), L'\0');
    (void)::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), &wide[0], length);  // sized above
    return wide;
}

std::string NarrowAnsi(const std::wstring& text) {
    if (text.empty()) return std::string();
    // A character the code page lacks becomes "?", never a look-alike of the code page's: a name
    // with a Polish e-ogonek spelt with a plain "e" names another folder, which may exist. A code
    // page that takes neither the flag nor a default character (UTF-8) has every character anyway.
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    const char* unknown = "?";
    int length = ::WideCharToMultiByte(CP_ACP, flags, text.data(), int(text.size()), nullptr, 0, unknown, nullptr);
    if (length <= 0) {
        flags = 0;
        unknown = nullptr;
        length = ::WideCharToMultiByte(CP_ACP, flags, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    }
    if (length <= 0) return std::string();
    std::string narrow(std::size_t(length), '\0');
    (void)::WideCharToMultiByte(CP_ACP, flags, text.data(), int(text.size()), &narrow[0], length, unknown,
                                nullptr);  // sized above
    return narrow;
}
