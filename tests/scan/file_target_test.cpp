// A scan whose target is one file: the walk of its folder sees that file alone, counts it, examines
// it and looks it up, in both pattern modes; no other file and no subfolder is reached.
#include "scan/file_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

// Two folders: C:\T\ with three files and a subfolder, C:\T\Sub\ with one file. Every pattern
// lists all of a folder's entries but for "*.EXE", which lists only the .exe files.
class TwoFolders final : public WalkFileSystem {
public:
    // Each key is a folder path with its trailing backslash, the form List cuts from a pattern;
    // entries flagged true are folders, including "." and "..".
    std::map<std::wstring, std::vector<WalkEntry>> folders = {
        {L"C:\\T\\", {{L".", true}, {L"..", true}, {L"a.exe", false}, {L"Setup.EXE", false}, {L"b.txt", false}, {L"Sub", true}}},
        {L"C:\\T\\Sub\\", {{L".", true}, {L"..", true}, {L"c.exe", false}}},
    };
    // Every pattern handed to List and every path handed to ExamineFile, in call order, for the
    // checks after the walk.
    std::vector<std::wstring> listed, examined;

    // The pattern is split at its last backslash: "C:\T\Sub\*.*" looks up "C:\T\Sub\" with "*.*"
    // as the tail. An unknown folder gives nullptr.
    std::unique_ptr<FolderListing> List(const std::wstring& pattern) override {
        listed.push_back(pattern);
        const std::size_t slash = pattern.rfind(L'\\');
        const auto found = folders.find(pattern.substr(0, slash + 1));
        if (found == folders.end()) return nullptr;
        std::vector<WalkEntry> entries;
        const bool exeOnly = pattern.substr(slash + 1) == L"*.EXE";
        for (const WalkEntry& e : found->second) {
            const std::wstring& n = e.name;
            // Only a lower- or upper-case ".exe" ending of a name longer than four characters
            // counts, so in "*.EXE" mode "Setup.EXE" and "a.exe" pass while ".", "..", "b.txt" and
            // "Sub" drop out.
            const bool exe = n.size() > 4 && (n.compare(n.size() - 4, 4, L".exe") == 0 || n.compare(n.size() - 4, 4, L".EXE") == 0);
            if (!exeOnly || exe) entries.push_back(e);
        }
        return std::make_unique<Listing>(std::move(entries));
    }
    bool ExamineFile(const std::wstring& path, const WalkEntry& listed, std::string& signature) override {
        if (listed.folder) return false;
        examined.push_back(path);
        // The signature is the path itself, so a database line "HIT;<path>" matches exactly that
        // one file.
        signature = std::string(path.begin(), path.end());
        return true;
    }
    // Character-by-character casts, enough for the ASCII paths used here.
    std::wstring Widen(const std::string& text) override { return std::wstring(text.begin(), text.end()); }
    std::string Narrow(const std::wstring& text) override { return std::string(text.begin(), text.end()); }

private:
    class Listing final : public FolderListing {
    public:
        explicit Listing(std::vector<WalkEntry> entries) : entries_(std::move(entries)) {}
        // Hands out the entries in stored order, one per call, and reports false once the cursor
        // passes the end.
        bool Next(WalkEntry& entry) override {
            if (at_ >= entries_.size()) return false;
            entry = entries_[at_++];
            return true;
        }

    private:
        std::vector<WalkEntry> entries_;
        std::size_t at_ = 0;
    };
};

class Rows final : public WalkView {
public:
    std::wstring target;
    // True lists with "*.*"; false makes the walk use the "*.EXE" pattern from ExtensionEntryText.
    bool allFiles = true;
    std::vector<std::wstring> rows;
    std::wstring TargetText() override { return target; }
    bool AllFilesSelected() override { return allFiles; }
    std::string ExtensionEntryText() override { return "*.EXE - Application"; }
    bool WarningSoundTicked() override { return false; }
    bool RepairDataTicked() override { return false; }
    void ShowCurrentFile(const std::wstring&) override {}
    void SetProgressValue(int) override {}
    void AddResultRow(const std::string&, const std::wstring& path) override { rows.push_back(path); }
    void Beep(std::uint32_t, std::uint32_t) override {}
    void LetMessagesRun() override {}
    void EndProcessByFile(const std::wstring&) override {}
    void RepairDocument(std::wstring&, const std::string&) override {}
};

}  // namespace

TEST(FileTarget, TheWalkSeesTheOneFileAlone) {
    const struct {
        const wchar_t* file;
        bool allFiles;
        std::int32_t counted;
        std::vector<std::wstring> examined;
    } cases[] = {
        {L"C:\\T\\Setup.EXE", true, 1, {L"C:\\T\\Setup.EXE"}},
        {L"C:\\T\\setup.exe", true, 1, {L"C:\\T\\Setup.EXE"}},  // named in another case
        {L"C:\\T\\b.txt", true, 1, {L"C:\\T\\b.txt"}},
        {L"C:\\T\\a.exe", false, 1, {L"C:\\T\\a.exe"}},
        {L"C:\\T\\b.txt", false, 0, {}},  // not of the chosen extension
        {L"C:\\T\\Sub\\c.exe", true, 1, {L"C:\\T\\Sub\\c.exe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file, c.file + std::wcslen(c.file)));
        TwoFolders disk;
        FileTargetFileSystem files(disk, c.file);
        Rows view;
        view.allFiles = c.allFiles;
        // For a file, WalkTarget gives its folder with the trailing backslash, e.g.
        // "C:\T\Sub\c.exe" becomes "C:\T\Sub\".
        view.target = files.WalkTarget(c.file);
        const std::wstring folder = std::wstring(c.file).substr(0, std::wstring(c.file).rfind(L'\\') + 1);
        EXPECT_EQ(view.target, folder);
        std::string text = "TITLE\r\n";
        // One line per expected file, so the rows equal the examined paths only if each examined
        // file is looked up.
        for (const std::wstring& path : c.examined) text += "HIT;" + std::string(path.begin(), path.end()) + "\r\n";
        VirusDatabase database(text);
        ScanValues state;
        FileWalker walker(files, view, database, state);
        walker.CountFiles();
        EXPECT_EQ(state.TotalFiles, c.counted);
        walker.ScanFolder(view.target);
        EXPECT_EQ(disk.examined, c.examined);
        EXPECT_EQ(view.rows, c.examined);
        // No listing goes outside the target's folder.
        for (const std::wstring& pattern : disk.listed) EXPECT_EQ(pattern.compare(0, folder.size(), folder), 0);
        // Sub's pattern appears exactly twice when the target is in Sub, and never otherwise, so
        // C:\T's subfolder is not entered.
        EXPECT_EQ(std::count(disk.listed.begin(), disk.listed.end(), L"C:\\T\\Sub\\*.*"), folder == L"C:\\T\\Sub\\" ? 2 : 0)
            << "no subfolder is listed";
    }

    // Not narrowed: every listing passes through.
    TwoFolders disk;
    // With an empty file name, WalkTarget returns its argument unchanged, without adding a
    // backslash.
    FileTargetFileSystem files(disk, L"");
    EXPECT_EQ(files.WalkTarget(L"C:\\T"), L"C:\\T");
    Rows view;
    view.target = L"C:\\T";
    VirusDatabase database(std::string("TITLE\r\n"));
    ScanValues state;
    FileWalker walker(files, view, database, state);
    walker.CountFiles();
    // The three files of C:\T plus c.exe in Sub make 4. Folders, "." and ".." are not counted, and
    // Sub is walked.
    EXPECT_EQ(state.TotalFiles, 4);
}
