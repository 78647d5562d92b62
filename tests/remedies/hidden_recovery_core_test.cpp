// The recovery's walk over an in-memory tree: which entries are reset, the order of the searches,
// the stop test, the messages and the animation.
#include "remedies/hidden_recovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace recovery;

// The plain-file bit is the archive bit. A file the recovery resets to archive alone therefore
// compares equal to kFile, and so does an untouched plain file.
constexpr std::uint32_t kFile = kArchive;
constexpr std::uint32_t kFolder = kDirectory;

// A tree of paths (no trailing backslash) with attributes; children listed in insertion order.
// Searches return "." and ".." first, as NTFS does, and record when they open and close.
class MemoryTree final : public RecoveryFileSystem {
public:
    // The root "C:" exists from construction with the given bits. It has no backslash, so Parent
    // returns it unchanged and it serves as its own ".." entry.
    explicit MemoryTree(std::uint32_t rootAttributes = kFolder) { attributes_[L"C:"] = rootAttributes; }

    // Creates the parent's child list on demand and appends the last name, so Search lists
    // children in the order Add was called. The parent itself is not checked, but Search only
    // lists folders that were added with the directory bit.
    void Add(const std::wstring& path, std::uint32_t attributes, std::uint32_t reparseTag = 0) {
        attributes_[path] = attributes;
        tags_[path] = reparseTag;
        children_[Parent(path)].push_back(path.substr(path.rfind(L'\\') + 1));
    }
    // Uses at(), so a path that was never added throws and fails the test instead of reading as
    // zero.
    std::uint32_t Attributes(const std::wstring& path) const { return attributes_.at(path); }

    // Takes a pattern such as "C:\\D\\*" or "C:\\D\\*.*"; everything before its last backslash,
    // normalised, names the folder. Every call logs "open <pattern>" and "close" and counts toward
    // maxOpen, even when the folder is missing or is a file, in which case nothing is visited.
    void Search(const RecoveryPath& pattern, const std::function<bool(const RecoveryEntry&)>& visit) override {
        log.push_back(L"open " + pattern);
        ++open_;
        maxOpen = std::max(maxOpen, open_);
        const std::wstring folder = Normal(pattern.substr(0, pattern.rfind(L'\\')));
        const auto found = attributes_.find(folder);
        if (found != attributes_.end() && (found->second & kDirectory)) {
            // The whole listing is built before the first visit, so a SetAttributes made from
            // inside visit changes the tree but not the bits later entries of this search carry.
            // For "C:\\Data", "." carries Data's bits and ".." carries C:'s bits.
            std::vector<RecoveryEntry> entries{{L".", found->second}, {L"..", attributes_.at(Parent(folder))}};
            for (const std::wstring& name : children_[folder]) {
                const std::wstring path = folder + L"\\" + name;
                entries.push_back({name, attributes_.at(path), tags_.at(path)});
            }
            for (const RecoveryEntry& e : entries) {
                // A visitor returning false ends the listing early; the search still logs "close",
                // which the stop test checks.
                if (!visit(e)) break;
            }
        }
        --open_;
        log.push_back(L"close");
    }
    // Normalises first, so "C:\\D\\a\\", "C:\\D\\a\\." and "C:\\D\\b\\..\\a" all reach "C:\\D\\a".
    // An unknown path returns false and leaves attributes as it was.
    bool GetAttributes(const RecoveryPath& path, std::uint32_t& attributes) override {
        const auto found = attributes_.find(Normal(path));
        if (found == attributes_.end()) return false;
        attributes = found->second;
        return true;
    }
    void SetAttributes(const RecoveryPath& path, std::uint32_t attributes) override {
        // Every attempt is logged, refused ones included, so the log shows what the recovery asked
        // for rather than what changed.
        log.push_back(L"set " + path);
        const std::wstring normal = Normal(path);
        // A refused path keeps all its bits.
        if (refused.count(normal)) return;
        // As Windows does: "normal" only counts alone, and the folder bit can't be changed.
        std::uint32_t kept = attributes_.at(normal) & (kDirectory | kReparsePoint);
        // The directory and reparse bits come from the stored value whatever is asked, and the
        // normal bit is dropped from the request. Asking kNormal alone on kFolder | kHidden leaves
        // kFolder; asking kArchive leaves kFolder | kArchive.
        attributes_[normal] = kept | (attributes & ~kNormal);
    }

