// ovanscan on Windows: the streams it writes (UTF-16 to a console, UTF-8 to a file or pipe,
// buffered), Ctrl+C, and the system calls of ConsoleHost.
#pragma once

#include <windows.h>

#include <string>

#include "console/console_scan.h"

namespace console {

// Standard output or standard error. Lines are kept and written in blocks: at 16 KiB, before the
// other stream writes (so that the two keep their order on one console) and at Flush.
class ConsoleStream {
public:
    explicit ConsoleStream(DWORD which);
    ~ConsoleStream() { Flush(); }
    ConsoleStream(const ConsoleStream&) = delete;
    ConsoleStream& operator=(const ConsoleStream&) = delete;

    void WriteLine(const std::wstring& line);
    void Flush();
    // Flushes what waits longer than `milliseconds`, so that a line is seen soon on a console
    // even while nothing else is written.
    void FlushOlderThan(DWORD milliseconds);
    bool console() const { return console_; }
    // True once a write failed (a full disk, a closed pipe); `error` then holds the system's code.
    // Nothing more is written after that.
    bool Failed(DWORD& error) const {
        error = error_;
        return failed_;
    }

private:
    HANDLE handle_;
    bool console_ = false;
    bool failed_ = false;
    DWORD error_ = 0;
    std::wstring pending_;
    DWORD pendingSince_ = 0;  // GetTickCount of the oldest waiting line
};

// Ctrl+C and Ctrl+Break: the first press asks the scan to stop after its current file (and that
// nothing more is removed or quarantined); a second press ends the program at once.
void CatchStopKeys();
bool StopKeysPressed();

class Win32ConsoleHost final : public ConsoleHost {
public:
    Win32ConsoleHost() = default;

    void Out(const std::wstring& line) override;
    void Err(const std::wstring& line) override;
    PathKind Kind(const std::wstring& path) override;
    // Asked after every examined file: also the moment to pass on lines that have waited.
    bool StopPressed() override;
    void EndProcessByFile(const std::wstring& path) override;
    void RepairDocument(std::wstring& path, const std::string& family) override;
    std::wstring UnreadableReason(const std::wstring& path) override;
    bool Remove(const std::wstring& path, std::wstring& reason) override;
    std::wstring ErrorReason(std::uint32_t error) override;
    void Flush();
    // Whether writing standard output failed, with the system's code.
    bool OutputFailed(DWORD& error) const { return out_.Failed(error); }

private:
    ConsoleStream out_{STD_OUTPUT_HANDLE};
    ConsoleStream err_{STD_ERROR_HANDLE};
};

// The system's text for an error code, on one line ("Access denied").
std::wstring ErrorText(DWORD error);

// A path as a full path (relative ones against the current folder); as it is when that fails.
std::wstring FullPath(const std::wstring& path);

// A PATH of the command line as the scan takes it, whatever spelling named it: a full path
// (FullPath), 8.3 short names made long, no trailing backslash (but on a drive's root), and the
// last name as its folder lists it (its own case), so that a file target is found in the listing.
std::wstring TargetPath(const std::wstring& path);

// The whole file; false with the reason when it can't be read.
bool ReadWholeFile(const std::wstring& path, std::string& text, std::wstring& reason);

// ovanscan's run: the command line as GetCommandLineW gives it; returns the exit code.
int RunOvanscan(const std::wstring& commandLine, Win32ConsoleHost& host);

}  // namespace console
