// The console scanner's view of the walk over an in-memory tree: the lines it prints, what it
// sums over several targets, a file as a target, Ctrl+C, --signature lines and their warnings,
// and the remedies it calls (only those asked for, removal after the repair has read the file).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/console_scan.h"

using namespace console;

namespace {

// Upper-cases ASCII letters only and leaves every other character as it is, so "c:\T\a.exe"
// becomes "C:\T\A.EXE"; the tree uses it for keys so that lookups ignore the case of ASCII
// letters.
std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z') c = wchar_t(c - L'a' + L'A');
    return text;
}

// Files by full path with the signature each gives ("" unreadable); folders end in "\".
// Listing order is the order of the map (case-folded names).
class Tree final : public WalkFileSystem {
public:
    // Each file is keyed by its upper-cased path and keeps its own spelling; each folder above it
    // gets an entry with an empty signature. The search starts at index 3, past "C:\", so the
    // drive root is never an entry. It stops at a slash that ends the path. For
    // "C:\T\sub\dropper.exe" the slashes at 4 and 8 add "C:\T\" and "C:\T\sub\".
    explicit Tree(const std::map<std::wstring, std::string>& files) {
        for (const auto& [path, signature] : files) {
            entries_[Upper(path)] = {path, signature};
            // Every folder on the way.
            for (std::size_t slash = path.find(L'\\', 3); slash != std::wstring::npos && slash + 1 < path.size();
                 slash = path.find(L'\\', slash + 1))
                entries_[Upper(path.substr(0, slash + 1))] = {path.substr(0, slash + 1), ""};
        }
    }

    // Same as TryList, with the error code dropped.
    std::unique_ptr<FolderListing> List(const std::wstring& pattern) override {
        std::uint32_t error = 0;
        return TryList(pattern, error);
    }

    // Splits the pattern at its last backslash into the folder, which keeps the backslash, and the
    // mask. A folder in denied gives error 5 and no listing. Otherwise it lists the direct
    // children whose names the mask accepts. The result is null when nothing is listed, with error
    // 0.
    std::unique_ptr<FolderListing> TryList(const std::wstring& pattern, std::uint32_t& error) override {
        error = 0;
        const std::size_t slash = pattern.rfind(L'\\');
        const std::wstring folder = Upper(pattern.substr(0, slash + 1));
        if (denied.count(folder)) {
            error = 5;  // access denied
            return nullptr;
        }
        const std::wstring mask = Upper(pattern.substr(slash + 1));
        std::vector<WalkEntry> listed;
        // Wildcard listings begin with "." and "..", as a real directory listing does, so a
        // wildcard listing is never empty and is null only when denied.
        if (mask == L"*" || mask == L"*.*") {
            listed.push_back({L".", true, false});
            listed.push_back({L"..", true, false});
        }
        for (const auto& [key, entry] : entries_) {
            // The folder's own key equals the prefix, so the length test leaves it out.
            if (key.size() <= folder.size() || key.compare(0, folder.size(), folder) != 0) continue;
            // Upper keeps the length, so cutting the original-case path at the upper-case folder's
            // length gives the child's own spelling.
            std::wstring rest = entry.path.substr(folder.size());
            const bool isFolder = rest.back() == L'\\';
            if (isFolder) rest.pop_back();
            if (rest.find(L'\\') != std::wstring::npos) continue;  // deeper down
            const std::wstring upper = Upper(rest);
            // Besides the two wildcards, only masks of five characters such as "*.EXE" are
            // understood: the name's last four characters must equal ".EXE". The name must be
            // longer than four, so ".exe" alone does not match. Folders rarely pass such a mask,
            // so an extension listing leaves subfolders out.
            const bool match = mask == L"*" || mask == L"*.*" ||
                               (mask.size() == 5 && upper.size() > 4 && upper.compare(upper.size() - 4, 4, mask.substr(1)) == 0);
            if (match) listed.push_back({rest, isFolder, false});
        }
        if (listed.empty()) return nullptr;
        return std::make_unique<Listing>(std::move(listed));
    }

    // Folders and unknown paths are not examined. A known file gives its stored signature and true
    // even when that signature is empty, which is how an unreadable file is shown.
    bool ExamineFile(const std::wstring& path, const WalkEntry& listed, std::string& signature) override {
        if (listed.folder) return false;
        const auto found = entries_.find(Upper(path));
        if (found == entries_.end()) return false;
        signature = found->second.signature;
        return true;
    }
    // Only files put into whole have whole-file facts. Their SHA-256 is passed on only when sha256
    // also holds the same upper-case path.
    std::unique_ptr<WholeFileSource> WholeFile(const std::wstring& path) override {
        const auto found = whole.find(Upper(path));
        if (found == whole.end()) return nullptr;
        const auto hashed = sha256.find(Upper(path));
        if (hashed == sha256.end()) return std::make_unique<KnownWholeFile>(found->second);
        return std::make_unique<KnownWholeFile>(found->second, hashed->second);
    }
    // The length and whole-file CRC of files by upper-case path; a file without is unreadable.
    std::map<std::wstring, ExactFacts> whole;
    // Their SHA-256, where one is known.
    std::map<std::wstring, Sha256Digest> sha256;
    // Widens byte by byte, with no decoding of multibyte text.
    std::wstring Widen(const std::string& text) override { return std::wstring(text.begin(), text.end()); }
    // Characters above 0xFF cannot be kept in one byte and become '?'.
    std::string Narrow(const std::wstring& text) override {
        std::string out;
        for (wchar_t c : text) out += c < 0x100 ? char(c) : '?';
        return out;
    }

