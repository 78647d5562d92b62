#include "base/windows_folder.h"

#include <windows.h>

std::string SystemWindowsFolder() {
    using Query = UINT(WINAPI*)(LPSTR, UINT);
    // Loaded at run time: the call came with the terminal-server editions, and the oldest Windows
    // the program runs on may lack it. Without it there is no private folder either.
    static const Query query = reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetSystemWindowsDirectoryA")));
    char folder[MAX_PATH + 1] = "";
    const UINT length = query ? query(folder, MAX_PATH) : ::GetWindowsDirectoryA(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(folder, length) : std::string();
}