    // Holds open, set and close lines in call order; tests compare it whole, so any extra search
    // or set shows up.
    std::vector<std::wstring> log;
    // Normalised paths whose SetAttributes is ignored; only the key's presence is read, never the
    // bool.
    std::map<std::wstring, bool> refused;
    // The highest number of searches open at once; 1 means no search was started from inside
    // another's visit.
    int maxOpen = 0;

private:
    // Cuts at the last backslash: "C:\\D\\x" gives "C:\\D" and "C:" gives "C:".
    static std::wstring Parent(const std::wstring& path) {
        const std::size_t cut = path.rfind(L'\\');
        return cut == std::wstring::npos ? path : path.substr(0, cut);  // the root is its own parent
    }
    // Resolves "." and ".." and drops a trailing backslash.
    static std::wstring Normal(const std::wstring& path) {
        // Splits on backslashes and drops empty parts and ".". A ".." removes the previous part
        // only while more than one is kept, so the drive stays: "C:\\D\\..\\.." gives "C:".
        std::vector<std::wstring> parts;
        std::size_t start = 0;
        // "<=" lets the part after the last backslash be handled; for a trailing backslash that
        // part is empty and skipped. When no backslash is left, find gives npos, which min turns
        // into the string's end.
        while (start <= path.size()) {
            const std::size_t end = std::min(path.find(L'\\', start), path.size());
            const std::wstring part = path.substr(start, end - start);
            if (part == L"..") {
                if (parts.size() > 1) parts.pop_back();
            } else if (!part.empty() && part != L".") {
                parts.push_back(part);
            }
            start = end + 1;
        }
        std::wstring joined;
        // Joins the kept parts with single backslashes and no leading one; an empty input gives an
        // empty string.
        for (const std::wstring& p : parts) joined += (joined.empty() ? L"" : L"\\") + p;
        return joined;
    }

    // Keyed by full path without a trailing backslash; the root key is "C:".
    std::map<std::wstring, std::uint32_t> attributes_;
    // The reparse tag each entry was added with, 0 unless given; it is passed on in the search
    // entries.
    std::map<std::wstring, std::uint32_t> tags_;
    // Child names, not full paths, per folder path in the order they were added.
    std::map<std::wstring, std::vector<std::wstring>> children_;
    // Searches currently open; Search raises it before listing and lowers it after.
    int open_ = 0;
};

// Keeps the caption in memory and counts every SetCaption, so a test can tell a rewrite to the
// same text from no call at all.
class Label final : public SpinnerLabel {
public:
    explicit Label(std::string caption = "[-]") : caption_(std::move(caption)) {}
    std::string Caption() const override { return caption_; }
    void SetCaption(const std::string& caption) override {
        caption_ = caption;
        ++changes;
    }
    int changes = 0;

private:
    std::string caption_;
};