    // Compared with the upper-cased folder part of the pattern, so an entry must be upper case and
    // end in a backslash, as in "C:\T\SUB\".
    std::set<std::wstring> denied;  // folders (upper case, ending in "\\") whose listing is refused

private:
    // The path in its own case, and the signature, which is empty for folders and unreadable
    // files.
    struct Entry {
        std::wstring path;
        std::string signature;
    };
    // Hands out a prepared vector of entries in order, one per Next call, and returns false once
    // all have been given.
    class Listing final : public FolderListing {
    public:
        explicit Listing(std::vector<WalkEntry> entries) : entries_(std::move(entries)) {}
        bool Next(WalkEntry& entry) override {
            if (at_ >= entries_.size()) return false;
            entry = entries_[at_++];
            return true;
        }

    private:
        std::vector<WalkEntry> entries_;
        // Index of the next entry to hand out.
        std::size_t at_ = 0;
    };
    // Keyed by upper-case path. A folder's key ends in a backslash, so it sorts apart from a file
    // of the same name.
    std::map<std::wstring, Entry> entries_;
};

// Keeps every output line, error line and remedy call in the order they came, so tests can compare
// whole sequences.
class RecordingHost final : public ConsoleHost {
public:
    void Out(const std::wstring& line) override { out.push_back(line); }
    void Err(const std::wstring& line) override { err.push_back(line); }
    // Only these three exact spellings are folders. Any path containing "missing" is missing, and
    // any other path counts as a file, even one the tree does not hold or one spelled in another
    // case.
    PathKind Kind(const std::wstring& path) override {
        if (path == L"C:\\T\\" || path == L"C:\\U\\" || path == L"C:\\T\\sub\\") return PathKind::Folder;
        if (path.find(L"missing") != std::wstring::npos) return PathKind::Missing;
        return PathKind::File;
    }
    // With stopAfter below zero the && short-circuits, so it never counts and never stops.
    // Otherwise calls numbered below stopAfter return false and every later call returns true.
    // With stopAfter 2, the first two calls give false and the third gives true.
    bool StopPressed() override { return stopAfter >= 0 && int(checks++) >= stopAfter; }
    void EndProcessByFile(const std::wstring& path) override { calls.push_back(L"end " + path); }
    // Records the call and changes the caller's path by replacing its last four characters with
    // ".doc". For example, "C:\T\sub\dropper.exe" becomes "C:\T\sub\dropper.doc", the name the
    // scan then reports and logs.
    void RepairDocument(std::wstring& path, const std::string& family) override {
        calls.push_back(L"repair " + path + L" " + std::wstring(family.begin(), family.end()));
        path = path.substr(0, path.size() - 4) + L".doc";
    }
    std::wstring UnreadableReason(const std::wstring&) override { return L"Access denied"; }
    // Error 5 is the code TryList sets for a denied folder.
    std::wstring ErrorReason(std::uint32_t error) override { return error == 5 ? L"Access denied" : L"?"; }
    // Every attempt is recorded. Only paths containing "locked" fail, with the reason "in use".
    // The tree is left untouched, so a removed file is still listed on a later walk.
    bool Remove(const std::wstring& path, std::wstring& reason) override {
        calls.push_back(L"remove " + path);
        if (path.find(L"locked") == std::wstring::npos) return true;
        reason = L"in use";
        return false;
    }

    // Console lines on standard output, error lines, and remedy calls such as "end ...", "repair
    // ..." and "remove ..." in order.
    std::vector<std::wstring> out, err, calls;
    int stopAfter = -1;  // StopPressed turns true at this check
    // How many times StopPressed has been asked since stopAfter was set to zero or more.
    unsigned checks = 0;
};

// The tree of most tests: two infected files, one clean, one unreadable, a subfolder and a
// dot-folder, walked like any other.
const std::map<std::wstring, std::string> kTree = {
    {L"C:\\T\\a.exe", "AAAA1111"},
    {L"C:\\T\\clean.txt", "C1EA9"},
    {L"C:\\T\\locked.dll", ""},
    {L"C:\\T\\sub\\dropper.exe", "D0D0"},
    {L"C:\\T\\sub\\z.txt", "C1EA9"},
    {L"C:\\T\\.git\\a.exe", "AAAA1111"},
    {L"C:\\U\\b.exe", "AAAA1111"},
};
// A title line, then name;signature entries separated by CRLF. They match the signatures of a.exe,
// b.exe and dropper.exe, and none matches the signature the two clean files share.
const char kDatabase[] = "title\r\nW32.TEST.A;AAAA1111\r\nTH.DROP.VB.DU.1;D0D0\r\n";

