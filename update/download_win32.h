// Fetching the files of an update source: a folder (local or UNC) read directly, a web address
// through WinINet (the system's proxy settings), loaded at run time. Windows build only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <windows.h>

namespace update {

struct Fetch {
    std::uint32_t stallMilliseconds = 60000;
    std::uint32_t totalMilliseconds = 30 * 60000;
    std::size_t limit = static_cast<std::size_t>(-1);  // refuse a larger file
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Where the bytes go as well (may be null): a file open for writing.
    HANDLE copy = nullptr;
};

// The whole file at `address` (a URL when `web`, else a path) into `bytes`; false with `reason`.
bool FetchFile(bool web, const std::wstring& address, const Fetch& fetch, std::string& bytes, std::string& reason);

// "the system error text" of a Win32 error code, in ASCII where the system gives it so.
std::string ErrorText(DWORD error);

}  // namespace update