// The tree of the recovery's main case: hidden, system and read-only entries, some inside hidden
// folders, a dot-named folder with hidden content (recovered like any other folder), and ordinary
// entries that must stay as they are.
MemoryTree SampleTree() {
    // Built over the default root, a plain folder, so the ".." of Data has neither hidden nor
    // system set.
    MemoryTree t;
    t.Add(L"C:\\Data", kFolder | kHidden);
    t.Add(L"C:\\Data\\plain.txt", kFile);
    t.Add(L"C:\\Data\\readonly.txt", kFile | kReadOnly);
    // Hidden and read-only: once reset it keeps only the archive bit, read-only included in what
    // goes.
    t.Add(L"C:\\Data\\hidden.exe", kFile | kHidden | kReadOnly);
    t.Add(L"C:\\Data\\Secret", kFolder | kHidden);
    t.Add(L"C:\\Data\\Secret\\system.dll", kFile | kSystem);
    t.Add(L"C:\\Data\\Secret\\both.doc", kFile | kHidden | kSystem | kReadOnly);
    t.Add(L"C:\\Data\\Secret\\Deeper", kFolder | kSystem | kHidden);
    t.Add(L"C:\\Data\\Secret\\Deeper\\x.bin", kFile | kHidden);
    // Read-only alone inside a hidden and system folder: expected unchanged.
    t.Add(L"C:\\Data\\Secret\\Deeper\\ro.bin", kFile | kReadOnly);
    t.Add(L"C:\\Data\\.cache", kFolder | kHidden);
    t.Add(L"C:\\Data\\.cache\\inside.txt", kFile | kHidden);
    t.Add(L"C:\\Data\\.profile", kFile | kHidden);
    // A read-only folder with neither hidden nor system: it is still searched but keeps its bits.
    t.Add(L"C:\\Data\\ReadOnlyFolder", kFolder | kReadOnly);
    return t;
}

}  // namespace

// Frames turn "-", "\\", "|", "/" inside brackets and back to "-". An empty string, an unknown
// sign, a trailing space or a frame without brackets comes back as given.
TEST(HiddenRecovery, SpinnerFrames) {
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"[-]", "[\\]"}, {"[\\]", "[|]"}, {"[|]", "[/]"}, {"[/]", "[-]"},
        {"", ""}, {"[x]", "[x]"}, {"[-] ", "[-] "}, {"-", "-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NextSpinnerFrame(c.before), c.after) << c.before;
        // AdvanceSpinner must give the label the same text NextSpinnerFrame gives.
        Label label(c.before);
        AdvanceSpinner(label);
        EXPECT_EQ(label.Caption(), c.after) << c.before;
    }
    Label other("Ready");
    AdvanceSpinner(other);
    EXPECT_EQ(other.changes, 0) << "a caption that is no frame is not even rewritten";
}

TEST(HiddenRecovery, ResetsOnlyHiddenAndSystemEntriesAtEveryDepth) {
    // The start with and without a trailing backslash must give the same result.
    for (const wchar_t* start : {L"C:\\Data", L"C:\\Data\\"}) {
        MemoryTree t = SampleTree();
        Label label;
        // The walk reads this variable while it runs, since the stop test sets it from the message
        // callback; here it stays false.
        const bool stop = false;
        // An empty message function: the walk must run without one.
        RecoverHidden(t, start, label, stop, {});

        // The rule the table checks: an entry with hidden or system set ends with archive alone,
        // read-only gone, plus the folder bit the tree keeps. An entry with neither keeps its
        // bits, read-only or not.
        const struct {
            const wchar_t* path;
            std::uint32_t expected;
        } cases[] = {
            {L"C:\\Data", kFolder | kArchive},  // through its own "." entry
            {L"C:", kFolder},                   // its parent (".."), carrying neither bit
            {L"C:\\Data\\plain.txt", kFile},
            {L"C:\\Data\\readonly.txt", kFile | kReadOnly},  // set on purpose: kept
            {L"C:\\Data\\hidden.exe", kArchive},
            {L"C:\\Data\\Secret", kFolder | kArchive},
            {L"C:\\Data\\Secret\\system.dll", kArchive},
            {L"C:\\Data\\Secret\\both.doc", kArchive},
            {L"C:\\Data\\Secret\\Deeper", kFolder | kArchive},
            {L"C:\\Data\\Secret\\Deeper\\x.bin", kArchive},
            {L"C:\\Data\\Secret\\Deeper\\ro.bin", kFile | kReadOnly},
            {L"C:\\Data\\.cache", kFolder | kArchive},  // a dot-named folder is reset...
            {L"C:\\Data\\.cache\\inside.txt", kArchive},  // ...and entered like any other
            {L"C:\\Data\\.profile", kArchive},  // a dot-named file is an ordinary entry
            {L"C:\\Data\\ReadOnlyFolder", kFolder | kReadOnly},
        };
        // Narrows each character to a char only to label a failure; the paths here are ASCII.
        for (const auto& c : cases) EXPECT_EQ(t.Attributes(c.path), c.expected) << std::string(c.path, c.path + std::wcslen(c.path));
    }
}

