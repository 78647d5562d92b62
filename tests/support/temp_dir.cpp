/*
 * Makes a scratch folder per object and moves whole files in and out of it. The constructor builds
 * the name from the temp folder, the process id and a counter shared by every TempDir of the
 * process, removes any tree already at that path, then creates the folder; the destructor removes
 * the tree again. The text overload of Write copies the characters into the byte one, and ReadAll
 * keeps only the bytes a read actually delivered, giving an empty vector when the file can't be
 * opened.
 */
#include "tests/support/temp_dir.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace {

void RemoveTree(const std::string& dir) {
    WIN32_FIND_DATAA entry;
    HANDLE find = ::FindFirstFileA((dir + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            // Skipping the self and parent entries keeps the recursion from climbing out of the
            // folder.
            if (name == "." || name == "..") continue;
            const std::string full = dir + "\\" + name;
            ::SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            // Attributes were reset to normal just above so read-only entries can go; a folder is
            // emptied first because RemoveDirectoryA only removes empty ones.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                ::DeleteFileA(full.c_str());
            }
        } while (::FindNextFileA(find, &entry));
        ::FindClose(find);
    }
    ::RemoveDirectoryA(dir.c_str());
}

}  // namespace

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    char base[MAX_PATH];
    ::GetTempPathA(MAX_PATH, base);
    char name[MAX_PATH];
    // GetTempPathA's result ends in a backslash; with process 1234 the third object gets
    // <temp>ova-test-1234-2, the counter starting at 0.
    std::snprintf(name, sizeof name, "%sova-test-%lu-%d", base, ::GetCurrentProcessId(), counter++);
    path_ = name;
    // Clears a leftover of an earlier process with the same id, so that CreateDirectoryA doesn't
    // fail on an existing folder.
    RemoveTree(path_);
    if (!::CreateDirectoryA(path_.c_str(), nullptr)) throw std::runtime_error("cannot create " + path_);
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::string full = *this / name;
    HANDLE h = ::CreateFileA(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + full);
    DWORD written = 0;
    if (!bytes.empty()) ::WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    ::CloseHandle(h);
    return full;
}

std::string TempDir::Write(const std::string& name, const std::string& text) const {
    return Write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return bytes;
    LARGE_INTEGER size{};
    ::GetFileSizeEx(h, &size);
    bytes.resize(std::size_t(size.QuadPart));
    DWORD got = 0;
    if (!bytes.empty()) ::ReadFile(h, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    // Cuts the buffer back to what ReadFile delivered, so a short or failed read gives fewer
    // bytes, not trailing zeros.
    bytes.resize(got);
    ::CloseHandle(h);
    return bytes;
}
