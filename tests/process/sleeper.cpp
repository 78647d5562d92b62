// A stand-in for a running malware file: no window, no console, no runtime library; it waits a
// minute and ends with exit code 7, so that an exit code 0 tells that something ended it. Kept
// well under 23000 bytes: bytes appended to a copy change the copy's file signature while the
// program still loads and runs the same.
#include <windows.h>

extern "C" void __stdcall SleeperStart() {
    ::Sleep(60000);
    ::ExitProcess(7);
}
