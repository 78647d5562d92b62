#include "base/long_path.h"

#include <algorithm>
#include <vector>

namespace {

constexpr wchar_t kExtended[] = L"\\\\?\\";
constexpr wchar_t kExtendedUnc[] = L"\\\\?\\UNC\\";
constexpr wchar_t kDevice[] = L"\\\\.\\";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::char_traits<wchar_t>::length(prefix), prefix) == 0;
}

bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// The path with its "." and ".." parts resolved, as the system does for an ordinary path and never
// for an extended one; `root` characters ("C:\", "\\server\share\") are kept as they are. Every
// other part stays as it is, trailing dots and spaces included: no file can be named "." or "..".
std::wstring Resolved(const std::wstring& path, std::size_t root) {
    std::wstring out = path.substr(0, root);
    std::vector<std::size_t> parts;  // where each part kept in `out` begins
    std::size_t at = root;
    while (at < path.size()) {
        std::size_t end = path.find(L'\\', at);
        const bool last = end == std::wstring::npos;
        if (last) end = path.size();
        const std::wstring part = path.substr(at, end - at);
        if (part == L"." || part == L"..") {
            if (part == L".." && !parts.empty()) {
                out.resize(parts.back());
                parts.pop_back();
            }
            // A folder named by its last part: no separator after it.
            if (last && out.size() > root && out.back() == L'\\') out.pop_back();
        } else {
            parts.push_back(out.size());
            out += part;
            if (!last) out += L'\\';
        }
        at = end + 1;
    }
    return out;
}

bool HasDotPart(const std::wstring& path) {
    for (std::size_t at = path.find(L"\\."); at != std::wstring::npos; at = path.find(L"\\.", at + 1)) {
        const std::size_t next = at + 2;
        if (next == path.size() || path[next] == L'\\') return true;
        if (path[next] == L'.' && (next + 1 == path.size() || path[next + 1] == L'\\')) return true;
    }
    return false;
}

}  // namespace

std::wstring ExtendedPath(const std::wstring& path) {
    if (StartsWith(path, kExtended) || StartsWith(path, kDevice)) return path;
    std::wstring p = path;
    std::replace(p.begin(), p.end(), L'/', L'\\');
    if (p.size() >= 3 && IsLetter(p[0]) && p[1] == L':' && p[2] == L'\\')
        return kExtended + (HasDotPart(p) ? Resolved(p, 3) : p);
    if (p.size() > 2 && p[0] == L'\\' && p[1] == L'\\' && p[2] != L'\\') {
        // The root of a network path is "\\server\share\".
        const std::size_t server = p.find(L'\\', 2);
        const std::size_t share = server == std::wstring::npos ? server : p.find(L'\\', server + 1);
        const std::size_t root = share == std::wstring::npos ? p.size() : share + 1;
        return kExtendedUnc + (HasDotPart(p) ? Resolved(p, root) : p).substr(2);
    }
    return path;  // relative ("x.exe", "C:x.exe", "\x.exe"): left to the system
}

std::wstring OrdinaryPath(const std::wstring& path) {
    if (StartsWith(path, kExtendedUnc)) return L"\\\\" + path.substr(8);
    if (StartsWith(path, kExtended) && path.size() >= 7 && IsLetter(path[4]) && path[5] == L':' && path[6] == L'\\')
        return path.substr(4);
    return path;
}
