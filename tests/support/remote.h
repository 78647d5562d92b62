// Driving a program of the build from outside its process, as a user's tools would: start it,
// find its windows, read their texts, click, drop files on it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class RemoteProgram {
public:
    // Starts an .exe: a bare name is looked for beside the test executable, a path is taken as it
    // is. The program's folder is its working folder.
    explicit RemoteProgram(const std::string& exe, const std::string& arguments = "");
    ~RemoteProgram();  // ends the program if it still runs
    RemoteProgram(const RemoteProgram&) = delete;
    RemoteProgram& operator=(const RemoteProgram&) = delete;

    bool started() const { return pi_.hProcess != nullptr; }
    DWORD pid() const { return pi_.dwProcessId; }
    HANDLE process() const { return pi_.hProcess; }
    bool Running() const;
    // Waits for the end; returns false on time-out.
    bool WaitForExit(DWORD milliseconds, DWORD* exitCode = nullptr) const;

    // The first visible top-level window of this process with this class (and caption, when
    // given), waiting up to `milliseconds`. nullptr when none appears.
    HWND WaitForWindow(const char* className, const char* caption, DWORD milliseconds) const;
    // Top-level windows of the process with this class ("" any), visible ones only if asked.
    std::vector<HWND> Windows(const std::string& className = "", bool visibleOnly = false) const;
    // The first of them; nullptr when there is none.
    HWND Window(const std::string& className, bool visibleOnly = false) const;

    // Writes a DROPFILES block into the program's memory and posts WM_DROPFILES with it.
    bool DropFiles(HWND target, const std::vector<std::string>& paths) const;

private:
    PROCESS_INFORMATION pi_{};
};

// Folder of the running test executable, with a trailing backslash.
std::string TestBinaryFolder();

// Polls until `done` is true or the time runs out; returns `done()`.
bool WaitUntil(const std::function<bool()>& done, DWORD milliseconds);

std::string WindowText(HWND window);
// A message box of the program with this text in it (any part), waiting up to `milliseconds`;
// nullptr when none shows.
HWND MessageBoxWith(const RemoteProgram& program, const std::string& part, DWORD milliseconds);
// SendMessage to another process's window that gives up after ten seconds (0 then), so that a
// hung program fails the test instead of hanging it.
LRESULT SendWithin(HWND window, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// A control's text as its window procedure answers WM_GETTEXT (the label that keeps its text in
// the program answers with the latest), at most 1,023 characters.
std::string TextByMessage(HWND window);
std::string ClassOf(HWND window);
// A child of `parent` (any depth) with this control id; nullptr when none.
HWND ChildById(HWND parent, int id);
