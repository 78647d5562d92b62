/*
 * Reads registry subtrees into maps keyed by lower-case path, lists the differences between two
 * such maps, and writes a saved map back. Walk is the only reader: DumpTree and DumpKeys open
 * their starting key with OpenPath and pass it to Walk, which recurses for the first and not for
 * the second. Differences works over the union of both dumps' key paths and value names, in the
 * maps' sorted order. Restore first deletes keys found only in the current dump, longest path
 * first. It then recreates the original keys and rewrites their values, and it acts only on keys
 * whose lower-case paths are in the scope.
 */
#include "tests/remedies/registry_dump.h"

#include <algorithm>
#include <cwctype>

// Applies towlower to each character, so results line up with the lower-case keys of the dump
// maps.
std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = wchar_t(std::towlower(c));
    return text;
}

// Keeps ASCII characters and turns every other character into '?', so L"\x0416a" becomes "?a"; the
// result is meant for test failure messages.
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? char(c) : '?';
    return out;
}

namespace {

// Splits "HKCU\a\b" into the root handle and "a\b".
HKEY Split(const std::wstring& path, std::wstring& subkey) {
    // Without a backslash the subkey stays empty, so a bare "HKLM" opens the root key itself.
    const std::size_t slash = path.find(L'\\');
    subkey = slash == std::wstring::npos ? std::wstring() : path.substr(slash + 1);
    return RootOfPath(path);
}

void Walk(HKEY key, const std::wstring& path, RegistryDump& dump, const std::vector<std::wstring>& skip,
          bool recurse = true) {
    // The entry is created before the key is queried, so a key whose query fails still shows up in
    // the dump, marked unreadable.
    DumpedKey& entry = dump[Lower(path)];
    entry.path = path;
    DWORD subkeys = 0, maxSubkey = 0, values = 0, maxName = 0, maxData = 0;
    if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr, &values, &maxName, &maxData,
                           nullptr, nullptr) != ERROR_SUCCESS) {
        entry.readable = false;
        return;
    }
    // A single name buffer serves both the value and the subkey loops, so it is sized for the
    // longer of the two maxima plus room for the terminator, which the reported lengths leave out:
    // maxName 10 and maxSubkey 14 give 16 characters.
    std::vector<wchar_t> name(std::max(maxName, maxSubkey) + 2);
    std::vector<BYTE> data(maxData + 2);
    for (DWORD i = 0;; ++i) {
        // The sizes are reset on every pass because each call overwrites them with the lengths it
        // actually returned.
        DWORD nameLength = DWORD(name.size()), type = 0, dataSize = DWORD(data.size());
        const LONG status = ::RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS) break;
        // Any other status, for instance a value that grew after the query, marks the key
        // unreadable and ends the value loop; the values already read are kept.
        if (status != ERROR_SUCCESS) {
            entry.readable = false;
            break;
        }
        DumpedValue value;
        value.name.assign(name.data(), nameLength);
        value.type = type;
        value.data.assign(data.begin(), data.begin() + dataSize);
        entry.values[Lower(value.name)] = value;
    }
    // Child names are collected first and opened only after the loop has finished with this key's
    // index.
    std::vector<std::wstring> children;
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = DWORD(name.size());
        const LONG status = ::RegEnumKeyExW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) {
            entry.readable = false;
            break;
        }
        children.emplace_back(name.data(), nameLength);
    }
    // DumpKeys passes false, so only this key's values and readability are recorded and no child
    // entries are made.
    if (!recurse) return;
    for (const std::wstring& child : children) {
        const std::wstring childPath = path + L"\\" + child;
        // The full child path is lowered before the lookup, so skip entries must be lower case and
        // begin with the same root name the walk started from, for example "hklm\\hardware".
        if (std::find(skip.begin(), skip.end(), Lower(childPath)) != skip.end()) continue;
        HKEY opened = nullptr;
        // REG_OPTION_OPEN_LINK opens a symbolic-link key itself rather than its target, so links
        // are recorded but never followed.
        if (::RegOpenKeyExW(key, child.c_str(), REG_OPTION_OPEN_LINK, KEY_READ, &opened) != ERROR_SUCCESS) {
            // A child that cannot be opened still gets an entry marked unreadable, so Differences
            // can report it.
            DumpedKey& unreadable = dump[Lower(childPath)];
            unreadable.path = childPath;
            unreadable.readable = false;
            continue;
        }
        Walk(opened, childPath, dump, skip);
        ::RegCloseKey(opened);
    }
}

// Returns nullptr on any failure, including a key that does not exist; every caller treats that as
// leaving the path out.
HKEY OpenPath(const std::wstring& path, REGSAM access) {
    std::wstring subkey;
    const HKEY root = Split(path, subkey);
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, subkey.c_str(), REG_OPTION_OPEN_LINK, access, &opened) != ERROR_SUCCESS) return nullptr;
    return opened;
}

}  // namespace

// Only the first component decides the root, compared without regard to case; every name other
// than hkcr and hklm, long forms included, maps to HKEY_CURRENT_USER.
HKEY RootOfPath(const std::wstring& path) {
    const std::wstring root = Lower(path.substr(0, path.find(L'\\')));
    if (root == L"hkcr") return HKEY_CLASSES_ROOT;
    if (root == L"hklm") return HKEY_LOCAL_MACHINE;
    return HKEY_CURRENT_USER;
}