// Bundles one scan's collaborators with fresh defaults.
struct Rig {
    Tree tree{kTree};
    RecordingHost host;
    VirusDatabase database{kDatabase};
    ScanValues state;
    Options options;
    std::unique_ptr<ConsoleScan> scan;

    // The scan is built on the first call only. Tests set options or replace tree before that
    // call, and the scan then sees those settings.
    ConsoleScan& Scan() {
        if (!scan) scan = std::make_unique<ConsoleScan>(tree, host, database, state, options);
        return *scan;
    }
};

}  // namespace

// Seven files over the two folder targets: six under C:\T\, dot-folder included, and b.exe under
// C:\U\.
TEST(ConsoleScan, PrintsEachDetectionAndSumsTheTargets) {
    Rig run;
    EXPECT_TRUE(run.Scan().ScanTarget(L"C:\\T\\"));
    EXPECT_TRUE(run.Scan().ScanTarget(L"C:\\U\\"));
    // A target the host calls missing gives false and an error line, and adds to no total.
    EXPECT_FALSE(run.Scan().ScanTarget(L"C:\\missing"));
    // A folder's own files first, then its subfolders; the dot-folder is walked like any other.
    EXPECT_EQ(run.host.out, (std::vector<std::wstring>{L"C:\\T\\a.exe: W32.TEST.A FOUND",
                                                       L"C:\\T\\.git\\a.exe: W32.TEST.A FOUND",
                                                       L"C:\\T\\sub\\dropper.exe: TH.DROP.VB.DU.1 FOUND",
                                                       L"C:\\U\\b.exe: W32.TEST.A FOUND"}));
    EXPECT_EQ(run.host.err, (std::vector<std::wstring>{L"C:\\T\\locked.dll: cannot be read (Access denied)",
                                                       L"C:\\missing: no such file or folder"}));
    // The totals run on across every ScanTarget call of the same scan.
    const ScanTotals& totals = run.Scan().totals();
    EXPECT_EQ(totals.filesScanned, 7);  // the unreadable file is examined and counted, as in the window
    EXPECT_EQ(totals.filesUnreadable, 1);
    EXPECT_EQ(totals.filesInfected, 1);  // the walker's count: the dropper family alone
    EXPECT_EQ(totals.filesRepaired, 0);
    ASSERT_EQ(totals.detections.size(), 4u);
    // Detections follow the output order, so the dropper is the third.
    EXPECT_EQ(totals.detections[2].virusName, "TH.DROP.VB.DU.1");
    // The report body the log is made of, as the window writes it.
    EXPECT_EQ(run.state.ReportBody, "    Virus Found\t\t\t: C:\\T\\a.exe\r\n"
                                    "    Virus Found\t\t\t: C:\\T\\.git\\a.exe\r\n"
                                    "    Virus Found\t\t\t: C:\\T\\sub\\dropper.exe\r\n"
                                    "    Virus Found\t\t\t: C:\\U\\b.exe\r\n");
    // Nothing asked for, nothing done.
    EXPECT_TRUE(run.host.calls.empty());
}

// Each readable clean file gets exactly one OK line, placed where the walk meets it. The
// unreadable file gets no OK line; it is reported on the error stream.
TEST(ConsoleScan, VerboseNamesEveryCleanFileOnce) {
    Rig run;
    run.options.verbose = true;
    run.Scan().ScanTarget(L"C:\\T\\");
    EXPECT_EQ(run.host.out, (std::vector<std::wstring>{L"C:\\T\\a.exe: W32.TEST.A FOUND", L"C:\\T\\clean.txt: OK",
                                                       L"C:\\T\\.git\\a.exe: W32.TEST.A FOUND",
                                                       L"C:\\T\\sub\\dropper.exe: TH.DROP.VB.DU.1 FOUND",
                                                       L"C:\\T\\sub\\z.txt: OK"}));
}

