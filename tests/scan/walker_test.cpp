// The file walker over an in-memory tree: what is counted and examined and in which order, the
// dot and link rules at every depth, extension mode, stopping, the handling of a hit, and the
// progress value. The tree records every listing it opens, so the tests also see that at most one
// is open at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scan/walker.h"

namespace {

const std::wstring kRoot = L"C:\\T\\";

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = wchar_t(std::towlower(wint_t(c)));
    return text;
}

// Latin-1 stands in for the system's code page: anything beyond it becomes "?".
std::string Narrowed(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x100 ? char(c) : '?';
    return out;
}

struct Node {
    std::wstring name;
    bool folder = false;
    bool link = false;         // a junction, mount point or symbolic link
    bool placeholder = false;  // a file kept in the cloud
    bool vanished = false;  // listed, but gone when the walk looks at it
    bool denied = false;    // a folder whose listing can't be opened
    std::vector<Node> children;

    Node* Child(const std::wstring& wanted) { return Child(wanted.data(), wanted.size()); }
    // Without copies: a tree thousands of levels deep is looked up once per level and file.
    Node* Child(const wchar_t* wanted, std::size_t length) {
        for (Node& n : children) {
            if (n.name.size() != length) continue;
            std::size_t i = 0;
            while (i < length && std::towlower(wint_t(n.name[i])) == std::towlower(wint_t(wanted[i]))) ++i;
            if (i == length) return &n;
        }
        return nullptr;
    }
};

class MemoryTree final : public WalkFileSystem {
public:
    // Each entry a path below C:\T\: "sub\a.exe" is a file, "sub\" a folder; a part ending in ">"
    // is a junction ("link>\x.exe": the junction link holding x.exe), a file ending in "@" a
    // symbolic link to a file, one ending in "%" a cloud placeholder, one ending in "~" a file that
    // vanishes once listed, a folder ending in "!" one whose listing is refused (access denied).
    // Listing order is the order of first mention.
    explicit MemoryTree(const std::vector<std::wstring>& paths) {
        root_.folder = true;
        for (const std::wstring& p : paths) Add(p);
    }

    void Add(const std::wstring& path) {
        Node* at = &root_;
        std::size_t start = 0;
        while (start < path.size()) {
            std::size_t end = path.find(L'\\', start);
            const bool last = end == std::wstring::npos;
            std::wstring part = path.substr(start, last ? std::wstring::npos : end - start);
            const bool junction = !part.empty() && part.back() == L'>';
            const bool vanished = !part.empty() && part.back() == L'~';
            const bool fileLink = last && !part.empty() && part.back() == L'@';
            const bool placeholder = last && !part.empty() && part.back() == L'%';
            const bool denied = !last && !part.empty() && part.back() == L'!';
            if (junction || vanished || fileLink || placeholder || denied) part.pop_back();
            Node* next = at->Child(part);
            if (!next) {
                Node n;
                n.name = part;
                n.folder = !last || junction;
                n.link = junction || fileLink;
                n.placeholder = placeholder;
                n.vanished = vanished;
                n.denied = denied;
                at->children.push_back(n);
                next = &at->children.back();
            }
            at = next;
            start = last ? path.size() : end + 1;
        }
    }

    std::unique_ptr<FolderListing> List(const std::wstring& pattern) override {
        std::uint32_t error = 0;
        return TryList(pattern, error);
    }

    std::unique_ptr<FolderListing> TryList(const std::wstring& pattern, std::uint32_t& error) override {
        error = 0;
        if (logListings) log.push_back(L"list " + pattern);
        const std::size_t slash = pattern.rfind(L'\\');
        Node* folder = Find(pattern.substr(0, slash + 1));
        if (!folder || !folder->folder) {
            error = kPathNotFound;
            return nullptr;
        }
        if (folder->denied) {
            error = kAccessDenied;
            return nullptr;
        }
        const std::wstring mask = pattern.substr(slash + 1);
        std::vector<WalkEntry> entries;
        for (const wchar_t* dot : {L".", L".."}) {
            if (mask == L"*" || mask == L"*.*") entries.push_back(WalkEntry{dot, true, false, false});
        }
        for (const Node& n : folder->children) {
            if (Matches(mask, n.name)) entries.push_back(WalkEntry{n.name, n.folder, n.link, n.placeholder});
        }
        if (entries.empty()) return nullptr;  // no match: the search can't be opened
        return std::make_unique<Listing>(*this, std::move(entries));
    }

