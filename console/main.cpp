// ovanscan: the scanner for scripts and scheduled tasks, on the cores of ovanantimal.
#include <windows.h>

#include <exception>

#include "console/console_win32.h"

int main() {
    console::Win32ConsoleHost host;
    int code = console::kExitError;
    try {
        code = console::RunOvanscan(::GetCommandLineW(), host);
    } catch (const std::exception& error) {
        // Nothing must end a scheduled scan without a word and an exit code that says so.
        const char* what = error.what();
        host.Err(L"unexpected error: " + std::wstring(what, what + std::char_traits<char>::length(what)));
    } catch (...) {
        host.Err(L"unexpected error");
    }
    host.Flush();
    // Lines that never arrived (a full disk, a closed pipe): whoever reads the output must not take
    // it for the whole of it, whatever was found.
    DWORD error = 0;
    if (host.OutputFailed(error)) {
        host.Err(L"standard output could not be written (" + console::ErrorText(error) + L"): its lines are incomplete");
        host.Flush();
        code = console::kExitError;
    }
    return code;
}