// A named file is examined on its own, with no folder walk, and each case uses a fresh Rig so its
// count starts at zero.
TEST(ConsoleScan, AFileTargetIsTheOnlyFileExamined) {
    const struct {
        std::wstring target;
        std::vector<std::wstring> out;
        int scanned;
    } cases[] = {
        {L"C:\\T\\a.exe", {L"C:\\T\\a.exe: W32.TEST.A FOUND"}, 1},
        {L"C:\\T\\A.EXE", {L"C:\\T\\a.exe: W32.TEST.A FOUND"}, 1},  // named in another case: the file's own name
        {L"C:\\T\\clean.txt", {}, 1},
        {L"C:\\T\\sub\\dropper.exe", {L"C:\\T\\sub\\dropper.exe: TH.DROP.VB.DU.1 FOUND"}, 1},
    };
    for (const auto& c : cases) {
        Rig run;
        // The upper-case target is still printed with the spelling the tree lists, "a.exe".
        EXPECT_TRUE(run.Scan().ScanTarget(c.target));
        EXPECT_EQ(run.host.out, c.out);
        EXPECT_EQ(run.Scan().totals().filesScanned, c.scanned);
    }
    // With an extension chosen, a named file of another extension is not examined.
    Rig run;
    // The chosen extension applies to a named file as well, so a.exe is skipped and nothing is
    // counted.
    run.options.extensionEntry = "*.DLL - Application Extension";
    run.Scan().ScanTarget(L"C:\\T\\a.exe");
    EXPECT_EQ(run.Scan().totals().filesScanned, 0);
}

// The three .exe files include one in sub and one in .git, which the tree lists only under a
// wildcard mask. So the subfolders are still walked while only .exe files are examined.
TEST(ConsoleScan, ExtensionModeExaminesThoseFilesAlone) {
    Rig run;
    run.options.extensionEntry = "*.EXE - Application";
    run.Scan().ScanTarget(L"C:\\T\\");
    EXPECT_EQ(run.Scan().totals().filesScanned, 3);  // a.exe, .git\a.exe, sub\dropper.exe
    EXPECT_TRUE(run.host.err.empty()) << "the unreadable .dll is not examined";
}

TEST(ConsoleScan, CtrlCStopsAfterTheCurrentFileAndEndsTheRun) {
    Rig run;
    // The very first StopPressed call returns true.
    run.host.stopAfter = 0;  // pressed while the first file is examined
    // A stopped target returns false even though it did examine a file.
    EXPECT_FALSE(run.Scan().ScanTarget(L"C:\\T\\"));
    EXPECT_TRUE(run.Scan().stopped());
    EXPECT_EQ(run.Scan().totals().filesScanned, 1);
    EXPECT_EQ(run.host.out, std::vector<std::wstring>{L"C:\\T\\a.exe: W32.TEST.A FOUND"});
    // No later target is begun.
    EXPECT_FALSE(run.Scan().ScanTarget(L"C:\\U\\"));
    EXPECT_EQ(run.Scan().totals().filesScanned, 1);
    EXPECT_EQ(run.state.ReportBody, "    Virus Found\t\t\t: C:\\T\\a.exe\r\n");
}

// Ending processes and repair happen per detection during the walk. Removal waits until the walk
// has ended, so the repair has already read the dropper.
TEST(ConsoleScan, RemedyOptionsCallTheRemediesInTheWindowsOrder) {
    Rig run;
    run.options.endProcesses = true;
    run.options.repair = true;
    run.options.action = FileAction::Remove;
    // Replacing the tree before the first Scan() call means the scan walks this tree.
    run.tree = Tree({{L"C:\\T\\a.exe", "AAAA1111"}, {L"C:\\T\\locked.exe", "AAAA1111"}, {L"C:\\T\\sub\\dropper.exe", "D0D0"}});
    run.Scan().ScanTarget(L"C:\\T\\");
    EXPECT_EQ(run.host.calls, (std::vector<std::wstring>{
                                  L"end C:\\T\\a.exe", L"end C:\\T\\locked.exe", L"end C:\\T\\sub\\dropper.exe",
                                  L"repair C:\\T\\sub\\dropper.exe fluburung",
                                  // after the walk, once the repair has read the dropper
                                  L"remove C:\\T\\a.exe", L"remove C:\\T\\locked.exe", L"remove C:\\T\\sub\\dropper.exe"}));
    EXPECT_EQ(run.Scan().totals().filesRepaired, 1);
    // One failed removal is counted and reported on the error stream, and the scan goes on with
    // the next file.
    EXPECT_EQ(run.Scan().actionFailures(), 1);
    EXPECT_EQ(run.host.err, std::vector<std::wstring>{L"C:\\T\\locked.exe: not removed (in use)"});
    const std::vector<std::wstring> expectedOut = {
        L"C:\\T\\a.exe: W32.TEST.A FOUND",
        L"C:\\T\\locked.exe: W32.TEST.A FOUND",
        L"C:\\T\\sub\\dropper.exe: TH.DROP.VB.DU.1 FOUND",
        L"C:\\T\\sub\\dropper.exe: document written to C:\\T\\sub\\dropper.doc",
        L"C:\\T\\a.exe: removed",
        L"C:\\T\\sub\\dropper.exe: removed",
    };
    EXPECT_EQ(run.host.out, expectedOut);
    // The repaired document is logged under the new path that RepairDocument gave back.
    EXPECT_NE(run.state.ReportBody.find("    Repaired\t\t\t: C:\\T\\sub\\dropper.doc\r\n"), std::string::npos);
}

