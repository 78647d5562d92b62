#include "base/file_delete.h"

#include <windows.h>

#include "base/long_path.h"

bool ForceDeleteFile(const std::wstring& path) {
    const std::wstring file = ExtendedPath(path);
    const DWORD before = ::GetFileAttributesW(file.c_str());
    (void)::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);  // a refusal shows in the delete
    if (::DeleteFileW(file.c_str())) return true;
    const DWORD error = ::GetLastError();
    // The file stays: with the attributes it had, not stripped of read-only, hidden or system.
    if (before != INVALID_FILE_ATTRIBUTES && !(before & FILE_ATTRIBUTE_DIRECTORY) &&
        (before & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
        (void)::SetFileAttributesW(file.c_str(), before & ~DWORD(FILE_ATTRIBUTE_NORMAL));  // best effort; the delete's error counts
    ::SetLastError(error);
    return false;
}
