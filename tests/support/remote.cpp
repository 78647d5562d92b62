/*
 * Drives GUI programs of the build from tests: it starts them, finds their windows and controls,
 * reads text, sends messages with time-outs and posts file drops. RemoteProgram holds the started
 * process's PROCESS_INFORMATION and terminates the process in its destructor if it is still
 * running. Window searches enumerate every top-level window and keep those that belong to its
 * process id. WaitUntil polls a condition every 25 ms, and WaitForWindow and MessageBoxWith use it
 * to wait for a window to appear.
 */
#include "tests/support/remote.h"

#include <shlobj.h>

#include <cstring>

std::string TestBinaryFolder() {
    char exe[MAX_PATH];
    ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string folder = exe;
    // Keeps the trailing backslash, so a bare file name can be appended directly.
    folder.resize(folder.find_last_of('\\') + 1);
    return folder;
}

bool WaitUntil(const std::function<bool()>& done, DWORD milliseconds) {
    const DWORD start = ::GetTickCount();
    while (!done()) {
        // The unsigned subtraction stays correct when GetTickCount wraps, and the condition is
        // checked once more at the deadline so that a late success still counts.
        if (::GetTickCount() - start > milliseconds) return done();
        ::Sleep(25);
    }
    return true;
}

std::string WindowText(HWND window) {
    // SMTO_ABORTIFHUNG with a 5 s limit keeps a hung window from stalling the test.
    char text[1024] = "";
    ::SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                          nullptr);
    return text;
}

std::string ClassOf(HWND window) {
    char name[256] = "";
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

namespace {

struct ChildSearch {
    int id;
    HWND found;
};

BOOL CALLBACK MatchChildId(HWND child, LPARAM p) {
    auto* s = reinterpret_cast<ChildSearch*>(p);
    // Returning FALSE stops the enumeration at the first match; EnumChildWindows also visits
    // nested descendants, so the match need not be a direct child.
    if (::GetDlgCtrlID(child) != s->id) return TRUE;
    s->found = child;
    return FALSE;
}

struct ProcessWindows {
    DWORD pid;
    const std::string& className;
    bool visibleOnly;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectProcessWindow(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<ProcessWindows*>(p);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    if (pid != s->pid) return TRUE;
    if (!s->className.empty() && ClassOf(w) != s->className) return TRUE;
    if (s->visibleOnly && !::IsWindowVisible(w)) return TRUE;
    s->found.push_back(w);
    return TRUE;
}

}  // namespace

HWND ChildById(HWND parent, int id) {
    ChildSearch search{id, nullptr};
    ::EnumChildWindows(parent, MatchChildId, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

RemoteProgram::RemoteProgram(const std::string& exe, const std::string& arguments) {
    const std::string path = exe.find('\\') == std::string::npos ? TestBinaryFolder() + exe : exe;
    const std::string folder = path.substr(0, path.find_last_of('\\') + 1);
    std::string command = "\"" + path + "\"";
    if (!arguments.empty()) command += " " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // On failure pi_ is zeroed, so Running and the destructor see no process. On success the
    // constructor waits up to 10 s for the program to become idle for input.
    if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi_))
        pi_ = PROCESS_INFORMATION{};
    else
        ::WaitForInputIdle(pi_.hProcess, 10000);
}

RemoteProgram::~RemoteProgram() {
    if (!pi_.hProcess) return;
    if (Running()) {
        ::TerminateProcess(pi_.hProcess, 99);
        ::WaitForSingleObject(pi_.hProcess, 10000);
    }
    ::CloseHandle(pi_.hThread);
    ::CloseHandle(pi_.hProcess);
}

bool RemoteProgram::Running() const {
    return pi_.hProcess && ::WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT;
}

bool RemoteProgram::WaitForExit(DWORD milliseconds, DWORD* exitCode) const {
    if (::WaitForSingleObject(pi_.hProcess, milliseconds) != WAIT_OBJECT_0) return false;
    if (exitCode) ::GetExitCodeProcess(pi_.hProcess, exitCode);
    return true;
}

std::vector<HWND> RemoteProgram::Windows(const std::string& className, bool visibleOnly) const {
    // The windows are kept in the order EnumWindows reports them, and an empty className matches
    // any class.
    ProcessWindows search{pi_.dwProcessId, className, visibleOnly, {}};
    ::EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND RemoteProgram::Window(const std::string& className, bool visibleOnly) const {
    const std::vector<HWND> all = Windows(className, visibleOnly);
    return all.empty() ? nullptr : all.front();
}

HWND RemoteProgram::WaitForWindow(const char* className, const char* caption, DWORD milliseconds) const {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            // Each poll enumerates the windows again, and a null className or caption matches
            // anything. If the time-out passes with no match, found stays null.
            for (HWND w : Windows()) {
                if (!::IsWindowVisible(w)) continue;
                if (className && ClassOf(w) != className) continue;
                if (caption && WindowText(w) != caption) continue;
                found = w;
                return true;
            }
            return false;
        },
        milliseconds);
    return found;
}

bool RemoteProgram::DropFiles(HWND target, const std::vector<std::string>& paths) const {
    // The header is followed by each path as a null-terminated ANSI string and then one extra
    // terminator that ends the list; pFiles holds the offset of the first path.
    std::vector<char> block(sizeof(DROPFILES));
    auto* header = reinterpret_cast<DROPFILES*>(block.data());
    header->pFiles = sizeof(DROPFILES);
    header->fWide = FALSE;
    for (const auto& p : paths) block.insert(block.end(), p.c_str(), p.c_str() + p.size() + 1);
    block.push_back('\0');
    // The block is written into the target process's memory because the receiver reads it through
    // wParam in its own address space.
    void* remote = ::VirtualAllocEx(pi_.hProcess, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote) return false;
    SIZE_T written = 0;
    if (!::WriteProcessMemory(pi_.hProcess, remote, block.data(), block.size(), &written)) return false;
    return ::PostMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0) != FALSE;
}

LRESULT SendWithin(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(window, msg, wParam, lParam, SMTO_NORMAL, 10000, &result);
    return LRESULT(result);
}

std::string TextByMessage(HWND window) {
    char text[1024] = "";
    SendWithin(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

HWND MessageBoxWith(const RemoteProgram& program, const std::string& part, DWORD milliseconds) {
    HWND found = nullptr;
    WaitUntil([&] {
        // Message boxes are dialogs of class #32770; each visible one has its direct children
        // checked for text containing part.
        for (HWND w : program.Windows("#32770", true)) {
            for (HWND c = ::GetWindow(w, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
                if (WindowText(c).find(part) != std::string::npos) return (found = w) != nullptr;
        }
        return false;
    }, milliseconds);
    return found;
}