    // Every file's signature is its path below the root, so a database line can name the file.
    bool ExamineFile(const std::wstring& path, const WalkEntry&, std::string& signature) override {
        const Node* n = Find(path);
        if (!n || n->folder || n->vanished) return false;
        if (n->link || n->placeholder) opened.push_back(path);
        signatures.push_back(path);
        signature = Narrowed(path.substr(kRoot.size()));
        return true;
    }

    std::wstring Widen(const std::string& text) override {
        std::wstring out;
        for (char c : text) out += wchar_t(static_cast<unsigned char>(c));
        return out;
    }
    std::string Narrow(const std::wstring& text) override { return Narrowed(text); }

    static constexpr std::uint32_t kAccessDenied = 5, kPathNotFound = 3;
    std::vector<std::wstring> log;
    bool logListings = true;  // off for trees so deep that the log would be the largest part
    std::vector<std::wstring> signatures;  // files examined, in order
    std::vector<std::wstring> opened;      // links and placeholders opened: none may be
    int open = 0;
    int mostOpen = 0;

private:
    class Listing final : public FolderListing {
    public:
        Listing(MemoryTree& tree, std::vector<WalkEntry> entries) : tree_(tree), entries_(std::move(entries)) {
            tree_.mostOpen = std::max(tree_.mostOpen, ++tree_.open);
        }
        ~Listing() override { --tree_.open; }
        bool Next(WalkEntry& entry) override {
            if (next_ >= entries_.size()) return false;
            entry = entries_[next_++];
            return true;
        }

    private:
        MemoryTree& tree_;
        std::vector<WalkEntry> entries_;
        std::size_t next_ = 0;
    };

    static bool Matches(const std::wstring& mask, const std::wstring& name) {
        if (mask == L"*" || mask == L"*.*") return true;
        if (mask.size() < 2 || mask[0] != L'*') return Lower(mask) == Lower(name);
        const std::wstring tail = Lower(mask.substr(1));
        return name.size() >= tail.size() && Lower(name).compare(name.size() - tail.size(), tail.size(), tail) == 0;
    }

    Node* Find(const std::wstring& path) {
        if (Lower(path.substr(0, kRoot.size())) != Lower(kRoot)) return nullptr;
        Node* at = &root_;
        std::size_t start = kRoot.size();
        while (at && start < path.size()) {
            std::size_t end = path.find(L'\\', start);
            if (end == std::wstring::npos) end = path.size();
            at = at->Child(path.data() + start, end - start);
            start = end + 1;
        }
        return at;
    }

    Node root_;
};

// The window's side, recorded: every call becomes a line of the log.
class RecordedView final : public WalkView {
public:
    std::wstring target = L"C:\\T";
    bool allFiles = true;
    std::string extensionEntry = "*.EXE - Application";
    bool sound = false;
    bool repair = false;
    // Repair finds a document in these droppers (path -> the document's path).
    std::map<std::wstring, std::wstring> documents;
    ScanValues* state = nullptr;
    int stopAfterFiles = -1;  // Stop is clicked while messages run after this many examined files

    std::vector<std::wstring> log;
    int captions = 0;

    std::wstring TargetText() override { return target; }
    bool AllFilesSelected() override { return allFiles; }
    std::string ExtensionEntryText() override { return extensionEntry; }
    bool WarningSoundTicked() override {
        log.push_back(L"read sound");
        return sound;
    }
    bool RepairDataTicked() override {
        log.push_back(L"read repair");
        return repair;
    }
    void ShowCurrentFile(const std::wstring& caption) override {
        ++captions;
        log.push_back(L"caption " + caption);
    }
    void SetProgressValue(int value) override { log.push_back(L"progress " + std::to_wstring(value)); }
    void AddResultRow(const std::string& virusName, const std::wstring& path) override {
        log.push_back(L"row " + std::wstring(virusName.begin(), virusName.end()) + L" " + path);
    }
    void AddUntickedResultRow(const std::string& virusName, const std::wstring& path) override {
        log.push_back(L"unticked row " + std::wstring(virusName.begin(), virusName.end()) + L" " + path);
    }
    void Beep(std::uint32_t frequency, std::uint32_t milliseconds) override {
        log.push_back(L"beep " + std::to_wstring(frequency) + L" " + std::to_wstring(milliseconds));
    }
    void LetMessagesRun() override {
        log.push_back(L"messages");
        if (state && stopAfterFiles >= 0 && state->FilesScanned == stopAfterFiles) state->StopRequested = true;
    }
 void FolderNotExamined(const std::wstring& folder, std::uint32_t error) override {
        log.push_back(L"not examined " + folder + L" " + std::to_wstring(error));
    }
    void EndProcessByFile(const std::wstring& path) override { log.push_back(L"end " + path); }
    void RepairDocument(std::wstring& path, const std::string& family) override {
        log.push_back(L"repair " + path + L" " + std::wstring(family.begin(), family.end()));
        auto found = documents.find(path);
        if (found != documents.end()) path = found->second;
    }

