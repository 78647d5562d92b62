// The console scanner's side of the file walk: the walker (scan/walker.h) runs as the window runs
// it, over the same file system and database; only the view differs. It prints a line per
// detection (and per clean file with --verbose, per database line with --signature) instead of
// painting, and reads its options from the command line instead of the window's controls. Plain
// C++: the system is reached through ConsoleHost and the walker's file system.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "console/options.h"
#include "engine/database.h"
#include "scan/scan_state.h"
#include "scan/walker.h"

namespace console {

enum class PathKind { Missing, File, Folder };

// What the console scan needs of the system besides the walk's file system.
class ConsoleHost {
public:
    virtual ~ConsoleHost() = default;
    // A line for standard output and one for standard error, without the line end.
    virtual void Out(const std::wstring& line) = 0;
    virtual void Err(const std::wstring& line) = 0;
    virtual PathKind Kind(const std::wstring& path) = 0;
    // True once Ctrl+C (or Ctrl+Break) was pressed.
    virtual bool StopPressed() = 0;
    virtual void EndProcessByFile(const std::wstring& path) = 0;
    virtual void RepairDocument(std::wstring& path, const std::string& family) = 0;
    // Why a file's signature couldn't be computed ("access denied", ...).
    virtual std::wstring UnreadableReason(const std::wstring& path) = 0;
    // Deletes a detected file; false with the reason when it can't.
    virtual bool Remove(const std::wstring& path, std::wstring& reason) = 0;
    // The system's text for an error code ("Access denied").
    virtual std::wstring ErrorReason(std::uint32_t error);
};

// Where --quarantine puts a detected file: the quarantine of the window, restorable from there.
class QuarantineStore {
public:
    virtual ~QuarantineStore() = default;
    // Moves the file into the store under `virusName`; false with the reason when it can't.
    virtual bool Put(const std::wstring& path, const std::string& virusName, std::wstring& reason) = 0;
};

struct Detection {
    std::wstring path;
    std::string virusName;
    // Found only through an entry that every small or unreadable file matches (MatchesAnyFile,
    // engine/signature.h): listed, never removed or quarantined.
    bool anyFile = false;
};

// The sums over every target of a run (the walker's counters start again with each target).
struct ScanTotals {
    std::int32_t filesScanned = 0;
    std::int32_t filesInfected = 0;  // the walker's count: hits of the two dropper families
    std::int32_t filesRepaired = 0;
    std::int32_t filesNotExamined = 0;
    std::int32_t filesUnreadable = 0;
    std::int32_t foldersNotExamined = 0;  // folders that couldn't be listed
    // Detections that --remove or --quarantine would have acted on, left in place after Ctrl+C.
    std::int32_t detectionsUntouched = 0;
    std::vector<Detection> detections;
};

// The walker's file system as the console hands it on: a target that is one file lists that file
// alone; the count pass lists nothing (there is no bar to fill); each examined file is reported.
class TargetFileSystem final : public WalkFileSystem {
public:
    explicit TargetFileSystem(WalkFileSystem& files) : files_(files) {}

    // Only `name` in `folder` (ending in "\"), none of its subfolders; an empty name: everything.
    void Restrict(const std::wstring& folder, const std::wstring& name);
    void SetCounting(bool counting) { counting_ = counting; }
    // Called for every file the walk examines, before it is looked up.
    std::function<void(const std::wstring& path, const std::string& signature)> examined;

    std::unique_ptr<FolderListing> List(const std::wstring& pattern) override;
    std::unique_ptr<FolderListing> TryList(const std::wstring& pattern, std::uint32_t& error) override;
    bool ExamineFile(const std::wstring& path, const WalkEntry& listed, std::string& signature) override;
    std::unique_ptr<WholeFileSource> WholeFile(const std::wstring& path) override { return files_.WholeFile(path); }
    void EndExamination() override { files_.EndExamination(); }
    std::wstring Widen(const std::string& text) override { return files_.Widen(text); }
    std::string Narrow(const std::wstring& text) override { return files_.Narrow(text); }

private:
    WalkFileSystem& files_;
    std::wstring folder_, name_;
    bool counting_ = false;
};

// Scans targets one after the other with the walker, prints what it finds and sums the counts.
class ConsoleScan final : private WalkView {
public:
    // `database` is empty for --signature: nothing is looked up then, every file gets its line.
    // A file `allowed` holds is passed over as clean (null: nothing is allowed).
    ConsoleScan(WalkFileSystem& files, ConsoleHost& host, VirusDatabase& database, ScanValues& state,
                const Options& options, QuarantineStore* quarantine = nullptr, const AllowList* allowed = nullptr);

    // Scans one file or folder, given as a full path. False when it doesn't exist (said on
    // standard error) or the walk was stopped.
    bool ScanTarget(const std::wstring& path);

    const ScanTotals& totals() const { return totals_; }
    bool stopped() const { return state_.StopRequested; }
    // With --signature: files whose line wasn't written (unreadable, or with --sampled the
    // small-file signature).
    int signatureWarnings() const { return signatureWarnings_; }
    // Files that couldn't be removed or quarantined.
    int actionFailures() const { return actionFailures_; }

private:
    // WalkView.
    std::wstring TargetText() override { return target_; }
    bool AllFilesSelected() override { return options_.extensionEntry.empty(); }
    std::string ExtensionEntryText() override { return options_.extensionEntry; }
    bool WarningSoundTicked() override { return false; }
    bool RepairDataTicked() override { return options_.repair; }
    void ShowCurrentFile(const std::wstring&) override {}
    void SetProgressValue(int) override {}
    void AddResultRow(const std::string& virusName, const std::wstring& path) override;
    void AddUntickedResultRow(const std::string& virusName, const std::wstring& path) override;
    void Beep(std::uint32_t, std::uint32_t) override {}
    void LetMessagesRun() override;
    void FolderNotExamined(const std::wstring& folder, std::uint32_t error) override;
    void EndProcessByFile(const std::wstring& path) override;
    void RepairDocument(std::wstring& path, const std::string& family) override;

    void Examined(const std::wstring& path, const std::string& signature);
    void FlushClean();
    void AddDetection(const std::string& virusName, const std::wstring& path, bool anyFile);
    void ActOnDetections(std::size_t first);
    bool StopNow();
    // The walker's target for a folder.
    void WalkFolder(FileWalker& walker, const std::wstring& folder);

    TargetFileSystem files_;
    ConsoleHost& host_;
    VirusDatabase& database_;
    ScanValues& state_;
    const Options& options_;
    QuarantineStore* quarantine_;
    const AllowList* allowed_;
    std::wstring target_;        // the folder being walked
    std::wstring cleanPending_;  // the file examined last, not (yet) found
    std::string lastSignature_;  // that file's signature
    std::set<std::wstring> actedOn_;  // removed or quarantined, or tried: each file once
    ScanTotals totals_;
    int signatureWarnings_ = 0;
    int actionFailures_ = 0;
};

// The warning given before a scan whose database holds entries that match files of every kind
// (EntriesMatchingAnyFile): one line naming up to five of them; empty when there are none.
std::wstring AnyFileEntriesWarning(const VirusDatabase& database);

// A count line of the summary: "Files scanned: 12".
std::wstring SummaryLine(const std::wstring& label, std::int64_t count);

// Seconds with two decimals ("1.25 s").
std::wstring DurationText(double seconds);

}  // namespace console