// The start's ".." entry is the root. Hidden and system there make the recovery reset C: to
// archive, while the plain start keeps its bits.
TEST(HiddenRecovery, ParentOfTheStartIsResetWhenHidden) {
    MemoryTree t(kFolder | kHidden | kSystem);  // a drive root as Windows often marks it
    t.Add(L"C:\\Data", kFolder);
    Label label;
    const bool stop = false;
    RecoverHidden(t, L"C:\\Data", label, stop, {});
    EXPECT_EQ(t.Attributes(L"C:"), kFolder | kArchive);
    EXPECT_EQ(t.Attributes(L"C:\\Data"), kFolder);
}

// The log shows the order: a folder's "*" search sets nothing, its "*.*" search resets its hidden
// and system entries, and only then are its subfolders walked. "." and ".." are never walked, and
// no search is open while another runs.
TEST(HiddenRecovery, SearchesEachLevelTwiceBeforeDescendingAndKeepsOneSearchOpen) {
    MemoryTree t;
    t.Add(L"C:\\D", kFolder);
    t.Add(L"C:\\D\\b", kFolder);
    t.Add(L"C:\\D\\f.txt", kFile | kHidden);
    t.Add(L"C:\\D\\a", kFolder | kHidden);
    t.Add(L"C:\\D\\b\\g.txt", kFile | kSystem);
    t.Add(L"C:\\D\\a\\h.txt", kFile);
    // The tag given decides: this folder is reset by its parent's search, but no search of
    // "C:\\D\\link" ever opens.
    t.Add(L"C:\\D\\link", kFolder | kReparsePoint | kHidden, 0xA0000003);  // a junction: reset, not entered
    // With this tag and the reparse bit, the folder is still searched.
    t.Add(L"C:\\D\\synced", kFolder | kReparsePoint, 0x9000001A);  // a cloud-synced folder: walked
    t.Add(L"C:\\D\\synced\\s.txt", kFile | kHidden);
    Label label;
    const bool stop = false;
    RecoverHidden(t, L"C:\\D", label, stop, {});

    const std::vector<std::wstring> expected = {
        L"open C:\\D\\*",       L"close",
        L"open C:\\D\\*.*",     L"set C:\\D\\f.txt",  L"set C:\\D\\a", L"set C:\\D\\link", L"close",
        L"open C:\\D\\b\\*",    L"close",  // subfolders in the order the first search found them
        L"open C:\\D\\b\\*.*",  L"set C:\\D\\b\\g.txt", L"close",
        L"open C:\\D\\a\\*",    L"close",
        L"open C:\\D\\a\\*.*",  L"close",  // "a" itself was reset by its parent's search
        L"open C:\\D\\synced\\*",   L"close",
        L"open C:\\D\\synced\\*.*", L"set C:\\D\\synced\\s.txt", L"close",
    };
    // No "set C:\\D" appears through D's own "." entry, since D carries neither bit.
    EXPECT_EQ(t.log, expected);
    EXPECT_EQ(t.maxOpen, 1);
}

