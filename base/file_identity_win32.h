// FileIdentity of an open file, and changes made through an open handle (its attributes, its
// deletion), so that what is checked and what is acted on are the one file. Windows build only.
#pragma once

#include <windows.h>

#include "base/file_identity.h"

// The identity of the open file (`file` needs FILE_READ_ATTRIBUTES); its CRC is left unknown.
// False (and `identity` unknown) when the system doesn't tell the file ID.
bool ReadFileIdentity(HANDLE file, FileIdentity& identity);

// Changes made through an open handle. NtSetInformationFile is there on every Windows NT;
// SetFileInformationByHandle only from Vista on, so the older call is taken, found at run time.
// Each returns the system's error code (ERROR_SUCCESS when done).
class HandleInformation {
public:
    HandleInformation();
    // The attributes of the open file (it needs FILE_WRITE_ATTRIBUTES); 0 leaves them.
    DWORD SetAttributes(HANDLE file, DWORD attributes);
    // Whether the open file goes when its last handle is closed (it needs DELETE).
    DWORD SetDeletion(HANDLE file, bool on);

private:
    using SetFn = LONG(WINAPI*)(HANDLE, void*, void*, ULONG, int);
    using ToDosFn = ULONG(WINAPI*)(LONG);
    DWORD Set(HANDLE file, void* information, ULONG length, int kind);
    SetFn set_ = nullptr;
    ToDosFn toDos_ = nullptr;
};
