// The file walker: the count pass that settles what a scan examines and how many files that is,
// and the scanning walk that looks every file up in the signature database and handles each hit.
// Plain C++ over two small interfaces: the file system (scan/walker_win32.cpp supplies the real
// one, tests an in-memory tree) and the window's side of the walk (the main window supplies it).
//
// Paths are UTF-16 (std::wstring), so that a name the system's ANSI code page can't spell is still
// reached, examined, repaired and deleted under its real name. The texts of the scan state (target,
// patterns, display prefix, report body) stay ANSI text in the system code page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/file_identity.h"
#include "engine/allow_list.h"
#include "engine/database.h"
#include "engine/exact_line.h"
#include "scan/scan_state.h"

// One entry of a folder listing.
struct WalkEntry {
    std::wstring name;
    bool folder = false;
    // A link that names another place (a junction, a mount point, a symbolic link to a folder or a
    // file). The walk neither descends into one nor examines one: what it points to is visited where
    // it lies, a link back to a parent can't make the walk go round, and deleting a listed link
    // would leave the file it names in place. Other reparse points (cloud-synced folders,
    // deduplicated files) are walked as plain folders and files.
    bool link = false;
    // A placeholder of a file kept in the cloud (offline, or recalled on open or on data access):
    // never opened, since opening it would download it. Counted as not examined.
    bool placeholder = false;
};

// An open folder listing (a directory search); destroying it closes the search.
class FolderListing {
public:
    virtual ~FolderListing() = default;
    // The next entry in listing order; false at the end.
    virtual bool Next(WalkEntry& entry) = 0;
};

// The file system as the walk reaches it.
class WalkFileSystem {
public:
    virtual ~WalkFileSystem() = default;
    // Opens a listing of a folder with a name pattern ("C:\Data\*.*"); nullptr when it can't be
    // opened (no match, access denied, path too long, vanished).
    virtual std::unique_ptr<FolderListing> List(const std::wstring& pattern) = 0;
    // The same, saying why a listing could not be opened: `error` is 0 when the folder is there
    // but nothing in it matches the pattern, else the system's error code (access denied, path
    // not found, ...). A file system that can't tell takes every nullptr for "nothing matches".
    virtual std::unique_ptr<FolderListing> TryList(const std::wstring& pattern, std::uint32_t& error) {
        error = 0;
        return List(pattern);
    }
    // A listed entry as the walk examines it: false when `path` is no existing file (a folder,
    // "." or "..", or a file gone since it was listed); otherwise true, and `signature` is the
    // file signature (engine/signature.h), the empty text when it can't be computed. `listed` is
    // the entry as the listing gave it: what it already tells needn't be asked again.
    virtual bool ExamineFile(const std::wstring& path, const WalkEntry& listed, std::string& signature) = 0;
    // The whole of an examined file (its length and whole-file CRC-32), asked for only when an
    // exact database line or the allow list needs it; nullptr when it can't be had, and then no
    // exact line matches the file and the allow list doesn't hold it.
    virtual std::unique_ptr<WholeFileSource> WholeFile(const std::wstring& path) {
        (void)path;
        return nullptr;
    }
    // What identifies the file ExamineFile examined last, at `path`, read from the open it was
    // examined through (its CRC left unknown); false when it can't be told. Asked only for a
    // hit, before EndExamination.
    virtual bool ExaminedIdentity(const std::wstring& path, FileIdentity& identity) {
        (void)path;
        identity = FileIdentity();
        return false;
    }
    // The walk is done with the file ExamineFile examined last (its verdict given): whatever was
    // kept open for it is let go, before anything is done to the file.
    virtual void EndExamination() {}
    // Conversions between the system's ANSI code page and UTF-16. A character the code page lacks
    // becomes the code page's default character.
    virtual std::wstring Widen(const std::string& text) = 0;
    virtual std::string Narrow(const std::wstring& text) = 0;
};

// The window's side of the walk: the controls it reads at the moment it needs them, what it shows,
// and the remedies it calls on a hit.
class WalkView {
public:
    virtual ~WalkView() = default;
    virtual std::wstring TargetText() = 0;         // txtLocation
    virtual bool AllFilesSelected() = 0;           // optAllFiles
    virtual std::string ExtensionEntryText() = 0;  // the selected entry of cboExt
    virtual bool WarningSoundTicked() = 0;         // chkSound
    virtual bool RepairDataTicked() = 0;           // chkRep

