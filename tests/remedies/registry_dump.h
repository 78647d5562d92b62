// Test helper: a text-comparable export of parts of the registry, and putting an export back.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

struct DumpedValue {
    std::wstring name;  // as the registry spells it
    DWORD type = 0;
    std::vector<BYTE> data;
    bool operator==(const DumpedValue& o) const { return type == o.type && data == o.data; }
};

struct DumpedKey {
    std::wstring path;       // "HKCU\Software\...", as the registry spells it
    bool readable = true;    // a few special keys of Wine refuse enumeration
    std::map<std::wstring, DumpedValue> values;  // by lower-case name
};

// Keys by lower-case path; the registry ignores letter case in names.
using RegistryDump = std::map<std::wstring, DumpedKey>;

std::wstring Lower(std::wstring text);

// Root key of a path's first component ("HKCU", "HKLM", "HKCR").
HKEY RootOfPath(const std::wstring& path);

// Adds the tree below `path` (a root, or a root and a key) to the dump. Subtrees whose lower-case
// paths are in `skip` are left out, and symbolic links are recorded, not followed.
void DumpTree(const std::wstring& path, RegistryDump& dump, const std::vector<std::wstring>& skip = {});

// Dumps just these keys, without their subkeys (absent keys are left out).
RegistryDump DumpKeys(const std::vector<std::wstring>& paths);

// One line per difference between two dumps; empty when they agree.
std::vector<std::wstring> Differences(const RegistryDump& expected, const RegistryDump& actual);

// Makes the keys in `scope` (lower-case paths) agree with `original` wherever they differ from
// `current` (a dump of the same parts taken now): values written back or deleted, keys created
// or removed. Keys outside the scope are never touched. Returns the paths of the keys it touched.
std::vector<std::wstring> Restore(const RegistryDump& original, const RegistryDump& current,
                                  const std::set<std::wstring>& scope);

std::string Narrow(const std::wstring& text);
