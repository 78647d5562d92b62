#include "base/file_delete.h"

#include <windows.h>

#include "base/long_path.h"

bool ForceDeleteFile(const std::wstring& path) {
    const std::wstring file = ExtendedPath(path);
    (void)::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);  // a refusal shows in the delete
    return ::DeleteFileW(file.c_str()) != FALSE;
}
