// Every call of the program that reaches beyond the test process goes through a seam that is
// replaced before main() runs: the end of the process, the shell (web pages), the notification
// area, the Windows exit and the message boxes. What each was given is recorded here.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/systray.h"

namespace recorded {

struct NotifyCall {
    DWORD message;
    shell::NotifyIconRecord record;  // the version-1 record the shell was given
    std::string infoTitle, info;     // a balloon's (a record of the second version)
};
struct ShellCall {
    HWND owner;
    bool noOperation;
    std::string file;
    bool noParameters;
    std::string parameters;
    bool noFolder;
    std::string folder;
    int show;
};
struct WindowsExitCall {
    UINT flags;
    DWORD reason;
};
struct Question {
    HWND owner;
    std::string text, title;
    UINT flags;
};

extern std::vector<NotifyCall> notifications;
extern std::vector<ShellCall> shellCalls;
extern std::vector<WindowsExitCall> windowsExits;
extern std::vector<UINT> ends;  // exit codes handed to the end of the process
extern std::vector<Question> questions;
extern std::vector<int> answers;  // given in order; IDNO when none is left
extern bool refuseAdds;  // the notification area refuses NIM_ADD (recorded all the same)
// Every call above in the order made: "notify 0", "shell", "windows exit", "end 0", "question".
extern std::vector<std::string> order;

void Clear();

}  // namespace recorded

// Lets messages run until `done` is true or the time is up; returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds);
void Pump(DWORD milliseconds);
