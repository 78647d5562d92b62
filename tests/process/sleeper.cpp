// A stand-in for a running malware file: no window, no console, no runtime library; it waits a
// minute and ends with exit code 7, so that an exit code 0 tells that something ended it. Kept
// well under 23000 bytes: bytes appended to a copy change the copy's file signature while the
// program still loads and runs the same.
#include <windows.h>

// The symbol is named here so that the 32-bit and the 64-bit linker find the same entry point
// (the 32-bit compiler would otherwise decorate it as _SleeperStart@0).
extern "C" void __stdcall SleeperStart() asm("SleeperStart");

extern "C" void __stdcall SleeperStart() {
    ::Sleep(60000);
    ::ExitProcess(7);
}