TEST(ConsoleScan, QuarantineGoesThroughItsStore) {
    // Records each file put into quarantine with the virus name the scan passes along, and never
    // fails.
    class Store final : public QuarantineStore {
    public:
        bool Put(const std::wstring& path, const std::string& virusName, std::wstring&) override {
            put.push_back(path + L" " + std::wstring(virusName.begin(), virusName.end()));
            return true;
        }
        std::vector<std::wstring> put;
    } store;
    Rig run;
    run.options.action = FileAction::Quarantine;
    run.tree = Tree({{L"C:\\T\\a.exe", "AAAA1111"}});
    // Built directly, not through Rig, so the store can be passed in.
    ConsoleScan scan(run.tree, run.host, run.database, run.state, run.options, &store);
    scan.ScanTarget(L"C:\\T\\");
    EXPECT_EQ(store.put, std::vector<std::wstring>{L"C:\\T\\a.exe W32.TEST.A"});
    EXPECT_EQ(run.host.out.back(), L"C:\\T\\a.exe: quarantined");
    // Quarantining does not also call the host's Remove.
    EXPECT_TRUE(run.host.calls.empty()) << "not removed";

    // Without a store nothing is moved, and the file is named as not quarantined.
    Rig without;
    without.options.action = FileAction::Quarantine;
    without.tree = Tree({{L"C:\\T\\a.exe", "AAAA1111"}});
    without.Scan().ScanTarget(L"C:\\T\\");
    // Without a store, quarantine fails for each detection and each failure is counted.
    EXPECT_EQ(without.Scan().actionFailures(), 1);
    EXPECT_EQ(without.host.err, std::vector<std::wstring>{L"C:\\T\\a.exe: not quarantined (no quarantine is available)"});
}

// In signature mode a line is the file's name without its folder, then ";", then its signature. No
// database is needed, and files in subfolders follow their parent's files.
TEST(ConsoleScan, SignatureLinesWithWarningsForUselessSignatures) {
    Rig run;
    run.options.mode = Mode::Signature;
    run.options.sampled = true;
    run.tree = Tree({{L"C:\\T\\a.exe", "5B19BD84"}, {L"C:\\T\\small.txt", "17FFF7AB"}, {L"C:\\T\\locked.dll", ""},
                     {L"C:\\T\\sub\\b.bin", "C52E528"}});
    VirusDatabase nothing;
    ConsoleScan scan(run.tree, run.host, nothing, run.state, run.options);
    scan.ScanTarget(L"C:\\T\\");
    EXPECT_EQ(run.host.out, (std::vector<std::wstring>{L"a.exe;5B19BD84", L"b.bin;C52E528"}));
    ASSERT_EQ(run.host.err.size(), 2u);
    // An unreadable file gives no line, only an error that counts as a signature warning.
    EXPECT_EQ(run.host.err[0], L"C:\\T\\locked.dll: cannot be read (Access denied): no line written");
    // The second warning is small.txt's signature, checked by prefix only; together with the
    // unreadable file it makes the count of 2.
    EXPECT_NE(run.host.err[1].find(L"C:\\T\\small.txt: signature 17FFF7AB"), std::wstring::npos);
    EXPECT_EQ(scan.signatureWarnings(), 2);

    Rig named;
    named.options.mode = Mode::Signature;
    named.options.sampled = true;
    // With a name given, it replaces each file name in the line, and lines follow the order of the
    // targets, so b.exe comes first.
    named.options.hasName = true;
    named.options.name = L"W32.SAMPLE.A";
    named.tree = Tree({{L"C:\\T\\a.exe", "5B19BD84"}, {L"C:\\T\\b.exe", "1"}});
    ConsoleScan namedScan(named.tree, named.host, nothing, named.state, named.options);
    namedScan.ScanTarget(L"C:\\T\\b.exe");
    namedScan.ScanTarget(L"C:\\T\\a.exe");
    EXPECT_EQ(named.host.out, (std::vector<std::wstring>{L"W32.SAMPLE.A;1", L"W32.SAMPLE.A;5B19BD84"}));
}

// A store that records what it is given.
class RecordingStore final : public QuarantineStore {
public:
    // Keeps only the paths, in the order given.
    bool Put(const std::wstring& path, const std::string&, std::wstring&) override {
        put.push_back(path);
        return true;
    }
    std::vector<std::wstring> put;
};

