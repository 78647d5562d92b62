#include "base/file_delete.h"

#include <windows.h>

#include "base/file_identity_win32.h"
#include "base/handles.h"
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

JudgedDelete DeleteJudgedFile(const std::wstring& path, const FileIdentity& judged) {
    // Shared as DeleteFileW shares it: a program that lets others delete its file doesn't keep it.
    UniqueFile file(::CreateFileW(ExtendedPath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return JudgedDelete::Failed;  // GetLastError says why
    FileIdentity now;
    if (judged.known && (!ReadFileIdentity(file.get(), now) || !SameJudgedFile(judged, now))) return JudgedDelete::Changed;
    BY_HANDLE_FILE_INFORMATION information{};
    const DWORD before = ::GetFileInformationByHandle(file.get(), &information) ? information.dwFileAttributes : 0;
    if (before & FILE_ATTRIBUTE_DIRECTORY) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return JudgedDelete::Failed;
    }
    const bool guarded = (before & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    HandleInformation handle;
    if (guarded) (void)handle.SetAttributes(file.get(), FILE_ATTRIBUTE_NORMAL);  // a refusal shows in the delete
    const DWORD error = handle.SetDeletion(file.get(), true);
    if (error == ERROR_SUCCESS) return JudgedDelete::Deleted;  // it goes as the handle closes
    if (guarded) (void)handle.SetAttributes(file.get(), before & ~DWORD(FILE_ATTRIBUTE_NORMAL));  // best effort; the delete's error counts
    ::SetLastError(error);
    return JudgedDelete::Failed;
}
