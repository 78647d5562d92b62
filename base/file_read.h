// Reading files: the one way this program opens a file for reading, and the read loops every
// module shares. Windows build only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/handles.h"

// Opens an existing file for reading, letting other programs read and write it meanwhile.
// `flags` are CreateFile's attributes and flags (FILE_FLAG_SEQUENTIAL_SCAN for a whole-file
// pass). The owner is empty when the file is missing, a folder, held exclusively or refused.
UniqueFile OpenForReading(const std::string& path, DWORD flags = FILE_ATTRIBUTE_NORMAL);
// The same for a UTF-16 path, which reaches names the ANSI code page can't spell, at any depth
// and under names Windows otherwise treats as devices (base/long_path.h).
UniqueFile OpenForReading(const std::wstring& path, DWORD flags = FILE_ATTRIBUTE_NORMAL);

// Reads `size` bytes from the file's current position into `buffer`, in as many reads as it
// takes; `got` is smaller than `size` only at the end of the file. False on a read error.
bool ReadUpTo(HANDLE file, void* buffer, std::size_t size, std::size_t& got);

// The same from the 0-based `offset` on. Bytes beyond the end are not read (`got` says how
// many were). False on a read error (a region locked by another program, say).
bool ReadAt(HANDLE file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got);
