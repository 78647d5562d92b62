// ovanscan's run: the command line parsed into options, then the same cores the window calls,
// with a view that prints.
#include <windows.h>

#include <memory>

#include "base/code_page.h"
#include "base/command_line.h"
#include "base/long_path.h"
#include "console/console_win32.h"
#include "console/utf8.h"
#include "engine/database.h"
#include "engine/database_check.h"
#include "engine/database_win32.h"
#include "engine/allow_list_win32.h"
#include "engine/verdict_win32.h"
#include "remedies/memory_scan.h"
#include "remedies/process_walk.h"
#include "remedies/quarantine_win32.h"
#include "report/report_file.h"
#include "report/report_text.h"
#include "scan/walker_win32.h"
#include "update/updater_win32.h"

namespace console {

namespace {

double Now() {
    LARGE_INTEGER frequency{}, now{};
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&now);
    return frequency.QuadPart ? double(now.QuadPart) / double(frequency.QuadPart) : 0.0;
}

// The folder of ovanscan.exe, with a trailing backslash.
std::wstring ProgramFolderWide() {
    std::wstring name(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, &name[0], DWORD(name.size()));
    name.resize(length < name.size() ? length : 0);
    return name.substr(0, name.find_last_of(L'\\') + 1);
}

// --quarantine: the store of the window, the Quarantine folder beside the program, so that what
// a script quarantined is listed and restored from the program's Quarantine window.
class ProgramQuarantine final : public QuarantineStore {
public:
    ProgramQuarantine() : store_(files_, ProgramQuarantineFolder()) {}
    // The store's index brought up to date, as after a Delete in the window, so that the window
    // lists a large store at once.
    ~ProgramQuarantine() override {
        if (added_) (void)store_.List();
    }

