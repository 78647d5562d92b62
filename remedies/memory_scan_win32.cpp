/*
 * Connects the process scan to Tool Help: ToolHelpSnapshot wraps one snapshot handle and yields
 * process IDs and a process's first module path, ToolHelpProcesses creates snapshots and ends
 * processes, and ScanMemory fills MemoryScanSteps with the real pause, database judgment and
 * long-path lookup before handing them to ScanProcesses. The process walk asks for a snapshot with
 * ID 0 for the process list, and with each process's ID for its modules.
 */
#include "remedies/memory_scan.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>

#include "base/handles.h"
#include "base/code_page.h"
#include "engine/database_win32.h"
#include "engine/verdict_win32.h"

// The ANSI records (Tool Help is told their sizes in dwSize).
static_assert(sizeof(PROCESSENTRY32::szExeFile) == MAX_PATH, "the ANSI process record");
#if !defined(_WIN64)
// Checked on 32-bit builds only, these sizes pin the ANSI records, whose sizes go into dwSize.
static_assert(sizeof(PROCESSENTRY32) == 296, "PROCESSENTRY32 must be the ANSI record");
static_assert(sizeof(MODULEENTRY32) == 548, "MODULEENTRY32 must be the ANSI record");
#endif
static_assert(sizeof(MODULEENTRY32::szExePath) == MAX_PATH, "szExePath holds 260 characters");
static_assert(TH32CS_SNAPALL == 0xF, "every kind of snapshot entry");

namespace {

using Module32FirstWCall = BOOL(WINAPI*)(HANDLE, MODULEENTRY32W*);

// Looked up once at run time: the import table of the shipped program names only the ANSI calls.
Module32FirstWCall WideFirstModule() {
    // As a function-local static, the lookup runs once; the value is null when kernel32 has no
    // Module32FirstW, and the cast through a plain function pointer turns the lookup result into
    // the wanted type.
    static const Module32FirstWCall call = reinterpret_cast<Module32FirstWCall>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "Module32FirstW")));
    return call;
}

class ToolHelpSnapshot final : public ProcessSnapshot {
public:
    explicit ToolHelpSnapshot(std::uint32_t processId)
        : handle_(::CreateToolhelp32Snapshot(TH32CS_SNAPALL, processId)) {
        // dwSize must be set before Process32First; the record lives in process_, so Process32Next
        // finds it still set on later calls.
        process_.dwSize = sizeof process_;
    }

    bool IsOpen() const override { return static_cast<bool>(handle_); }

    bool FirstProcess(std::uint32_t& processId) override {
        return Read(::Process32First(handle_.get(), &process_), processId);
    }

    bool NextProcess(std::uint32_t& processId) override {
        return Read(::Process32Next(handle_.get(), &process_), processId);
    }

    bool FirstModule(std::string& exePath) override {
        MODULEENTRY32 module{};
        module.dwSize = sizeof module;
        if (!::Module32First(handle_.get(), &module)) return false;
        // The whole 260-character array is copied, NULs included; the process walk cuts it at the
        // first NUL.
        exePath.assign(module.szExePath, sizeof module.szExePath);
        return true;
    }

    bool FirstModuleWide(std::wstring& exePath) override {
        const Module32FirstWCall first = WideFirstModule();
        // Without the wide call, the process is skipped, just as it is after a failed module read.
        if (!first) return false;
        MODULEENTRY32W module{};
        module.dwSize = sizeof module;
        if (!first(handle_.get(), &module)) return false;
        exePath.assign(module.szExePath, MAX_PATH);
        return true;
    }

private:
    bool Read(BOOL got, std::uint32_t& processId) const {
        if (!got) return false;
        processId = process_.th32ProcessID;
        return true;
    }

    UniqueSnapshot handle_;
    PROCESSENTRY32 process_{};
};

}  // namespace

std::unique_ptr<ProcessSnapshot> ToolHelpProcesses::Snapshot(std::uint32_t processId) {
    return std::make_unique<ToolHelpSnapshot>(processId);
}

void ToolHelpProcesses::EndProcess(std::uint32_t processId) {
    // The handle is not inheritable: no process started meanwhile may receive the right to end it.
    UniqueKernelHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, processId));
    if (!process) return;  // refused, e.g. a process of another user: it keeps running
    (void)::TerminateProcess(process.get(), 0);  // a failure leaves the process running, unreported
}

void ScanMemory(bool ShowProgress, std::int32_t& processesScanned, const LetMessagesRun& letMessagesRun,
                const ShowCurrentItem& showCurrentItem, const AllowList* allowed) {
    ToolHelpProcesses processes;
    MemoryScanSteps steps;
    steps.letMessagesRun = letMessagesRun;
    steps.sleep = [](std::uint32_t milliseconds) { ::Sleep(milliseconds); };
    // The allow list pointer is captured by value, and the ANSI path is widened for the judgment;
    // only the infected flag decides whether the process is ended.
    steps.findSignature = [allowed](const std::string& path) {
        return JudgeFileAt(WidenAnsi(path), ProgramVirusDatabase(), allowed).infected;
    };
    steps.longPath = GetLongPath;
    steps.showCurrentItem = showCurrentItem;
    ScanProcesses(processes, ShowProgress, steps, processesScanned);
}

void EndProcessByFile(const std::string& path) {
    ToolHelpProcesses processes;
    EndProcessesStartedFrom(processes, path);
}

void EndProcessByFile(const std::wstring& path) {
    ToolHelpProcesses processes;
    EndProcessesStartedFrom(processes, path);
}

std::string GetLongPath(const std::string& path) {
    // A path longer than 260 characters makes the first call report the needed length, and
    // LongPathWith then calls again with a buffer of that size.
    return LongPathWith(path, [](const char* p, char* buffer, std::uint32_t size) -> std::uint32_t {
        return ::GetLongPathNameA(p, buffer, size);
    });
}
