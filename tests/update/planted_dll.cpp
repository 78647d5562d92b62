// A DLL named like a system DLL, as anyone could put one beside a portable copy of the programs.
// It exports nothing; loaded, it leaves "planted.txt" beside itself.
#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char name[MAX_PATH + 1] = "";
    const DWORD length = ::GetModuleFileNameA(instance, name, MAX_PATH);
    std::string marker(name, length < MAX_PATH ? length : 0);
    marker = marker.substr(0, marker.find_last_of('\\') + 1) + "planted.txt";
    const HANDLE file = ::CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) (void)::CloseHandle(file);  // the file is the whole message
    return TRUE;
}