TEST(ConsoleScan, CatchAllDetectionsAreListedButNeverRemovedOrQuarantined) {
    const std::map<std::wstring, std::string> tree = {
        {L"C:\\T\\a.exe", "AAAA1111"}, {L"C:\\T\\small.txt", "17FFF7AB"}, {L"C:\\T\\unreadable.dll", ""}};
    // W32.SMALL carries the signature this suite gives small files, and W32.EMPTY has an empty
    // signature, so every unreadable file matches it.
    const char database[] = "title\r\nW32.TEST.A;AAAA1111\r\nW32.SMALL;17FFF7AB\r\nW32.EMPTY;\r\n";
    for (const FileAction action : {FileAction::None, FileAction::Remove, FileAction::Quarantine}) {
        Rig run;
        run.tree = Tree(tree);
        run.database.Load(database);
        run.options.action = action;
        RecordingStore store;
        ConsoleScan scan(run.tree, run.host, run.database, run.state, run.options, &store);
        scan.ScanTarget(L"C:\\T\\");
        // With remove or quarantine chosen, the note also says the file was not acted on. With no
        // action the note is left out.
        const std::wstring not_ = action == FileAction::Remove ? L": not removed"
                                  : action == FileAction::Quarantine ? L": not quarantined" : L"";
        const std::vector<std::wstring> found = {
            L"C:\\T\\a.exe: W32.TEST.A FOUND",
            L"C:\\T\\small.txt: W32.SMALL FOUND (only through signature 17FFF7AB, which every file shorter than 512 bytes has" + not_ + L")",
            L"C:\\T\\unreadable.dll: W32.EMPTY FOUND (only through the empty signature, which every file that cannot be read has" + not_ + L")",
        };
        // Only the first three lines are compared, because a removal or quarantine line for a.exe
        // may follow.
        EXPECT_EQ(std::vector<std::wstring>(run.host.out.begin(), run.host.out.begin() + 3), found);
        EXPECT_EQ(scan.totals().detections.size(), 3u) << "listed, and counted as found";
        // Only the file found through its own signature is acted on.
        const std::vector<std::wstring> actedOn = action == FileAction::None ? std::vector<std::wstring>{}
                                                                             : std::vector<std::wstring>{L"C:\\T\\a.exe"};
        EXPECT_EQ(store.put, action == FileAction::Quarantine ? actedOn : std::vector<std::wstring>{});
        EXPECT_EQ(run.host.calls, action == FileAction::Remove ? std::vector<std::wstring>{L"remove C:\\T\\a.exe"}
                                                               : std::vector<std::wstring>{});
        // Skipping a catch-all detection does not count as a failed action.
        EXPECT_EQ(scan.actionFailures(), 0);
    }
    // The warning at the start names both entries.
    const std::wstring warning = AnyFileEntriesWarning(VirusDatabase(database));
    EXPECT_EQ(warning, L"warning: the virus database holds entries that match files of every kind: "
                       L"W32.SMALL (17FFF7AB: every file shorter than 512 bytes), "
                       L"W32.EMPTY (no signature: every file that cannot be read); "
                       L"files found only through them are listed, never removed or quarantined");
    // kDatabase has no catch-all entry, so there is no warning.
    EXPECT_EQ(AnyFileEntriesWarning(VirusDatabase(kDatabase)), L"") << "none for a sound database";
    std::string many = "title\r\n";
    // Eight catch-all entries numbered 0 to 7.
    for (int i = 0; i < 8; ++i) many += "W32.SMALL." + std::to_string(i) + ";17FFF7AB\r\n";
    const std::wstring more = AnyFileEntriesWarning(VirusDatabase(many));
    // The first five entries are named and the other 8 - 5 = 3 are only counted.
    EXPECT_NE(more.find(L"W32.SMALL.4 (17FFF7AB"), std::wstring::npos);
    EXPECT_EQ(more.find(L"W32.SMALL.5"), std::wstring::npos);
    EXPECT_NE(more.find(L" and 3 more;"), std::wstring::npos) << more;
}

