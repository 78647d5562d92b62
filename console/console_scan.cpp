/*
 * Runs the shared file walker for the console. ConsoleScan serves as the walker's view and wraps
 * the caller's file system in TargetFileSystem, whose examined hook calls Examined for each file
 * the walk reads. ScanTarget handles one target at a time: it narrows the listing to one name when
 * the target is a file, runs a count pass that lists nothing, and then runs the real walk.
 * Afterwards it adds the walker's per-target counters into the run totals and removes or
 * quarantines this target's detections. A clean file's OK line waits in cleanPending_ until the
 * next file or the end of the target, and a detection reported in between cancels it.
 */
#include "console/console_scan.h"

#include "console/utf8.h"
#include "engine/signature.h"
#include "scan/file_target.h"

#include <cstdio>
#include <utility>

namespace console {

namespace {

// A folder as the walk names it ("C:\\T\\sub\\"), for a message: without the last backslash
// unless it is a drive's root.
std::wstring FolderText(const std::wstring& folder) {
    // "C:\T\sub\" (size 9) loses its last backslash, while "C:\" (size 3) is kept whole, because a
    // bare "C:" names the drive's current folder rather than its root.
    if (folder.size() > 3 && folder.back() == L'\\') return folder.substr(0, folder.size() - 1);
    return folder;
}

std::wstring FileNameOf(const std::wstring& path) {
    // Either separator counts, and with none the whole path is the name: "C:\T\a.doc" gives
    // "a.doc".
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Kept until the next call; ScanTarget calls it for every target, with both empty for a folder, so
// a previous single-file target never narrows the next one.
void TargetFileSystem::Restrict(const std::wstring& folder, const std::wstring& name) {
    folder_ = folder;
    name_ = name;
}

// The default text carries only the number, such as "error 5"; the Win32 host overrides it with
// the system's message.
std::wstring ConsoleHost::ErrorReason(std::uint32_t error) { return L"error " + Decimal(error); }

std::unique_ptr<FolderListing> TargetFileSystem::List(const std::wstring& pattern) {
    std::uint32_t error = 0;
    return TryList(pattern, error);
}

// Cleared first so that a null result carries no stale error. While counting, every listing is
// null; with no name set the call passes straight through, and otherwise FileTargetFileSystem
// narrows the listing to folder_ + name_.
std::unique_ptr<FolderListing> TargetFileSystem::TryList(const std::wstring& pattern, std::uint32_t& error) {
    error = 0;
    if (counting_) return nullptr;
    if (name_.empty()) return files_.TryList(pattern, error);
    // The listing it hands out keeps nothing of the narrowing object.
    return FileTargetFileSystem(files_, folder_ + name_).TryList(pattern, error);
}

// The hook runs only for files the wrapped system could examine, before the walker looks the
// signature up, so Examined can print the previous file's OK line ahead of any detection line for
// this one.
bool TargetFileSystem::ExamineFile(const std::wstring& path, const WalkEntry& listed, std::string& signature) {
    if (!files_.ExamineFile(path, listed, signature)) return false;
    if (examined) examined(path, signature);
    return true;
}

ConsoleScan::ConsoleScan(WalkFileSystem& files, ConsoleHost& host, VirusDatabase& database, ScanValues& state,
                         const Options& options, QuarantineStore* quarantine, const AllowList* allowed)
    : files_(files),
      host_(host),
      database_(database),
      state_(state),
      options_(options),
      quarantine_(quarantine),
      allowed_(allowed) {
    // Each examined file reaches Examined through this hook, which captures this; files_ is a
    // member, so the hook and the object it points to end together.
    files_.examined = [this](const std::wstring& path, const std::string& signature) { Examined(path, signature); };
}

bool ConsoleScan::ScanTarget(const std::wstring& path) {
    if (state_.StopRequested) return false;
    const PathKind kind = host_.Kind(path);
    if (kind == PathKind::Missing) {
        host_.Err(path + L": no such file or folder");
        return false;
    }
    // Detections are kept for the whole run; remembering where this target's detections begin lets
    // ActOnDetections act only on the new ones.
    const std::size_t firstDetection = totals_.detections.size();
    FileWalker walker(files_, *this, database_, state_, allowed_);
    if (kind == PathKind::Folder) {
        files_.Restrict(std::wstring(), std::wstring());
        WalkFolder(walker, path);
    } else {
        // For "C:\T\a.doc" the folder is "C:\T\" and the name is "a.doc". With no backslash, npos
        // + 1 wraps to 0, so the folder is empty and the name is the whole path.
        const std::size_t slash = path.find_last_of(L'\\');
        const std::wstring folder = path.substr(0, slash + 1);
        files_.Restrict(folder, path.substr(slash + 1));
        WalkFolder(walker, folder);
    }
    // Prints the last file's OK line, since no following file will flush it.
    FlushClean();
    // The walker's counters restart with each target (CountFiles resets them), so they are added
    // here rather than read once at the end of the run.
    totals_.filesScanned += state_.FilesScanned;
    totals_.filesInfected += state_.FilesInfected;
    totals_.filesRepaired += state_.FilesRepaired;
    totals_.filesNotExamined += state_.FilesNotExamined;
    totals_.foldersNotExamined += state_.FoldersNotExamined;
    // Removal after the walk: the repair has read each dropper by then.
    ActOnDetections(firstDetection);
    return !state_.StopRequested;
}

void ConsoleScan::WalkFolder(FileWalker& walker, const std::wstring& folder) {
    // Set first, since TargetText hands it to the walker.
    target_ = folder;
    // While counting, every listing is null, so the count pass only settles the patterns; counting
    // must be off again before ScanFolder, or the walk would list nothing.
    files_.SetCounting(true);
    walker.CountFiles();  // settles the patterns and resets the counters; lists nothing
    files_.SetCounting(false);
    state_.FilesNotExamined = 0;  // this target's own
    state_.FoldersNotExamined = 0;
    walker.ScanFolder(folder);
}

// In signature mode every file gets a line or a warning and nothing is looked up. Otherwise an
// unreadable file is counted and reported, and a readable one becomes the pending clean file.
void ConsoleScan::Examined(const std::wstring& path, const std::string& signature) {
    FlushClean();
    // Kept so AddDetection can tell whether an any-file match came through the empty signature or
    // the small-file one.
    lastSignature_ = signature;
    if (options_.mode == Mode::Signature) {
        if (signature.empty()) {
            ++signatureWarnings_;
            host_.Err(path + L": cannot be read (" + host_.UnreadableReason(path) + L"): no line written");
        } else if (options_.sampled && signature == kSmallFileSignature) {
            ++signatureWarnings_;
            host_.Err(path + L": signature 17FFF7AB is that of every file shorter than 512 bytes: no line written");
        } else if (options_.sampled) {
            // A sampled line is "name;signature", where the name is --name's text when given and
            // otherwise the file name alone.
            host_.Out((options_.hasName ? options_.name : FileNameOf(path)) + L";" + files_.Widen(signature));
        } else {
            // An exact line names this one file, whatever its signature.
            const std::unique_ptr<WholeFileSource> whole = files_.WholeFile(path);
            ExactFacts facts;
            // A missing source, a failed CRC or a failed size all give the same unreadable
            // message.
            if (!whole || !whole->Crc32(facts.crc) || !whole->Size(facts.size)) {
                ++signatureWarnings_;
                host_.Err(path + L": cannot be read (" + host_.UnreadableReason(path) + L"): no line written");
            } else {
                // The first character of the exact line text is dropped, and the chosen name is
                // put in front with its own semicolon.
                host_.Out((options_.hasName ? options_.name : FileNameOf(path)) + L";" +
                          files_.Widen(ExactLineText(std::string(), signature, facts).substr(1)));
            }
        }
        return;
    }
    if (signature.empty()) {
        ++totals_.filesUnreadable;
        host_.Err(path + L": cannot be read (" + host_.UnreadableReason(path) + L")");
        return;
    }
    // Not printed yet: a detection reported next clears it, and the next file or the end of the
    // target prints it.
    cleanPending_ = path;
}

void ConsoleScan::FlushClean() {
    // Only --verbose prints OK lines, but the pending path is cleared either way.
    if (!cleanPending_.empty() && options_.verbose) host_.Out(cleanPending_ + L": OK");
    cleanPending_.clear();
}

void ConsoleScan::AddResultRow(const std::string& virusName, const std::wstring& path) {
    AddDetection(virusName, path, false);
}

void ConsoleScan::AddUntickedResultRow(const std::string& virusName, const std::wstring& path) {
    AddDetection(virusName, path, true);
}

// Clears the pending OK line, so the file examined last gets none once a detection follows it, and
// records the detection for ActOnDetections.
void ConsoleScan::AddDetection(const std::string& virusName, const std::wstring& path, bool anyFile) {
    cleanPending_.clear();
    totals_.detections.push_back({path, virusName, anyFile});
    std::wstring line = path + L": " + files_.Widen(virusName) + L" FOUND";
    if (anyFile) {
        // An entry that names every small (or every unreadable) file says nothing about this one:
        // the file stays where it is, whatever was asked.
        line += lastSignature_.empty() ? L" (only through the empty signature, which every file that cannot be read has"
                                       : L" (only through signature 17FFF7AB, which every file shorter than 512 bytes has";
        // The note names the action that was asked for and skipped; with no action asked, the
        // parenthesis holds only the reason.
        if (options_.action == FileAction::Remove) line += L": not removed";
        if (options_.action == FileAction::Quarantine) line += L": not quarantined";
        line += L")";
    }
    host_.Out(line);
}

void ConsoleScan::LetMessagesRun() {
    // Ctrl+C arrives on a thread of its own; the walk sees it here, after the file it examined.
    if (host_.StopPressed()) state_.StopRequested = true;
}

bool ConsoleScan::StopNow() {
    // Once set, the flag stays set, and the host is asked only while it is still clear.
    if (!state_.StopRequested && host_.StopPressed()) state_.StopRequested = true;
    return state_.StopRequested;
}

void ConsoleScan::FolderNotExamined(const std::wstring& folder, std::uint32_t error) {
    host_.Err(FolderText(folder) + L": cannot be listed (" + host_.ErrorReason(error) + L"): not examined");
}

void ConsoleScan::EndProcessByFile(const std::wstring& path) {
    if (options_.endProcesses) host_.EndProcessByFile(path);
}

void ConsoleScan::RepairDocument(std::wstring& path, const std::string& family) {
    const std::wstring dropper = path;
    host_.RepairDocument(path, family);
    // The host may write the repaired document elsewhere and change path; a changed path is
    // reported unless --quiet is given.
    if (path != dropper && !options_.quiet) host_.Out(dropper + L": document written to " + path);
}

void ConsoleScan::ActOnDetections(std::size_t first) {
    if (options_.action == FileAction::None) return;
    // Only this target's detections, from first onward.
    for (std::size_t i = first; i < totals_.detections.size(); ++i) {
        const Detection& detection = totals_.detections[i];
        if (detection.anyFile) continue;  // never acted on: said on its line
        // A file reached through two PATHs is acted on once.
        if (actedOn_.count(detection.path)) continue;
        // After Ctrl+C nothing more is touched, not even what was found before it.
        if (StopNow()) {
            // Counted as untouched, not as action failures.
            ++totals_.detectionsUntouched;
            continue;
        }
        // Inserted before the attempt, so a file whose removal failed is not tried again through
        // another detection.
        actedOn_.insert(detection.path);
        std::wstring reason;
        if (options_.action == FileAction::Remove) {
            if (host_.Remove(detection.path, reason)) {
                if (!options_.quiet) host_.Out(detection.path + L": removed");
                continue;
            }
        } else if (quarantine_ && quarantine_->Put(detection.path, detection.virusName, reason)) {
            if (!options_.quiet) host_.Out(detection.path + L": quarantined");
            continue;
        } else if (!quarantine_) {
            reason = L"no quarantine is available";
        }
        // Reached after a failed removal, a failed Put (with the store's reason) or a missing
        // store.
        ++actionFailures_;
        host_.Err(detection.path + L": not " +
                  (options_.action == FileAction::Remove ? std::wstring(L"removed") : std::wstring(L"quarantined")) +
                  L" (" + reason + L")");
    }
}

std::wstring AnyFileEntriesWarning(const VirusDatabase& database) {
    constexpr std::size_t kNamesShown = 5;
    const std::vector<std::size_t> entries = database.EntriesMatchingAnyFile();
    if (entries.empty()) return std::wstring();
    const VirusDatabase::TextList names = database.VirusNames();
    const VirusDatabase::TextList signatures = database.VirusSignatures();
    std::wstring text = L"warning: the virus database holds entries that match files of every kind: ";
    for (std::size_t i = 0; i < entries.size() && i < kNamesShown; ++i) {
        // The indices from EntriesMatchingAnyFile index the name list and the signature list
        // alike.
        const std::string name(names[entries[i]]);
        if (i > 0) text += L", ";
        // The database is ASCII by its naming scheme; any other byte is shown as it comes.
        for (char c : name) text += wchar_t(static_cast<unsigned char>(c));
        // An empty signature matches every unreadable file; the other any-file signature matches
        // every short file.
        text += signatures[entries[i]].empty() ? L" (no signature: every file that cannot be read)"
                                               : L" (17FFF7AB: every file shorter than 512 bytes)";
    }
    // Seven such entries show five names followed by " and 2 more".
    if (entries.size() > kNamesShown) text += L" and " + Decimal(std::int64_t(entries.size() - kNamesShown)) + L" more";
    text += L"; files found only through them are listed, never removed or quarantined";
    return text;
}

std::wstring SummaryLine(const std::wstring& label, std::int64_t count) {
    return label + L": " + Decimal(count);
}

std::wstring DurationText(double seconds) {
    // A negative value and NaN both fail this test and become 0, so NaN prints as "0.00 s".
    if (!(seconds >= 0)) seconds = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    // The formatted text is ASCII, so each char widens to one wchar_t.
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

}  // namespace console