    std::vector<std::wstring> Lines(const std::wstring& prefix) const {
        std::vector<std::wstring> lines;
        for (const std::wstring& l : log)
            if (l.compare(0, prefix.size(), prefix) == 0) lines.push_back(l.substr(prefix.size()));
        return lines;
    }
};

VirusDatabase Database(const std::vector<std::string>& lines) {
    std::string text = "HVX title\r\n";
    for (const std::string& l : lines) text += l + "\r\n";
    return VirusDatabase(text);
}

struct WalkRun {
    MemoryTree tree;
    RecordedView view;
    VirusDatabase database;
    ScanValues state;

    WalkRun(const std::vector<std::wstring>& paths, const std::vector<std::string>& lines = {})
        : tree(paths), database(Database(lines)) {
        view.state = &state;
    }
    FileWalker Walker() { return FileWalker(tree, view, database, state); }
    void CountAndScan() {
        FileWalker walker = Walker();
        walker.CountFiles();
        walker.ScanFolder(view.target);
    }
    // The files examined, below the root.
    std::vector<std::wstring> Examined() const {
        std::vector<std::wstring> names;
        for (const std::wstring& p : tree.signatures) names.push_back(p.substr(kRoot.size()));
        return names;
    }
};

// A tree with everything the rules tell apart, at the top and deeper down.
const std::vector<std::wstring> kMixedTree = {
    L"b.exe",
    L"sub\\inner.exe",
    L"sub\\.cache\\hidden.exe",   // dot-named folder below the top: walked like any other
    L"sub\\deep\\d.txt",
    L".git\\config",              // dot-named folder at the top: walked too
    L".profile",                  // dot-named file: counted and examined
    L"a.txt",
    L"tools.exe\\tool.txt",       // a folder named like the pattern
    L"loop>\\again.exe",          // a junction: never entered
    L"\x0416\x0443\x043A.exe",    // a name outside the code page
    L"empty\\",
};

struct TreeCase {
    const char* what;
    std::vector<std::wstring> tree;
    bool allFiles;
    std::string extensionEntry;
    std::int32_t total;
    std::vector<std::wstring> examined;  // in order
};

}  // namespace

TEST(FileWalker, CountsAndExaminesTheTreeInWalkOrder) {
    const TreeCase cases[] = {
        {"all files: a folder's own files first, then its subfolders depth-first in listing order",
         kMixedTree,
         true,
         "",
         9,
         {L"b.exe", L".profile", L"a.txt", L"\x0416\x0443\x043A.exe", L"sub\\inner.exe", L"sub\\.cache\\hidden.exe",
          L"sub\\deep\\d.txt", L".git\\config", L"tools.exe\\tool.txt"}},
        {"extension mode: matching files at every depth; the folder tools.exe counted, not examined",
         kMixedTree,
         false,
         "*.EXE - Application",
         5,
         {L"b.exe", L"\x0416\x0443\x043A.exe", L"sub\\inner.exe", L"sub\\.cache\\hidden.exe"}},
        {"extension mode takes the first five characters of the entry",
         {L"x.com", L"x.cmd", L"y.COM", L"s\\z.com"},
         false,
         "*.COM - MS-DOS Application",
         3,
         {L"x.com", L"y.COM", L"s\\z.com"}},
        {"dot-named folders are counted and walked at every depth, like any other",
         {L".a\\b\\c.txt", L"x\\.y\\z.txt", L"x\\y\\.z\\w.txt", L"x\\y\\v.txt", L"x\\.w.txt", L"..x\\u.txt"},
         true,
         "",
         6,
         {L".a\\b\\c.txt", L"x\\.w.txt", L"x\\.y\\z.txt", L"x\\y\\v.txt", L"x\\y\\.z\\w.txt", L"..x\\u.txt"}},
        {"an empty tree", {L"e\\", L"e\\f\\"}, true, "", 0, {}},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.what);
        WalkRun run(c.tree);
        run.view.allFiles = c.allFiles;
        run.view.extensionEntry = c.extensionEntry;
        run.CountAndScan();
        EXPECT_EQ(run.state.TotalFiles, c.total);
        EXPECT_EQ(run.Examined(), c.examined);
        EXPECT_EQ(run.state.FilesScanned, std::int32_t(c.examined.size()));
        EXPECT_EQ(run.tree.mostOpen, 1) << "a folder's listing is closed before the walk goes deeper";
        EXPECT_EQ(run.tree.open, 0);
        for (const std::wstring& pattern : run.tree.log) {
            EXPECT_EQ(pattern.find(L"loop"), std::wstring::npos) << "the junction is never listed";
            EXPECT_EQ(pattern.find(L"\\.\\"), std::wstring::npos) << "\".\" is never listed as a subfolder";
            EXPECT_EQ(pattern.find(L"\\..\\"), std::wstring::npos) << "\"..\" is never listed as a subfolder";
        }
    }
}