TEST(ConsoleScan, AfterCtrlCNothingMoreIsRemovedOrQuarantined) {
    const std::map<std::wstring, std::string> tree = {
        {L"C:\\T\\a.exe", "AAAA1111"}, {L"C:\\T\\b.exe", "AAAA1111"}, {L"C:\\T\\c.exe", "AAAA1111"}};
    // StopPressed is asked after each of the three files (checks 0 to 2), then before each action.
    const struct {
        const char* what;
        int stopAfter;
        std::vector<std::wstring> actedOn;
        int untouched;
    } cases[] = {
        {"pressed during the walk: every detection stays", 1, {}, 2},
        {"pressed while the last file is examined", 2, {}, 3},
        {"pressed after the first removal", 4, {L"C:\\T\\a.exe"}, 2},
        {"never pressed", -1, {L"C:\\T\\a.exe", L"C:\\T\\b.exe", L"C:\\T\\c.exe"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Remove and quarantine must stop at the same point.
        for (const FileAction action : {FileAction::Remove, FileAction::Quarantine}) {
            Rig run;
            run.tree = Tree(tree);
            run.options.action = action;
            run.host.stopAfter = c.stopAfter;
            RecordingStore store;
            ConsoleScan scan(run.tree, run.host, run.database, run.state, run.options, &store);
            scan.ScanTarget(L"C:\\T\\");
            // Each run uses one action, so one of these two lists is always empty.
            std::vector<std::wstring> actedOn = store.put;
            // Seven characters strip "remove " from each call, leaving the path.
            for (const std::wstring& call : run.host.calls) actedOn.push_back(call.substr(7));  // "remove "
            EXPECT_EQ(actedOn, c.actedOn);
            EXPECT_EQ(scan.totals().detectionsUntouched, c.untouched);
            EXPECT_EQ(scan.stopped(), c.stopAfter >= 0);
        }
    }
}

TEST(ConsoleScan, SeveralPathsActExactlyOnceOnEachDetectedFile) {
    // The in-memory files stay after their removal, so a second PATH over them finds them again.
    for (const FileAction action : {FileAction::Remove, FileAction::Quarantine}) {
        Rig run;
        run.options.action = action;
        RecordingStore store;
        ConsoleScan scan(run.tree, run.host, run.database, run.state, run.options, &store);
        for (const wchar_t* target : {L"C:\\T\\sub\\", L"C:\\T\\", L"C:\\U\\", L"C:\\T\\a.exe", L"C:\\U\\"})
            scan.ScanTarget(target);
        std::vector<std::wstring> actedOn = store.put;
        for (const std::wstring& call : run.host.calls) actedOn.push_back(call.substr(7));  // "remove "
        EXPECT_EQ(actedOn, (std::vector<std::wstring>{L"C:\\T\\sub\\dropper.exe", L"C:\\T\\a.exe",
                                                      L"C:\\T\\.git\\a.exe", L"C:\\U\\b.exe"}));
    }
}

// Quiet drops OK, repair and removal lines from standard output, but keeps detections and errors.
TEST(ConsoleScan, QuietLeavesOnlyDetectionLinesAndErrors) {
    Rig run;
    run.options.quiet = true;
    run.options.repair = true;
    run.options.endProcesses = true;
    run.options.action = FileAction::Remove;
    run.tree = Tree({{L"C:\\T\\a.exe", "AAAA1111"}, {L"C:\\T\\locked.exe", "AAAA1111"},
                     {L"C:\\T\\sub\\dropper.exe", "D0D0"}, {L"C:\\T\\clean.txt", "C1EA9"}});
    run.Scan().ScanTarget(L"C:\\T\\");
    EXPECT_EQ(run.host.out, (std::vector<std::wstring>{L"C:\\T\\a.exe: W32.TEST.A FOUND",
                                                       L"C:\\T\\locked.exe: W32.TEST.A FOUND",
                                                       L"C:\\T\\sub\\dropper.exe: TH.DROP.VB.DU.1 FOUND"}))
        << "no line of the repair, none of the removals";
    EXPECT_EQ(run.host.err, std::vector<std::wstring>{L"C:\\T\\locked.exe: not removed (in use)"});
    // 3 ends of process + 1 repair + 3 removals = 7.
    EXPECT_EQ(run.host.calls.size(), 7u) << "the remedies still ran";
}

TEST(ConsoleScan, AFolderThatCannotBeListedIsAnErrorAndCounted) {
    Rig run;
    // Upper case with a trailing backslash, as TryList compares.
    run.tree.denied = {L"C:\\T\\SUB\\"};
    run.Scan().ScanTarget(L"C:\\T\\");
    EXPECT_EQ(run.Scan().totals().foldersNotExamined, 1);
    // The refused subfolder is named without its trailing backslash, and its files are neither
    // examined nor counted.
    EXPECT_EQ(run.host.err, (std::vector<std::wstring>{L"C:\\T\\locked.dll: cannot be read (Access denied)",
                                                       L"C:\\T\\sub: cannot be listed (Access denied): not examined"}));
    // The PATH itself, and the sums over several PATHs.
    Rig top;
    top.tree.denied = {L"C:\\U\\"};
    // A denied target folder is reported the same way.
    top.Scan().ScanTarget(L"C:\\U\\");
    top.Scan().ScanTarget(L"C:\\T\\sub\\");
    EXPECT_EQ(top.Scan().totals().foldersNotExamined, 1);
    EXPECT_EQ(top.host.err, std::vector<std::wstring>{L"C:\\U: cannot be listed (Access denied): not examined"});
    // Only sub's two files, dropper.exe and z.txt, are scanned, and the refused folder stays
    // counted once.
    EXPECT_EQ(top.Scan().totals().filesScanned, 2);
}

TEST(SummaryText, CountsAndDuration) {
    EXPECT_EQ(SummaryLine(L"Files scanned", 12), L"Files scanned: 12");
    // Two decimals, so 1.254 shows as "1.25 s".
    EXPECT_EQ(DurationText(1.254), L"1.25 s");
    EXPECT_EQ(DurationText(0), L"0.00 s");
    // A negative duration shows as zero.
    EXPECT_EQ(DurationText(-1), L"0.00 s");
}

// Without sampled, each readable file with whole-file facts gets name;signature;length;CRC. The
// CRC is in upper-case hex without leading zeros, so 0x0C52E528 shows as "C52E528".
TEST(ConsoleScan, ExactSignatureLinesNameEveryReadableFile) {
    Rig run;
    run.options.mode = Mode::Signature;
    run.tree = Tree({{L"C:\\T\\a.exe", "5B19BD84"}, {L"C:\\T\\small.txt", "17FFF7AB"}, {L"C:\\T\\locked.dll", ""},
                     {L"C:\\T\\empty.txt", "17FFF7AB"}});
    // Keys are upper case because WholeFile looks up Upper(path).
    run.tree.whole[L"C:\\T\\A.EXE"] = {23000, 0x0C52E528u};
    run.tree.whole[L"C:\\T\\SMALL.TXT"] = {300, 0xFFFFFFFFu};
    run.tree.whole[L"C:\\T\\EMPTY.TXT"] = {0, 0};
    VirusDatabase nothing;
    ConsoleScan scan(run.tree, run.host, nothing, run.state, run.options);
    scan.ScanTarget(L"C:\\T\\");
    // An exact line names one small file too: no warning for 17FFF7AB.
    EXPECT_EQ(run.host.out, (std::vector<std::wstring>{L"a.exe;5B19BD84;23000;C52E528", L"empty.txt;17FFF7AB;0;0",
                                                       L"small.txt;17FFF7AB;300;FFFFFFFF"}));
    EXPECT_EQ(run.host.err, std::vector<std::wstring>{L"C:\\T\\locked.dll: cannot be read (Access denied): no line written"});
    // Only the unreadable file is warned about.
    EXPECT_EQ(scan.signatureWarnings(), 1);
}

TEST(ConsoleScan, ExactLinesAndAllowedFiles) {
    Rig run;
    // W32.EXACT carries a length of 100 and a CRC of ABC after its signature, so only a file with
    // both matches. W32.SAMPLED has only a signature.
    run.database.Load("T\r\nW32.EXACT;AAAA1111;100;ABC\r\nW32.SAMPLED;BBBB2222");
    run.tree = Tree({{L"C:\\T\\exact.exe", "AAAA1111"}, {L"C:\\T\\changed.exe", "AAAA1111"},
                     {L"C:\\T\\allowed.exe", "BBBB2222"}, {L"C:\\T\\other.exe", "BBBB2222"},
                     {L"C:\\T\\forged.exe", "BBBB2222"}});
    run.tree.whole[L"C:\\T\\EXACT.EXE"] = {100, 0xABC};
    // Same signature and length, different CRC, so no match.
    run.tree.whole[L"C:\\T\\CHANGED.EXE"] = {100, 0xABD};
    run.tree.whole[L"C:\\T\\ALLOWED.EXE"] = {5, 5};
    // Different CRC from the allowed entry, so it is still detected.
    run.tree.whole[L"C:\\T\\OTHER.EXE"] = {5, 6};
    run.tree.whole[L"C:\\T\\FORGED.EXE"] = {5, 5};  // the allowed file's CRC-32, other bytes
    Sha256Digest allowedSha{}, forgedSha{};
    allowedSha.fill(0x11);
    forgedSha.fill(0x22);
    run.tree.sha256[L"C:\\T\\ALLOWED.EXE"] = allowedSha;
    run.tree.sha256[L"C:\\T\\FORGED.EXE"] = forgedSha;
    AllowList allowed;
    // The allow entry pairs the virus name and signature with length, CRC and SHA-256. Only
    // allowed.exe agrees on all of them; forged.exe differs in SHA-256 alone.
    ASSERT_TRUE(allowed.Add({"W32.SAMPLED", "BBBB2222", {5, 5}, allowedSha}));
    run.options.action = FileAction::Remove;
    // No quarantine store; an allow list is passed as the last argument.
    ConsoleScan scan(run.tree, run.host, run.database, run.state, run.options, nullptr, &allowed);
    scan.ScanTarget(L"C:\\T\\");
    ASSERT_EQ(scan.totals().detections.size(), 3u);
    // Detections follow the listing's upper-case order: EXACT, FORGED, OTHER.
    EXPECT_EQ(scan.totals().detections[0].path, L"C:\\T\\exact.exe");
    EXPECT_EQ(scan.totals().detections[0].virusName, "W32.EXACT");
    EXPECT_EQ(scan.totals().detections[1].path, L"C:\\T\\forged.exe");
    EXPECT_EQ(scan.totals().detections[2].path, L"C:\\T\\other.exe");
    // Allowed and changed files are still counted as scanned.
    EXPECT_EQ(scan.totals().filesScanned, 5);
    // The allowed file is never removed.
    for (const std::wstring& call : run.host.calls) EXPECT_EQ(call.find(L"allowed"), std::wstring::npos) << "touched: " << call;
}
