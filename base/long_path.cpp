#include "base/long_path.h"

#include <algorithm>

namespace {

constexpr wchar_t kExtended[] = L"\\\\?\\";
constexpr wchar_t kExtendedUnc[] = L"\\\\?\\UNC\\";
constexpr wchar_t kDevice[] = L"\\\\.\\";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::char_traits<wchar_t>::length(prefix), prefix) == 0;
}

bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

std::wstring ExtendedPath(const std::wstring& path) {
    if (StartsWith(path, kExtended) || StartsWith(path, kDevice)) return path;
    std::wstring p = path;
    std::replace(p.begin(), p.end(), L'/', L'\\');
    if (p.size() >= 3 && IsLetter(p[0]) && p[1] == L':' && p[2] == L'\\') return kExtended + p;
    if (p.size() > 2 && p[0] == L'\\' && p[1] == L'\\' && p[2] != L'\\') return kExtendedUnc + p.substr(2);
    return path;  // relative ("x.exe", "C:x.exe", "\x.exe"): left to the system
}

std::wstring OrdinaryPath(const std::wstring& path) {
    if (StartsWith(path, kExtendedUnc)) return L"\\\\" + path.substr(8);
    if (StartsWith(path, kExtended) && path.size() >= 7 && IsLetter(path[4]) && path[5] == L':' && path[6] == L'\\')
        return path.substr(4);
    return path;
}
