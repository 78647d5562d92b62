// Deleting a file the way every part of the program deletes one. Windows build only
// (base/file_delete_win32.cpp); the header is plain C++.
#pragma once

#include <string>

// Deletes the file at `path`, at any depth and under any name (base/long_path.h), read-only,
// hidden and system ones too: their attributes are cleared first, and put back when the file stays
// all the same. False when it stays (in use, access denied, gone); GetLastError then says why.
bool ForceDeleteFile(const std::wstring& path);

struct FileIdentity;

// What DeleteJudgedFile did.
enum class JudgedDelete { Deleted, Changed, Failed };

// Deletes the file at `path` only when it is still the file `judged` describes (SameJudgedFile):
// it is opened, checked and deleted through the one handle, so the file checked is the file that
// goes. Read-only, hidden and system ones too (their attributes are put back when it stays).
// Changed: another file is at the path (or it can't be identified), and nothing was done to it.
// Failed: it stays; GetLastError then says why (in use, access denied, gone).
JudgedDelete DeleteJudgedFile(const std::wstring& path, const FileIdentity& judged);