    virtual void ShowCurrentFile(const std::wstring& caption) = 0;  // lblScan
    virtual void SetProgressValue(int value) = 0;                   // prgScan, no upper limit
    // A row of lvwVirFound: the virus name, small icon 1, the path in "Location".
    virtual void AddResultRow(const std::string& virusName, const std::wstring& path) = 0;
    // The same for a file found only through an entry whose signature every small or unreadable
    // file has (MatchesAnyFile, engine/signature.h): listed like any other, but never ticked for
    // Delete by the program.
    virtual void AddUntickedResultRow(const std::string& virusName, const std::wstring& path) {
        AddResultRow(virusName, path);
    }
    // The same with what identifies the file that was judged (its CRC-32 where the verdict read
    // it), so that what is later done to the path is done only to that file. By default listed
    // as AddResultRow or AddUntickedResultRow list it.
    virtual void AddJudgedResultRow(const std::string& virusName, const std::wstring& path, bool matchesAnyFile,
                                    const FileIdentity& identity) {
        (void)identity;
        if (matchesAnyFile) {
            AddUntickedResultRow(virusName, path);
        } else {
            AddResultRow(virusName, path);
        }
    }
    // Every file the walk judged, hit or not, before its row (if any) is added.
    virtual void FileJudged(const std::wstring& path) { (void)path; }
    virtual void Beep(std::uint32_t frequency, std::uint32_t milliseconds) = 0;
    virtual void LetMessagesRun() = 0;
    // A folder of the tree whose listing could not be opened (`error`: the system's code): none of
    // its files and subfolders is examined. Counted in FoldersNotExamined before this call.
    virtual void FolderNotExamined(const std::wstring& folder, std::uint32_t error) {
        (void)folder;  // the window shows only the count
        (void)error;
    }

    // Ends every running process started from the file.
    virtual void EndProcessByFile(const std::wstring& path) = 0;
    // Writes the document a dropper carries next to it; `path` then names the document.
    virtual void RepairDocument(std::wstring& path, const std::string& family) = 0;
};

// The value the progress bar gets after `scanned` of `total` files: scanned x 100 / total in
// floating point, rounded to two decimals, then to a whole number, each exact half going to the
// even neighbour (1 of 8 gives 12, 3 of 8 gives 38). No upper limit. False when `total` is 0:
// the bar keeps its value.
bool ProgressValue(std::int32_t scanned, std::int32_t total, int& value);

class FileWalker {
public:
    // Each file is judged by JudgeFile (engine/verdict.h) against `database` and `allowed` (which
    // may be null: nothing is allowed).
    FileWalker(WalkFileSystem& files, WalkView& view, VirusDatabase& database, ScanValues& state,
               const AllowList* allowed = nullptr)
        : files_(files), view_(view), database_(database), state_(state), allowed_(allowed) {}

    // Resets the counters, settles ScanPattern, ExtensionPattern and ScanDisplayPrefix from the
    // window and counts the files below the target into TotalFiles.
    void CountFiles();
    // Adds the files of `folder` (ending in "\") and of its subfolders to TotalFiles.
    void CountFolder(const std::wstring& folder);
    // The same for `folder` alone; appends the subfolders the count goes on with.
    void CountFolderLevel(const std::wstring& folder, std::vector<std::wstring>& subfolders);
    // Adds every entry of `folder` that matches ExtensionPattern, file or folder, to TotalFiles.
    void CountPatternFiles(const std::wstring& folder);
    // Examines every file below `folder` that matches ScanPattern: a folder's own files first, then
    // its subfolders depth-first, in listing order; ends at the first entry seen after
    // StopRequested was set. Folders of any depth: the walk keeps its own stack. Every folder is
    // entered, dot-named ones (".git") too; only "." and ".." are passed over. A folder whose
    // listing can't be opened is counted in FoldersNotExamined and named to the view.
    void ScanFolder(const std::wstring& folder);
    // Eleven short tones rising from 1000 to 2000 hertz.
    void WarningBeep();

private:
    // The files of one folder; appends its subfolders. False when the walk was stopped.
    bool ScanFolderLevel(const std::wstring& folder, std::vector<std::wstring>& subfolders);
    void HandleHit(const std::wstring& path, const std::string& name, bool matchesAnyFile, const FileIdentity& identity);
    void NotExamined(const std::wstring& folder, std::uint32_t error);
    void UpdateProgress();

    WalkFileSystem& files_;
    WalkView& view_;
    VirusDatabase& database_;
    ScanValues& state_;
    const AllowList* allowed_;
    bool countOnlyPattern_ = false;  // set only while the count pass runs in extension mode
    std::wstring displayPrefix_;     // ScanDisplayPrefix as the walk shows it
};
