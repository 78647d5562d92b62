// The generated tree of the walk benchmarks (the floor they are measured against is bench/floor.h).
// The tree is kept in the prefix's temporary folder between runs.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/floor.h"
#include "engine/signature.h"

namespace bench {

constexpr int kTopFolders = 20, kSubFolders = 10, kFilesPerFolder = 100;  // 20 x 10 x 100 = 20,000
constexpr int kFiles = kTopFolders * kSubFolders * kFilesPerFolder;

inline std::wstring TreeRoot() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"ova-walk-bench";
}

// Files of 2000 bytes, every tenth one 24000, so that some reads cover all sampled positions.
inline void MakeTree(const std::wstring& root) {
    const std::wstring done = root + L"\\complete";
    if (::GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    std::printf("making the tree of %d files...\n", kFiles);
    ::CreateDirectoryW(root.c_str(), nullptr);
    std::vector<char> bytes(24000);
    bench::XorShift random;
    int n = 0;
    for (int t = 0; t < kTopFolders; ++t) {
        const std::wstring top = root + L"\\dir" + std::to_wstring(t);
        ::CreateDirectoryW(top.c_str(), nullptr);
        for (int s = 0; s < kSubFolders; ++s) {
            const std::wstring sub = top + L"\\sub" + std::to_wstring(s);
            ::CreateDirectoryW(sub.c_str(), nullptr);
            for (int f = 0; f < kFilesPerFolder; ++f, ++n) {
                for (char& b : bytes) b = char(random.Next());
                const std::wstring path = sub + L"\\file" + std::to_wstring(f) + L".bin";
                HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                DWORD written = 0;
                ::WriteFile(file, bytes.data(), n % 10 == 0 ? 24000 : 2000, &written, nullptr);
                ::CloseHandle(file);
            }
        }
    }
    ::CloseHandle(::CreateFileW(done.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

}  // namespace bench