// Each entry of a folder's second search, "." and ".." included, gives one message and one frame;
// the first search gives neither.
TEST(HiddenRecovery, MessagesAndAnimationOncePerEntryOfTheSecondSearch) {
    MemoryTree t = SampleTree();
    Label label("[-]");
    int messages = 0;
    const bool stop = false;
    RecoverHidden(t, L"C:\\Data", label, stop, [&] { ++messages; });
    // Second searches: Data (2 + 7 entries), Secret (2 + 3), Deeper (2 + 2), .cache (2 + 1),
    // ReadOnlyFolder (2).
    EXPECT_EQ(messages, 23);
    EXPECT_EQ(label.changes, 23);
    // Three frames past "[-]" are "[\\]", "[|]" and "[/]".
    EXPECT_EQ(label.Caption(), "[/]") << "23 steps are five whole turns and three frames";

    Label other("done");
    // The tree is already recovered here; "done" is no frame, so the caption stays as it was.
    RecoverHidden(t, L"C:\\Data", other, stop, {});
    EXPECT_EQ(other.Caption(), "done");
}

TEST(HiddenRecovery, StopChangesNothingAfterIt) {
    // Stopped before the start: not one entry is touched, no message runs.
    {
        MemoryTree t = SampleTree();
        Label label;
        int messages = 0;
        // Already stopped: only the first search opens and closes, nothing is set and no message
        // runs.
        const bool stop = true;
        RecoverHidden(t, L"C:\\Data", label, stop, [&] { ++messages; });
        EXPECT_EQ(messages, 0);
        EXPECT_EQ(label.changes, 0);
        EXPECT_EQ(t.Attributes(L"C:\\Data\\hidden.exe"), kFile | kHidden | kReadOnly);
        EXPECT_EQ(t.log, (std::vector<std::wstring>{L"open C:\\Data\\*", L"close"}));
    }
    // Stopped from inside the pause of the n-th entry: that entry and everything after it stay.
    for (int stopAt : {1, 4, 12, 17}) {
        MemoryTree t = SampleTree();
        Label label;
        bool stop = false;
        int messages = 0;
        int setsBefore = 0;
        // On the stopAt-th message the callback sets stop and counts the sets made so far. The
        // count after the run must be equal, so no set follows that pause.
        RecoverHidden(t, L"C:\\Data", label, stop, [&] {
            if (++messages == stopAt) {
                stop = true;
                // rfind(L"set", 0) == 0 is a prefix test, so only "set ..." lines count.
                setsBefore = int(std::count_if(t.log.begin(), t.log.end(),
                                               [](const std::wstring& l) { return l.rfind(L"set", 0) == 0; }));
            }
        });
        EXPECT_EQ(messages, stopAt);
        // The frame of the entry whose pause saw the stop is not drawn, so the label moved one
        // time fewer than the messages ran.
        EXPECT_EQ(label.changes, stopAt - 1);
        const int setsAfter = int(std::count_if(t.log.begin(), t.log.end(),
                                                [](const std::wstring& l) { return l.rfind(L"set", 0) == 0; }));
        EXPECT_EQ(setsAfter, setsBefore) << "stop at " << stopAt;
        EXPECT_EQ(t.log.back(), L"close") << "the open search is closed";
    }
}

TEST(HiddenRecovery, UnreachableFoldersAndRefusedEntriesArePassedOver) {
    MemoryTree t = SampleTree();
    t.refused[L"C:\\Data\\hidden.exe"] = true;
    Label label;
    const bool stop = false;
    // A missing start: its first search lists nothing, so there is no frame and nothing to reset.
    RecoverHidden(t, L"C:\\Missing", label, stop, {});
    EXPECT_EQ(label.changes, 0);
    // The same label is reused; hidden.exe is refused by the tree, and Secret's entries must still
    // be reset.
    RecoverHidden(t, L"C:\\Data", label, stop, {});
    EXPECT_EQ(t.Attributes(L"C:\\Data\\hidden.exe"), kFile | kHidden | kReadOnly);
    EXPECT_EQ(t.Attributes(L"C:\\Data\\Secret\\both.doc"), kArchive) << "the walk goes on after a refusal";
}
