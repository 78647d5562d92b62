// The process module: the memory scan, the ending of processes started from a file, and the
// long-path helper, on the processes of this Windows session (Tool Help).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/allow_list.h"
#include "remedies/process_walk.h"

// Shows the path of the process being examined (the main window's current-item label).
using ShowCurrentItem = std::function<void(const std::string& text)>;
// Lets pending window messages run (the caller's message pump).
using LetMessagesRun = std::function<void()>;

// Looks up the executable of every running process in the program's signature database and ends
// each process whose file is listed. `letMessagesRun` runs once per examined process, followed
// by a 10 ms pause. With ShowProgress the long form of each path goes to `showCurrentItem` and
// `processesScanned` (the scan's ProcessesScanned) counts the processes; without it neither is
// touched. Failures are passed over silently. Each executable is judged as the walk judges a
// file (JudgeFile, engine/verdict.h): a file `allowed` holds is left running.
void ScanMemory(bool ShowProgress, std::int32_t& processesScanned, const LetMessagesRun& letMessagesRun,
                const ShowCurrentItem& showCurrentItem = {}, const AllowList* allowed = nullptr);

// Ends every running process whose executable path, as Tool Help reports it, equals `path`
// character for character (case included). No messages run, nothing is counted or shown.
void EndProcessByFile(const std::string& path);
// The same through the UTF-16 paths, for files whose names the ANSI code page can't spell.
void EndProcessByFile(const std::wstring& path);

// GetLongPathNameA of the path; 260 NUL characters when the path doesn't exist or can't be
// converted.
std::string GetLongPath(const std::string& path);

// The Tool Help snapshots and process termination of this system.
class ToolHelpProcesses final : public ProcessSystem {
public:
    std::unique_ptr<ProcessSnapshot> Snapshot(std::uint32_t processId) override;
    void EndProcess(std::uint32_t processId) override;
};
