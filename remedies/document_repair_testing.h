// Test seam of document repair: lets a test make the document's writes fail part-way, as a
// full disk or a removed medium would. Windows build only.
#pragma once

#include <windows.h>

using DocumentWriteFunction = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);

// Replaces WriteFile for the writes of RepairDocument; nullptr puts WriteFile back.
void SetDocumentWriteForTesting(DocumentWriteFunction write);

// The size of one write of the document: a larger document is written in several.
constexpr DWORD kDocumentWriteChunk = 1u << 20;