    bool Put(const std::wstring& path, const std::string& virusName, std::wstring& reason) override {
        switch (store_.Add(path, virusName)) {
            case QuarantineFailure::None: added_ = true; return true;
            case QuarantineFailure::Unreadable: reason = L"it cannot be read: in use, or access denied"; break;
            case QuarantineFailure::StoreNotWritable: reason = L"the quarantine folder cannot be written: " + store_.Folder(); break;
            case QuarantineFailure::DiskFull: reason = L"the disk is full"; break;
            case QuarantineFailure::NotVerified: reason = L"its copy in the quarantine read back differently"; break;
            case QuarantineFailure::NotRemovable: reason = L"it cannot be deleted after its copy was made"; break;
        }
        return false;
    }

private:
    Win32QuarantineFileSystem files_;
    ::QuarantineStore store_;
    bool added_ = false;
};

// A process snapshot that could not be taken: the memory scan passes over its process.
class NoSnapshot final : public ProcessSnapshot {
public:
    bool IsOpen() const override { return false; }
    bool FirstProcess(std::uint32_t&) override { return false; }
    bool NextProcess(std::uint32_t&) override { return false; }
    bool FirstModule(std::string&) override { return false; }
};

// The processes as the memory scan reaches them; they are ended only when the user asked. After
// Ctrl+C no further process is examined.
class ChosenEnding final : public ProcessSystem {
public:
    ChosenEnding(ProcessSystem& processes, bool end) : processes_(processes), end_(end) {}
    std::unique_ptr<ProcessSnapshot> Snapshot(std::uint32_t processId) override {
        if (processId != 0 && StopKeysPressed()) return std::make_unique<NoSnapshot>();
        return processes_.Snapshot(processId);
    }
    void EndProcess(std::uint32_t processId) override {
        if (end_) processes_.EndProcess(processId);
    }

private:
    ProcessSystem& processes_;
    bool end_;
};

// Why the report could not be written to `path`, in the user's terms.
std::wstring LogFailureReason(const std::wstring& path, std::uint32_t error) {
    const DWORD attributes = ::GetFileAttributesW(ExtendedPath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return L"a folder has that name";
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return L"the file is read-only";
    return ErrorText(error);
}

// The allow list beside the program. A damaged one allows nothing; it is said once, and the run
// goes on.
void LoadProgramAllowList(AllowListFile& allowed, Win32ConsoleHost& host) {
    if (allowed.Load() == AllowListLoad::Damaged)
        host.Err(allowed.Path() + L": the allow list is damaged: no file is allowed");
}

// The database of --database (HVX.EVD beside ovanscan.exe by default), as start-up loads it,
// except that a missing or empty one is an error here: a scan that can detect nothing would
// report every machine clean. False after saying why.
bool LoadDatabase(const Options& options, Win32ConsoleHost& host, VirusDatabase& database) {
    const std::wstring path = FullPath(options.database.empty() ? ProgramFolderWide() + L"HVX.EVD" : options.database);
    std::string text;
    std::wstring reason;
    if (!ReadWholeFile(path, text, reason)) {
        host.Err(path + L": cannot read the virus database (" + reason + L")");
        return false;
    }
    LoadDatabaseText(database, std::move(text));
    if (database.size() == 0) {
        host.Err(path + L": the virus database holds no signatures");
        return false;
    }
    return true;
}

// --allow: each file the database detects is allowed under the name it was detected by.
int AllowFiles(const Options& options, Win32ConsoleHost& host) {
    VirusDatabase database;
    if (!LoadDatabase(options, host, database)) return kExitError;
    const std::wstring listPath = ProgramAllowListPath();
    AllowList allowed;
    const bool damaged = LoadAllowListFile(listPath, allowed) == AllowListLoad::Damaged;
    if (damaged) host.Err(listPath + L": the allow list is damaged: it is replaced by the files allowed now");
    Outcome outcome;
    bool changed = false;
    // An old entry that a file meets takes its SHA-256, written with the rest below.
    allowed.SetKeeper([&allowed, &changed](std::size_t index, const Sha256Digest& digest) {
        changed = allowed.Upgrade(index, digest) || changed;
    });
    for (const std::wstring& given : options.paths) {
        const std::wstring path = FullPath(given);
        if (host.Kind(path) != PathKind::File) {
            host.Err(path + L": no such file");
            outcome.error = true;
            continue;
        }
        const FileVerdict verdict = JudgeFileAt(path, database, &allowed);
        if (verdict.allowed) {
            if (!options.quiet) host.Out(path + L": already allowed");
            continue;
        }
        if (!verdict.infected) {
            host.Err(path + L": not detected by the virus database: nothing to allow");
            outcome.error = true;
            continue;
        }
        AllowList::Entry entry;
        const AllowEntryRead read = AllowListEntryFor(path, verdict.virusName, entry);
        if (read == AllowEntryRead::NoSha256) {
            host.Err(path + L": cannot be allowed: this Windows has no SHA-256 (the RSA and AES provider of Windows XP "
                            L"SP3 and later)");
            outcome.error = true;
            continue;
        }
        if (read != AllowEntryRead::Done) {
            host.Err(path + L": cannot be read (" + host.UnreadableReason(path) + L")");
            outcome.error = true;
            continue;
        }
        (void)allowed.Add(entry);  // not there yet: the verdict would have said so
        changed = true;
        if (!options.quiet) host.Out(path + L": allowed (" + WidenAnsi(verdict.virusName) + L")");
    }
    if (changed && !SaveAllowListFile(listPath, allowed)) {
        host.Err(listPath + L": cannot write the allow list (" + ErrorText(::GetLastError()) + L"): nothing was allowed");
        outcome.error = true;
    }
    return ExitCode(outcome);
}

int CheckDatabaseFile(const Options& options, Win32ConsoleHost& host) {
    const std::wstring path = options.checkDatabase;
    std::string text;
    std::wstring reason;
    if (!ReadWholeFile(path, text, reason)) {
        host.Err(path + L": cannot read the database (" + reason + L")");
        return kExitError;
    }
    const std::vector<DatabaseFault> faults = CheckDatabase(text);
    for (const DatabaseFault& fault : faults) {
        // The messages quote the file's own text, which is ANSI.
        host.Out(path + L":" + Decimal(fault.line) + L": " + WidenAnsi(fault.message));
    }
    const VirusDatabase loaded(text);
    const std::size_t entries = loaded.size(), exact = loaded.ExactCount();
    const std::wstring kinds = L" (" + Decimal(exact) + L" exact, " + Decimal(entries - exact) + L" sampled)";
    if (!options.quiet) {
        if (faults.empty())
            host.Out(path + L": sound, " + Decimal(entries) + (entries == 1 ? L" entry" : L" entries") + kinds);
        else
            host.Out(path + L": " + Decimal(faults.size()) + (faults.size() == 1 ? L" fault" : L" faults") +
                     L", " + Decimal(entries) + (entries == 1 ? L" entry" : L" entries") + L" loaded" + kinds);
    }
    return faults.empty() ? kExitClean : kExitFound;
}

int MakeSignatureLines(const Options& options, Win32ConsoleHost& host) {
    Win32WalkFileSystem files;
    VirusDatabase nothing;  // nothing is looked up: every file gets its line
    ScanValues state;
    ConsoleScan scan(files, host, nothing, state, options);
    Outcome outcome;
    for (const std::wstring& path : options.paths) {
        if (!scan.ScanTarget(TargetPath(path)) && !scan.stopped()) outcome.error = true;
        if (scan.stopped()) break;
    }
    outcome.found = scan.signatureWarnings() > 0;
    if (scan.totals().foldersNotExamined > 0) outcome.error = true;  // files without their line
    outcome.stopped = scan.stopped();
    if (outcome.stopped) host.Err(L"stopped: lines were written for the files examined before Ctrl+C");
    return ExitCode(outcome);
}

int Scan(const Options& options, Win32ConsoleHost& host) {
    const double started = Now();
    Outcome outcome;

    VirusDatabase database;
    if (!LoadDatabase(options, host, database)) return kExitError;

    const std::wstring anyFileWarning = AnyFileEntriesWarning(database);
    if (!anyFileWarning.empty()) host.Err(anyFileWarning);
    AllowListFile allowed(ProgramAllowListPath());
    LoadProgramAllowList(allowed, host);

    ScanValues state;
    std::int32_t processesFound = 0;
    if (options.memory) {
        ToolHelpProcesses toolHelp;
        ChosenEnding processes(toolHelp, options.endProcesses);
        MemoryScanSteps steps;
        steps.letMessagesRun = [] {};
        steps.sleep = [](std::uint32_t) {};  // the window's pause lets it paint; here nothing waits
        steps.longPath = [](const std::string& path) { return path; };
        steps.findSignature = [&](const std::string& path) {
            if (StopKeysPressed()) return false;
            const FileVerdict verdict = JudgeFileAt(WidenAnsi(path), database, &allowed.List());
            if (!verdict.infected) return false;
            ++processesFound;
            host.Out(WidenAnsi(path) + L": " + WidenAnsi(verdict.virusName) +
                     (options.endProcesses ? L" FOUND (running; ended)" : L" FOUND (running)"));
            return true;
        };
        ScanProcesses(processes, true, steps, state.ProcessesScanned);
        // Ctrl+C during the memory scan ends the run there: no file is scanned.
        if (StopKeysPressed()) state.StopRequested = true;
    }

    std::wstring location;
    for (const std::wstring& path : options.paths) location += (location.empty() ? L"" : L"; ") + TargetPath(path);
    report::ReportHeaderFacts header;
    header.date = report::ReportDate();
    header.startTime = report::ReportTime();
    header.location = NarrowAnsi(location);
    header.allFiles = options.extensionEntry.empty();
    header.chosenExtension = options.extensionEntry;
    header.fullReport = true;
    header.signatureCount = std::int32_t(database.size());
    header.repairData = options.repair;
    header.scanMemory = options.memory;
    report::WriteReportHeader(header, state.ReportText, state.ReportBody);

    Win32WalkFileSystem files;
    std::unique_ptr<ProgramQuarantine> quarantine;
    if (options.action == FileAction::Quarantine) quarantine = std::make_unique<ProgramQuarantine>();
    ConsoleScan scan(files, host, database, state, options, quarantine.get(), &allowed.List());
    for (const std::wstring& path : options.paths) {
        if (!scan.ScanTarget(TargetPath(path)) && !scan.stopped()) outcome.error = true;
        if (scan.stopped()) break;
    }
    const ScanTotals& totals = scan.totals();
    outcome.stopped = scan.stopped();
    outcome.found = !totals.detections.empty() || processesFound > 0;
    // A folder that couldn't be listed leaves the scan blind there: never a clean exit.
    if (totals.filesUnreadable > 0 || scan.actionFailures() > 0 || totals.foldersNotExamined > 0) outcome.error = true;

    if (!options.log.empty()) {
        report::ReportSummaryFacts summary;
        summary.scanMemory = options.memory;
        summary.processesScanned = state.ProcessesScanned;
        summary.filesScanned = totals.filesScanned;
        summary.filesInfected = totals.filesInfected;
        summary.filesRepaired = totals.filesRepaired;
        summary.filesDetected = std::int32_t(totals.detections.size());
        summary.filesNotExamined = totals.filesNotExamined;
        summary.foldersNotExamined = totals.foldersNotExamined;
        summary.endTime = report::ReportTime();
        summary.stopRequested = state.StopRequested;
        summary.fullReport = true;
        report::WriteReportSummary(summary, state.ReportBody, state.ReportText);
        const std::wstring logPath = FullPath(options.log);
        std::uint32_t error = 0;
        if (!report::WriteTextFile(logPath, state.ReportText, error)) {
            host.Err(logPath + L": cannot write the report (" + LogFailureReason(logPath, error) + L")");
            outcome.error = true;
        }
    }

    if (!options.quiet) {
        host.Out(L"");
        host.Out(L"----------- SCAN SUMMARY -----------");
        if (outcome.stopped) host.Out(L"Scan stopped by Ctrl+C: the counts are of the files examined before it");
        host.Out(SummaryLine(L"Signatures loaded", std::int64_t(database.size())));
        if (options.memory) {
            host.Out(SummaryLine(L"Processes scanned", state.ProcessesScanned));
            host.Out(SummaryLine(L"Processes infected", processesFound));
        }
        host.Out(SummaryLine(L"Files scanned", totals.filesScanned));
        host.Out(SummaryLine(L"Files infected", std::int64_t(totals.detections.size())));
        if (options.repair) host.Out(SummaryLine(L"Files repaired", totals.filesRepaired));
        host.Out(SummaryLine(L"Files not examined", totals.filesNotExamined));
        if (totals.foldersNotExamined > 0) host.Out(SummaryLine(L"Folders not examined", totals.foldersNotExamined));
        if (outcome.stopped && options.action != FileAction::None)
            host.Out(SummaryLine(options.action == FileAction::Remove ? L"Detections not removed after Ctrl+C"
                                                                      : L"Detections not quarantined after Ctrl+C",
                                 totals.detectionsUntouched));
        host.Out(L"Time: " + DurationText(Now() - started));
    }
    if (outcome.stopped && options.quiet) {
        std::wstring line = L"scan stopped by Ctrl+C";
        if (options.action != FileAction::None)
            line += L": " + Decimal(totals.detectionsUntouched) + L" detection(s) left in place, not " +
                    (options.action == FileAction::Remove ? L"removed" : L"quarantined");
        host.Err(line);
    }
    return ExitCode(outcome);
}

// --update: the database beside the program from the given or remembered source.
int UpdateDatabaseFile(const Options& options, Win32ConsoleHost& host) {
    update::UpdateRequest request;
    request.folder = ProgramFolderWide();
    if (options.updateSource.empty()) {
        // The remembered source means what it means to the window: a relative folder is beside
        // the program.
        request.source = update::ResolvedSource(request.folder, update::RememberedSource(request.folder));
    } else {
        // Typed on the command line: a relative folder is taken from the current one.
        request.source = update::FilesOfSource(options.updateSource).web ? options.updateSource
                                                                        : FullPath(options.updateSource);
    }
    if (request.source.empty()) {
        host.Err(L"no update source: give one with --update=SOURCE (a web address or a folder); it is remembered");
        return kExitError;
    }
    request.force = options.force;
    if (options.timeoutSeconds) request.stallMilliseconds = options.timeoutSeconds * 1000;
    // On standard error, which is written at once: standard output carries the outcome.
    if (!options.quiet) request.waiting = [&host] { host.Err(L"waiting for another update of HVX.EVD to end"); };
    const update::UpdateOutcome outcome = update::UpdateDatabase(request);
    if (outcome.status == update::UpdateStatus::Failed) {
        host.Err(L"update from " + request.source + L" failed: " + WidenAnsi(outcome.message) +
                 (outcome.databaseReplaced ? L"" : L"; the database was not changed"));
        return kExitError;
    }
    // The source answered with a sound signature file: it is the one to ask next time.
    if (!update::RememberSource(request.folder, request.source))
        host.Err(L"HVX.UPD could not be written: the source is not remembered");
    if (!options.quiet) host.Out(L"HVX.EVD: " + WidenAnsi(outcome.message));
    return kExitClean;
}

}  // namespace

int RunOvanscan(const std::wstring& commandLine, Win32ConsoleHost& host) {
    std::vector<std::wstring> arguments = SplitCommandLine(commandLine);
    if (!arguments.empty()) arguments.erase(arguments.begin());  // the program's name
    const ParsedOptions parsed = ParseArguments(arguments);
    if (!parsed.error.empty()) {
        host.Err(parsed.error);
        host.Err(L"try \"ovanscan --help\"");
        return kExitError;
    }
    const Options& options = parsed.options;
    switch (options.mode) {
        case Mode::Help: {
            std::wstring text = UsageText();
            for (std::size_t start = 0; start < text.size();) {
                const std::size_t end = text.find(L'\n', start);
                host.Out(text.substr(start, end - start));
                start = end == std::wstring::npos ? text.size() : end + 1;
            }
            return kExitClean;
        }
        case Mode::Version:
            host.Out(VersionText());
            return kExitClean;
        case Mode::CheckDatabase:
            return CheckDatabaseFile(options, host);
        case Mode::Allow:
            return AllowFiles(options, host);
        case Mode::Update:
            return UpdateDatabaseFile(options, host);
        case Mode::Signature:
            CatchStopKeys();
            return MakeSignatureLines(options, host);
        case Mode::Scan:
            break;
    }
    CatchStopKeys();
    return Scan(options, host);
}

}  // namespace console