// A missing start key adds nothing. The dump is never cleared, so several calls add to one map,
// and a path walked twice keeps its old values alongside the new ones.
void DumpTree(const std::wstring& path, RegistryDump& dump, const std::vector<std::wstring>& skip) {
    const HKEY key = OpenPath(path, KEY_READ);
    if (!key) return;
    Walk(key, path, dump, skip);
    ::RegCloseKey(key);
}

// An absent key gets no entry here, whereas an unopenable child inside Walk gets an unreadable
// one.
RegistryDump DumpKeys(const std::vector<std::wstring>& paths) {
    RegistryDump dump;
    for (const std::wstring& path : paths) {
        const HKEY key = OpenPath(path, KEY_READ);
        if (!key) continue;
        Walk(key, path, dump, {}, false);
        ::RegCloseKey(key);
    }
    return dump;
}

// Paths from both sides are merged into a sorted set, so the output follows lower-case path order.
// Values are compared through DumpedValue's operator==, which checks type and data only; a line
// reads like "changed value HKCU\\X [hidden]: type 1/4, 4/4 bytes".
std::vector<std::wstring> Differences(const RegistryDump& expected, const RegistryDump& actual) {
    std::vector<std::wstring> lines;
    std::set<std::wstring> paths;
    for (const auto& k : expected) paths.insert(k.first);
    for (const auto& k : actual) paths.insert(k.first);
    for (const std::wstring& path : paths) {
        const auto e = expected.find(path);
        const auto a = actual.find(path);
        if (e == expected.end()) {
            lines.push_back(L"unexpected key " + a->second.path);
            continue;
        }
        if (a == actual.end()) {
            lines.push_back(L"missing key " + e->second.path);
            continue;
        }
        // A change in readability is reported, and the values are still compared.
        if (e->second.readable != a->second.readable) lines.push_back(L"readability changed: " + e->second.path);
        std::set<std::wstring> names;
        for (const auto& v : e->second.values) names.insert(v.first);
        for (const auto& v : a->second.values) names.insert(v.first);
        for (const std::wstring& name : names) {
            const auto ev = e->second.values.find(name);
            const auto av = a->second.values.find(name);
            const std::wstring where = e->second.path + L" [" + name + L"]";
            if (ev == e->second.values.end()) {
                lines.push_back(L"unexpected value " + where);
            } else if (av == a->second.values.end()) {
                lines.push_back(L"missing value " + where);
            } else if (!(ev->second == av->second)) {
                lines.push_back(L"changed value " + where + L": type " + std::to_wstring(ev->second.type) + L"/" +
                                std::to_wstring(av->second.type) + L", " + std::to_wstring(ev->second.data.size()) +
                                L"/" + std::to_wstring(av->second.data.size()) + L" bytes");
            }
        }
    }
    return lines;
}

std::vector<std::wstring> Restore(const RegistryDump& original, const RegistryDump& current,
                                  const std::set<std::wstring>& scope) {
    std::vector<std::wstring> touched;
    // Keys that appeared: remove them, deepest first.
    std::vector<std::wstring> added;
    for (const auto& k : current) {
        if (scope.count(k.first) && !original.count(k.first)) added.push_back(k.second.path);
    }
    // Sorting longer paths first puts every child ahead of its parent; RegDeleteKeyW cannot remove
    // a key that still has subkeys, so this order lets the parents go too.
    std::sort(added.begin(), added.end(), [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
    for (const std::wstring& path : added) {
        const std::size_t slash = path.rfind(L'\\');
        const HKEY parent = OpenPath(path.substr(0, slash), KEY_ALL_ACCESS);
        if (!parent) continue;
        (void)::RegDeleteKeyW(parent, path.substr(slash + 1).c_str());
        ::RegCloseKey(parent);
        // A key is listed once its parent has opened, whatever RegDeleteKeyW returned.
        touched.push_back(path);
    }
    // Keys that vanished or whose values differ: put the values back.
    for (const auto& k : original) {
        if (!scope.count(k.first)) continue;
        const auto now = current.find(k.first);
        // Putting each side into a one-key dump lets Differences compare this key's readability
        // and values; a key that already agrees is skipped and is not listed as touched.
        if (now != current.end() && Differences(RegistryDump{k}, RegistryDump{*now}).empty()) continue;
        std::wstring subkey;
        const HKEY root = Split(k.second.path, subkey);
        HKEY key = nullptr;
        // RegCreateKeyExW opens the key if it exists, and otherwise creates it along with any
        // missing parents.
        if (::RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            continue;
        // Every original value is written back, including those that had not changed.
        for (const auto& v : k.second.values) {
            const DumpedValue& value = v.second;
            (void)::RegSetValueExW(key, value.name.c_str(), 0, value.type, value.data.data(), DWORD(value.data.size()));
        }
        // Values found only in the current key are deleted under their current spelling; a key
        // that had vanished has nothing to delete.
        if (now != current.end()) {
            for (const auto& v : now->second.values) {
                if (!k.second.values.count(v.first)) (void)::RegDeleteValueW(key, v.second.name.c_str());
            }
        }
        ::RegCloseKey(key);
        touched.push_back(k.second.path);
    }
    return touched;
}
