/*
 * Runs a console program with its standard output and error redirected into two inheritable
 * temporary files and its input taken from NUL. It waits for the program with a time-out and then
 * reads both files back from their start. The unnamed-namespace helpers widen the narrow path for
 * CreateProcessW, create the capture files and read them back, and RunConsole ties them together.
 */
#include "tests/support/console_run.h"

#include <atomic>
#include <vector>

#include "tests/support/remote.h"

namespace {

std::wstring Widened(const std::string& text) {
    // The first call has no buffer and returns the length needed in wide characters; a failed or
    // empty conversion gives 0 and so an empty string.
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    if (length > 0) ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), &wide[0], length);
    return wide;
}

std::string ReadBack(HANDLE file) {
    std::string text;
    ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
}

HANDLE CaptureFile(const std::string& path) {
    // Inheritable, so the child receives it through STARTF_USESTDHANDLES; delete-on-close removes
    // the file once the last handle to it, the child's included, is closed.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

}  // namespace

ConsoleRun RunConsole(const std::string& exe, const std::wstring& arguments, DWORD milliseconds,
                      const std::string& folder) {
    static std::atomic<int> counter{0};
    ConsoleRun run;
    const std::string path = exe.find('\\') == std::string::npos ? TestBinaryFolder() + exe : exe;
    const std::string workFolder = folder.empty() ? path.substr(0, path.find_last_of('\\')) : folder;
    char temp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, temp);
    // The process id and the static counter keep capture-file names apart between test processes
    // and between calls within one.
    const std::string stem = std::string(temp) + "ova-console-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(counter++);
    HANDLE out = CaptureFile(stem + ".out");
    HANDLE err = CaptureFile(stem + ".err");
    HANDLE in = ::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    // The path is quoted so that spaces in it survive. CreateProcessW may write into the command
    // line, so it gets a writable, null-terminated copy.
    std::wstring command = L"\"" + Widened(path) + L"\" " + arguments;
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    PROCESS_INFORMATION process{};
    // If either capture file failed to open, no process is started, and the result stays
    // unfinished with empty output.
    if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
        ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                         Widened(workFolder).c_str(), &startup, &process)) {
        // Only an exit within the time-out sets finished; otherwise the process is terminated and
        // waited for, up to 10 s, before its files are read.
        if (::WaitForSingleObject(process.hProcess, milliseconds) == WAIT_OBJECT_0) {
            run.finished = ::GetExitCodeProcess(process.hProcess, &run.exitCode) != FALSE;
        } else {
            ::TerminateProcess(process.hProcess, 99);
            ::WaitForSingleObject(process.hProcess, 10000);
        }
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        run.out = ReadBack(out);
        run.err = ReadBack(err);
    }
    for (HANDLE h : {out, err, in})
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    return run;
}
