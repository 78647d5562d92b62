// The process module's logic, free of Windows: walking the processes of a Tool Help snapshot,
// looking up their executables, ending the infected ones, and the two small text helpers.
// The Win32 side (remedies/memory_scan.h) supplies the real snapshots; tests supply recorded ones.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// GetLongPathNameA as the long-path helper calls it: fills `buffer` (of `size` characters) and
// returns the length written, the size needed (NUL included) when the buffer is too small, or 0.
using LongPathCall = std::function<std::uint32_t(const char* path, char* buffer, std::uint32_t size)>;

// The long form of `path` through `call`: first with a buffer of 260 NULs; when the answer is
// larger than 260, again with a buffer of that many NULs. A final answer of 0 gives the buffer
// as it was before that call, all NULs (260 when the first call already failed), also when the
// failed call wrote into it.
std::string LongPathWith(const std::string& path, const LongPathCall& call);

// One Tool Help snapshot (system-wide or of one process). Destroying it closes it.
class ProcessSnapshot {
public:
    virtual ~ProcessSnapshot() = default;
    // Whether the snapshot was taken (its handle owner holds a handle).
    virtual bool IsOpen() const = 0;
    // Process32First / Process32Next: the process ID of the entry; false at the end or on failure.
    virtual bool FirstProcess(std::uint32_t& processId) = 0;
    virtual bool NextProcess(std::uint32_t& processId) = 0;
    // Module32First: the whole szExePath field of the first module; false when it can't be read.
    virtual bool FirstModule(std::string& exePath) = 0;
    // The same field in UTF-16 (Module32FirstW), which keeps names the ANSI code page can't
    // spell; false when it can't be read that way.
    virtual bool FirstModuleWide(std::wstring& exePath) {
        (void)exePath;  // read nothing: no wide form
        return false;
    }
};

// The processes of the system, as the memory scan reaches them.
class ProcessSystem {
public:
    virtual ~ProcessSystem() = default;
    // CreateToolhelp32Snapshot with all flags; process ID 0 for the system-wide list.
    virtual std::unique_ptr<ProcessSnapshot> Snapshot(std::uint32_t processId) = 0;
    // Opens the process for termination, ends it with exit code 0 and closes the handle; a
    // refusal anywhere is silently passed over.
    virtual void EndProcess(std::uint32_t processId) = 0;
};

// Calls `visit` with the ID and the executable path (szExePath up to its first NUL) of every
// process that can be examined: process ID 0 is passed over, and so is a process whose own
// snapshot can't be taken or whose first module can't be read. The process's snapshot stays open
// while `visit` runs and is closed right after; the system snapshot is closed at the end.
void ForEachExaminableProcess(ProcessSystem& system,
                              const std::function<void(std::uint32_t processId, const std::string& exePath)>& visit);

// What the memory scan does around each process, besides Tool Help.
struct MemoryScanSteps {
    std::function<void()> letMessagesRun;                     // once per examined process
    std::function<void(std::uint32_t milliseconds)> sleep;    // then this pause
    std::function<bool(const std::string& path)> findSignature;
    std::function<std::string(const std::string& path)> longPath;
    std::function<void(const std::string& text)> showCurrentItem;  // may be empty
};

// The memory scan: for each examinable process, let messages run and pause 10 ms; with
// `showProgress`, show the long form of its executable path and add 1 to `processesScanned`;
// then end the process when its executable's signature is listed.
void ScanProcesses(ProcessSystem& system, bool showProgress, const MemoryScanSteps& steps,
                   std::int32_t& processesScanned);

// Ends every examinable process whose executable path equals `path` exactly, case included. The
// wide form compares the UTF-16 paths (FirstModuleWide).
void EndProcessesStartedFrom(ProcessSystem& system, const std::string& path);
void EndProcessesStartedFrom(ProcessSystem& system, const std::wstring& path);
