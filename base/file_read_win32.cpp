/*
 * Opens files for shared reading and fills buffers in chunks, looping because one ReadFile may
 * return fewer bytes than asked. ReadUpTo moves on from the handle's own position, while ReadAt
 * names the offset in each request.
 */
#include "base/file_read.h"

#include <algorithm>

#include "base/long_path.h"

namespace {

// The most asked of one ReadFile: the DWORD count is never cut short on the way.
constexpr std::size_t kMostPerRead = std::size_t(1) << 24;

// Each request is at most 16 MiB (1 << 24 bytes): with 40 MiB left to read it asks for 16, then
// 16, then 8.
DWORD NextRequest(std::size_t size, std::size_t got) { return DWORD(std::min(size - got, kMostPerRead)); }

}  // namespace

UniqueFile OpenForReading(const std::string& path, DWORD flags) {
    // No FILE_SHARE_DELETE: while this handle is open, other programs can't delete or rename the
    // file.
    return UniqueFile(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, flags, nullptr));
}

UniqueFile OpenForReading(const std::wstring& path, DWORD flags) {
    return UniqueFile(::CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, flags, nullptr));
}

bool ReadUpTo(HANDLE file, void* buffer, std::size_t size, std::size_t& got) {
    auto* const bytes = static_cast<std::uint8_t*>(buffer);
    got = 0;
    while (got < size) {
        DWORD read = 0;
        if (!::ReadFile(file, bytes + got, NextRequest(size, got), &read, nullptr)) return false;
        if (read == 0) break;  // end of the file (it may have become shorter meanwhile)
        got += read;
    }
    return true;
}

bool ReadAt(HANDLE file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
    auto* const bytes = static_cast<std::uint8_t*>(buffer);
    got = 0;
    while (got < size) {
        OVERLAPPED at{};
        // The 64-bit offset is split into the OVERLAPPED halves, and it moves on by each read so
        // that the next chunk follows the last.
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        DWORD read = 0;
        if (!::ReadFile(file, bytes + got, NextRequest(size, got), &read, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;  // an offset at or past the end
            return false;
        }
        if (read == 0) break;
        got += read;
        offset += read;
    }
    return true;
}