TEST(FileWalker, ListsEachFolderAsTheCountAndTheTwoPassesDo) {
    const struct {
        const char* what;
        bool allFiles;
        std::string scanPattern;
        std::vector<std::wstring> listings;
    } cases[] = {
        {"extension mode",
         false,
         "*.EXE",
         {// Count: every entry to find subfolders, then the pattern for the count itself.
          L"list C:\\T\\*.*", L"list C:\\T\\*.EXE", L"list C:\\T\\s\\*.*", L"list C:\\T\\s\\*.EXE",
          // Walk: subfolders with "*", then the files with the scan pattern, folder by folder.
          L"list C:\\T\\*", L"list C:\\T\\*.EXE", L"list C:\\T\\s\\*", L"list C:\\T\\s\\*.EXE"}},
        {"all files: the listing of the files gives the subfolders as well, one per folder",
         true,
         "*.*",
         {L"list C:\\T\\*.*", L"list C:\\T\\s\\*.*", L"list C:\\T\\*.*", L"list C:\\T\\s\\*.*"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WalkRun run({L"a.exe", L"s\\b.exe"});
        run.view.allFiles = c.allFiles;
        run.CountAndScan();
        EXPECT_EQ(run.tree.log, c.listings);
        EXPECT_EQ(run.Examined(), (std::vector<std::wstring>{L"a.exe", L"s\\b.exe"}));
        EXPECT_EQ(run.state.ScanPattern, c.scanPattern);
        if (!c.allFiles) {
            EXPECT_EQ(run.state.ExtensionPattern, "*.EXE");
        }
    }
}

TEST(FileWalker, CountFilesResetsTheCountersAndSettlesTheTexts) {
    const struct {
        std::wstring target;
        std::string prefix;
        std::wstring firstListing;
    } cases[] = {
        {L"C:\\T", "C:\\T\\...\\", L"C:\\T\\*.*"},
        {L"C:\\T\\", "C:\\T\\...\\", L"C:\\T\\*.*"},
        {L"C:", "C:\\...\\", L"C:\\*.*"},
        {L"C:\\", "C:\\...\\", L"C:\\*.*"},
        // The last character's second byte in code page 932 is 0x5C: a separator is still added.
        {L"C:\\\x30BD", "C:\\?\\...\\", L"C:\\\x30BD\\*.*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrowed(c.target));
        WalkRun run({L"a.txt"});
        run.state.FilesScanned = run.state.FilesInfected = run.state.FilesRepaired = run.state.TotalFiles = 9;
        run.view.target = c.target;
        run.Walker().CountFiles();
        EXPECT_EQ(run.state.ScanDisplayPrefix, c.prefix);
        EXPECT_EQ(run.state.ScanPattern, "*.*");
        EXPECT_EQ(run.state.FilesScanned, 0);
        EXPECT_EQ(run.state.FilesInfected, 0);
        EXPECT_EQ(run.state.FilesRepaired, 0);
        ASSERT_FALSE(run.tree.log.empty());
        EXPECT_EQ(run.tree.log[0], L"list " + c.firstListing);
    }
}

TEST(FileWalker, ShowsEachFileUnderTheDisplayPrefixAndLetsMessagesRunAfterIt) {
    WalkRun run({L"a.txt", L"s\\b.txt"});
    run.view.target = L"C:\\T\\";
    run.CountAndScan();
    // The count lets messages run before each entry: ".", "..", a.txt, s at the top; ".", "..",
    // b.txt in s.
    const std::vector<std::wstring> count(run.view.log.begin(), run.view.log.begin() + 7);
    EXPECT_EQ(count, std::vector<std::wstring>(7, L"messages"));
    const std::vector<std::wstring> walk(run.view.log.begin() + 7, run.view.log.end());
    const std::vector<std::wstring> expected = {
        L"caption C:\\T\\...\\a.txt", L"progress 50", L"messages",
        L"caption C:\\T\\...\\b.txt", L"progress 100", L"messages"};
    EXPECT_EQ(walk, expected);
}

TEST(FileWalker, HandlesAHitInItsOrder) {
    const struct {
        const char* what;
        std::string line;  // the database entry of the file
        bool sound, repair;
        bool documentFound;
        std::vector<std::wstring> afterLookup;  // the view's calls for the file, after its caption
        std::string reportBody;
        std::int32_t infected, repaired;
    } cases[] = {
        {"a plain detection, sound off", "W32.PLAIN;x.exe", false, true, false,
         {L"end C:\\T\\x.exe", L"row W32.PLAIN C:\\T\\x.exe", L"read sound", L"progress 100", L"messages"},
         "    Virus Found\t\t\t: C:\\T\\x.exe\r\n", 0, 0},
        {"sound on: eleven tones before the family check", "W32.PLAIN;x.exe", true, true, false,
         {L"end C:\\T\\x.exe", L"row W32.PLAIN C:\\T\\x.exe", L"read sound", L"beep 1000 1", L"beep 1100 1",
          L"beep 1200 1", L"beep 1300 1", L"beep 1400 1", L"beep 1500 1", L"beep 1600 1", L"beep 1700 1",
          L"beep 1800 1", L"beep 1900 1", L"beep 2000 1", L"progress 100", L"messages"},
         "    Virus Found\t\t\t: C:\\T\\x.exe\r\n", 0, 0},
        {"first family, repaired into a document", "TH.DROP.LOOPS.A.1;x.exe", false, true, true,
         {L"end C:\\T\\x.exe", L"row TH.DROP.LOOPS.A.1 C:\\T\\x.exe", L"read sound", L"read repair",
          L"repair C:\\T\\x.exe kspoold", L"progress 100", L"messages"},
         "    Virus Found\t\t\t: C:\\T\\x.exe\r\n    Repaired\t\t\t: C:\\T\\x.doc\r\n", 1, 1},
        {"second family in lower case; no document: the line names the dropper", "th.drop.vb.du.1;x.exe", false,
         true, false,
         {L"end C:\\T\\x.exe", L"row th.drop.vb.du.1 C:\\T\\x.exe", L"read sound", L"read repair",
          L"repair C:\\T\\x.exe fluburung", L"progress 100", L"messages"},
         "    Virus Found\t\t\t: C:\\T\\x.exe\r\n    Repaired\t\t\t: C:\\T\\x.exe\r\n", 1, 1},
        {"a family hit without Repair Data: counted as infected only", "TH.DROP.LOOPS.A.1;x.exe", false, false, true,
         {L"end C:\\T\\x.exe", L"row TH.DROP.LOOPS.A.1 C:\\T\\x.exe", L"read sound", L"read repair",
          L"progress 100", L"messages"},
         "    Virus Found\t\t\t: C:\\T\\x.exe\r\n", 1, 0},
        {"a name that only contains a family name is no family", "TH.DROP.LOOPS.A.10;x.exe", false, true, true,
         {L"end C:\\T\\x.exe", L"row TH.DROP.LOOPS.A.10 C:\\T\\x.exe", L"read sound", L"progress 100",
          L"messages"},
         "    Virus Found\t\t\t: C:\\T\\x.exe\r\n", 0, 0},
        {"no entry: nothing but the count", "W32.OTHER;y.exe", true, true, true, {L"progress 100", L"messages"}, "",
         0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WalkRun run({L"x.exe"}, {c.line});
        run.view.sound = c.sound;
        run.view.repair = c.repair;
        if (c.documentFound) run.view.documents[L"C:\\T\\x.exe"] = L"C:\\T\\x.doc";
        run.state.ReportBody = "";
        run.CountAndScan();
        const auto caption = std::find(run.view.log.begin(), run.view.log.end(), L"caption C:\\T\\...\\x.exe");
        ASSERT_NE(caption, run.view.log.end());
        EXPECT_EQ(std::vector<std::wstring>(caption + 1, run.view.log.end()), c.afterLookup);
        EXPECT_EQ(run.state.ReportBody, c.reportBody);
        EXPECT_EQ(run.state.FilesInfected, c.infected);
        EXPECT_EQ(run.state.FilesRepaired, c.repaired);
        EXPECT_EQ(run.state.FilesScanned, 1);
    }
}

// A file found only through an entry with the small-file signature is listed for the row to be
// left unticked; everything else about the hit stays as for any other.
TEST(FileWalker, AHitThroughASignatureOfEverySmallFileAsksForAnUntickedRow) {
    // In this tree a file's signature is its name.
    WalkRun run({L"17FFF7AB", L"x.exe"}, {"SMALL;17FFF7AB", "REAL;x.exe"});
    run.CountAndScan();
    EXPECT_EQ(run.view.Lines(L"unticked row "), std::vector<std::wstring>{L"SMALL C:\\T\\17FFF7AB"});
    EXPECT_EQ(run.view.Lines(L"row "), std::vector<std::wstring>{L"REAL C:\\T\\x.exe"});
    EXPECT_EQ(run.view.Lines(L"end ").size(), 2u);
    EXPECT_EQ(run.state.ReportBody,
              "    Virus Found\t\t\t: C:\\T\\17FFF7AB\r\n    Virus Found\t\t\t: C:\\T\\x.exe\r\n");
}

TEST(FileWalker, KeepsTheRealNameInTheRowAndTheCodePageFormInTheReport) {
    const std::wstring name = L"\x0416\x0443\x043A.exe";
    WalkRun run({name}, {"W32.WIDE;???.exe"});
    run.CountAndScan();
    EXPECT_EQ(run.view.Lines(L"row "), std::vector<std::wstring>{L"W32.WIDE C:\\T\\" + name});
    EXPECT_EQ(run.view.Lines(L"end "), std::vector<std::wstring>{L"C:\\T\\" + name});
    EXPECT_EQ(run.view.Lines(L"caption "), std::vector<std::wstring>{L"C:\\T\\...\\" + name});
    EXPECT_EQ(run.state.ReportBody, "    Virus Found\t\t\t: C:\\T\\???.exe\r\n");
}

TEST(FileWalker, StopsAtTheFirstEntryAfterStopWasRequested) {
    const std::vector<std::wstring> tree = {L"a.exe", L"b.exe", L"s\\c.exe", L"s\\t\\d.exe", L"u\\e.exe"};
    const struct {
        int stopAfter;
        std::vector<std::wstring> examined;
    } cases[] = {
        {0, {}},  // requested before the walk: not even the first file
        {1, {L"a.exe"}},
        {2, {L"a.exe", L"b.exe"}},  // the last file of a folder: no subfolder follows
        {3, {L"a.exe", L"b.exe", L"s\\c.exe"}},
        {4, {L"a.exe", L"b.exe", L"s\\c.exe", L"s\\t\\d.exe"}},
        {5, {L"a.exe", L"b.exe", L"s\\c.exe", L"s\\t\\d.exe", L"u\\e.exe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopAfter);
        WalkRun run(tree, {"W32.ALL;a.exe", "W32.ALL;b.exe", "W32.ALL;s\\c.exe", "W32.ALL;s\\t\\d.exe"});
        FileWalker walker = run.Walker();
        walker.CountFiles();
        run.state.ReportBody.clear();
        run.state.StopRequested = c.stopAfter == 0;
        run.view.stopAfterFiles = c.stopAfter;
        walker.ScanFolder(L"C:\\T");
        EXPECT_EQ(run.Examined(), c.examined);
        EXPECT_EQ(run.state.FilesScanned, std::int32_t(c.examined.size()));
        const std::size_t hits = std::min<std::size_t>(c.examined.size(), 4);
        EXPECT_EQ(run.view.Lines(L"row ").size(), hits);
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = run.state.ReportBody.find("Virus Found", at)) != std::string::npos; ++at)
            ++lines;
        EXPECT_EQ(lines, hits);
        EXPECT_EQ(run.tree.open, 0) << "no listing is left open";
    }
}

TEST(FileWalker, ExaminesAFileCreatedAfterTheCountAndPassesOverOneThatVanished) {
    WalkRun run({L"a.txt", L"gone.txt~", L"b.txt"});
    FileWalker walker = run.Walker();
    walker.CountFiles();
    run.tree.Add(L"c.txt");
    walker.ScanFolder(L"C:\\T");
    EXPECT_EQ(run.state.TotalFiles, 3);
    EXPECT_EQ(run.state.FilesScanned, 3);
    EXPECT_EQ(run.Examined(), (std::vector<std::wstring>{L"a.txt", L"b.txt", L"c.txt"}));
    EXPECT_EQ(run.view.Lines(L"progress "), (std::vector<std::wstring>{L"33", L"67", L"100"}));
    run.tree.Add(L"d.txt");
    walker.ScanFolder(L"C:\\T");
    EXPECT_EQ(run.view.Lines(L"progress ").back(), L"233")
        << "the value goes beyond 100 as it is";
}

TEST(FileWalker, LeavesTheBarAloneWhenNothingWasCounted) {
    WalkRun run({L"s\\"});
    FileWalker walker = run.Walker();
    walker.CountFiles();
    run.tree.Add(L"late.txt");
    walker.ScanFolder(L"C:\\T");
    EXPECT_EQ(run.state.FilesScanned, 1);
    EXPECT_TRUE(run.view.Lines(L"progress ").empty());
}

TEST(FileWalker, PassesOverATargetThatCannotBeListed) {
    WalkRun run({L"a.txt"});
    run.view.target = L"C:\\Missing";
    run.CountAndScan();
    EXPECT_EQ(run.state.TotalFiles, 0);
    EXPECT_EQ(run.state.FilesScanned, 0);
    EXPECT_EQ(run.tree.open, 0);
    // Nothing was examined there: the scan is not clean, it is blind.
    EXPECT_EQ(run.state.FoldersNotExamined, 1);
    EXPECT_EQ(run.view.Lines(L"not examined "), std::vector<std::wstring>{L"C:\\Missing\\ 3"});
}

TEST(FileWalker, CountsEachFolderThatCannotBeListedOnceAndGoesOn) {
    const std::vector<std::wstring> tree = {L"a.exe", L"locked!\\x.exe", L"sub\\deeper!\\inner\\y.exe",
                                            L"sub\\b.exe", L"empty\\", L"sub\\c.txt"};
    for (const bool allFiles : {true, false}) {
        SCOPED_TRACE(allFiles ? "all files" : "extension mode");
        WalkRun run(tree);
        run.view.allFiles = allFiles;
        run.state.FoldersNotExamined = 9;  // a previous scan's
        run.CountAndScan();
        EXPECT_EQ(run.Examined(), allFiles ? (std::vector<std::wstring>{L"a.exe", L"sub\\b.exe", L"sub\\c.txt"})
                                           : (std::vector<std::wstring>{L"a.exe", L"sub\\b.exe"}));
        // The empty folder (nothing matches the pattern) is no failure; each refused folder counts
        // once, however many listings the walk would have asked of it.
        EXPECT_EQ(run.state.FoldersNotExamined, 2);
        EXPECT_EQ(run.view.Lines(L"not examined "),
                  (std::vector<std::wstring>{L"C:\\T\\locked\\ 5", L"C:\\T\\sub\\deeper\\ 5"}));
    }
    // A stopped walk counts no folder it never reached.
    WalkRun stopped(tree);
    stopped.view.stopAfterFiles = 1;
    stopped.CountAndScan();
    EXPECT_EQ(stopped.state.FoldersNotExamined, 0);
}

TEST(ProgressValue, RoundsTwiceWithHalvesToEven) {
    const struct {
        std::int32_t scanned, total;
        int value;
    } cases[] = {
        {1, 8, 12},      // 12.5 -> 12
        {3, 8, 38},      // 37.5 -> 38
        {5, 8, 62},      // 62.5 -> 62
        {7, 8, 88},      // 87.5 -> 88
        {1, 3, 33},      // 33.33
        {2, 3, 67},      // 66.67
        {1, 16, 6},      // 6.25 -> 6
        {1, 200, 0},     // 0.5 -> 0
        {3, 200, 2},     // 1.5 -> 2
        {1, 400, 0},     // 0.25
        {199, 400, 50},  // 49.75
        {0, 5, 0},
        {8, 8, 100},
        {9, 8, 112},     // beyond 100: given as it is (112.5 -> 112)
        {3, 1, 300},
        // 11.4951 rounds to 11.50 first, then to the even 12: one plain rounding would give 11.
        {114951, 1000000, 12},
        {104951, 1000000, 10},
        // The double of 11.495 lies a little below it: 11.49 first, so 11 (a decimal half would
        // have gone to 11.50 and 12).
        {2299, 20000, 11},
    };
    for (const auto& c : cases) {
        int value = -1;
        ASSERT_TRUE(ProgressValue(c.scanned, c.total, value)) << c.scanned << " of " << c.total;
        EXPECT_EQ(value, c.value) << c.scanned << " of " << c.total;
    }
    int kept = 77;
    EXPECT_FALSE(ProgressValue(3, 0, kept));
    EXPECT_EQ(kept, 77);
}

TEST(FileWalker, NeverOpensLinksOrCloudPlaceholders) {
    const std::vector<std::wstring> tree = {
        L"a.exe",
        L"file-link.exe@",    // a symbolic link to a file: its target is examined where it lies
        L"online.exe%",       // a placeholder of a cloud copy
        L"junction>\\x.exe",  // a link to a folder: never entered
        L"synced\\b.exe",     // a folder carrying another reparse point is walked (the core sees a folder)
        L"synced\\paper.doc%",
    };
    const struct {
        const char* what;
        bool allFiles;
        std::int32_t total, notExamined;
    } cases[] = {
        {"all files", true, 2, 2},
        {"extension mode", false, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WalkRun run(tree, {"W32.ANY;a.exe", "W32.ANY;online.exe", "W32.ANY;file-link.exe"});
        run.view.allFiles = c.allFiles;
        run.CountAndScan();
        EXPECT_EQ(run.Examined(), (std::vector<std::wstring>{L"a.exe", L"synced\\b.exe"}));
        EXPECT_TRUE(run.tree.opened.empty());
        EXPECT_EQ(run.state.TotalFiles, c.total) << "the bar still ends at 100";
        EXPECT_EQ(run.state.FilesScanned, 2);
        EXPECT_EQ(run.state.FilesNotExamined, c.notExamined);
        EXPECT_EQ(run.view.Lines(L"row "), std::vector<std::wstring>{L"W32.ANY C:\\T\\a.exe"});
        EXPECT_EQ(run.view.Lines(L"caption ").size(), 2u);
        EXPECT_EQ(run.view.Lines(L"progress ").back(), L"100");
    }
    // The count of the next scan starts again from 0.
    WalkRun run({L"a.exe"});
    run.state.FilesNotExamined = 5;
    run.Walker().CountFiles();
    EXPECT_EQ(run.state.FilesNotExamined, 0);
}

TEST(FileWalker, WalksThousandsOfLevelsWithoutRecursing) {
    constexpr int kLevels = 4000;
    std::wstring deep;
    for (int i = 0; i < kLevels; ++i) deep += L"d\\";
    WalkRun run({L"top.exe", deep + L"bottom.exe", L"d\\side.txt", L"last\\z.txt"}, {"W32.DEEP;" + Narrowed(deep) + "bottom.exe"});
    run.tree.logListings = false;
    run.CountAndScan();
    EXPECT_EQ(run.state.TotalFiles, 4);
    EXPECT_EQ(run.Examined(), (std::vector<std::wstring>{L"top.exe", L"d\\side.txt", deep + L"bottom.exe", L"last\\z.txt"}));
    EXPECT_EQ(run.view.Lines(L"row "), std::vector<std::wstring>{L"W32.DEEP " + kRoot + deep + L"bottom.exe"});
    EXPECT_EQ(run.tree.mostOpen, 1);

    // Stop deep down ends the whole walk: nothing after it, at any level.
    WalkRun stopped({deep + L"bottom.exe", L"last\\z.txt"});
    stopped.view.stopAfterFiles = 1;
    stopped.tree.logListings = false;
    stopped.CountAndScan();
    EXPECT_EQ(stopped.Examined(), std::vector<std::wstring>{deep + L"bottom.exe"});
    EXPECT_EQ(stopped.tree.open, 0);
}
