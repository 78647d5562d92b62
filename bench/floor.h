// The floor every walk is measured against: one enumeration of the tree, and each file opened, its
// first 23000 bytes read (the span the signature samples), closed. Every folder but "." and ".."
// is entered, as the walk enters them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "engine/signature.h"

namespace bench {

// The files listed below `folder`; with `readFiles` false the enumeration alone.
inline int Floor(const std::wstring& folder, bool readFiles = true) {
    int files = 0;
    std::vector<std::wstring> subfolders;
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return 0;
    static char buffer[kSampleSpan];
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..") subfolders.push_back(name);
            continue;
        }
        ++files;
        if (!readFiles) continue;
        HANDLE file = ::CreateFileW((folder + L"\\" + entry.cFileName).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        DWORD got = 0;
        (void)::ReadFile(file, buffer, sizeof buffer, &got, nullptr);  // the floor reads; what it got is of no use
        ::CloseHandle(file);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    for (const std::wstring& sub : subfolders) files += Floor(folder + L"\\" + sub, readFiles);
    return files;
}

}  // namespace bench
