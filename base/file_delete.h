// Deleting a file the way every part of the program deletes one. Windows build only
// (base/file_delete_win32.cpp); the header is plain C++.
#pragma once

#include <string>

// Deletes the file at `path`, at any depth and under any name (base/long_path.h), read-only,
// hidden and system ones too: their attributes are cleared first, and put back when the file stays
// all the same. False when it stays (in use, access denied, gone); GetLastError then says why.
bool ForceDeleteFile(const std::wstring& path);
