// Running a console program of the build to its end, with its standard output and error caught
// in files (a pipe would wait for Wine's helper processes, which inherit it).
#pragma once

#include <windows.h>

#include <string>

struct ConsoleRun {
    bool finished = false;  // false: it didn't start, or it was still running at the time-out (then ended)
    DWORD exitCode = 0;
    std::string out, err;   // the bytes written, as they are (UTF-8 when redirected)
};

// Runs `exe` (a bare name is looked for beside the test executable) with the arguments as one
// command-line text, in `folder` (empty: the program's folder), waiting up to `milliseconds`.
ConsoleRun RunConsole(const std::string& exe, const std::wstring& arguments, DWORD milliseconds = 120000,
                      const std::string& folder = "");
