// The walker on real files of the Wine prefix: names outside the ANSI code page are walked,
// examined, repaired and their running copies ended through the wide calls; a folder link is not
// entered.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/long_path.h"
#include "engine/signature.h"
#include "remedies/document_repair.h"
#include "remedies/memory_scan.h"
#include "report/results_list.h"
#include "scan/walker_win32.h"
#include "tests/support/remote.h"
#include "tests/support/temp_dir.h"

namespace {

// Cyrillic: outside the Western code page the prefix runs in.
const std::wstring kBeetle = L"\x0416\x0443\x043A";   // "Beetle"
const std::wstring kWorld = L"\x041C\x0438\x0440";    // "World"
const std::wstring kSleeper = L"\x0421\x043F\x044F";  // "Sleeps"

std::wstring Wide(const std::string& ansi) {
    Win32WalkFileSystem files;
    return files.Widen(ansi);
}

void WriteWide(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    HANDLE file = ::CreateFileW(ExtendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot create a test file";
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::vector<std::uint8_t> ReadWide(const std::wstring& path) {
    std::vector<std::uint8_t> bytes;
    HANDLE file =
        ::CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    std::uint8_t chunk[65536];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    ::CloseHandle(file);
    return bytes;
}

void RemoveWideTree(const std::wstring& dir) {
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW(ExtendedPath(dir + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring full = dir + L"\\" + name;
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveWideTree(full);
            else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                ::RemoveDirectoryW(ExtendedPath(full).c_str());
            else
                ::DeleteFileW(ExtendedPath(full).c_str());
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(ExtendedPath(dir).c_str());
}

// A folder with wide names in it, removed with them at the end (TempDir's clean-up is ANSI).
class WideTree {
public:
    WideTree() : root_(Wide(dir_.path())) {}
    ~WideTree() { RemoveWideTree(root_); }
    const std::wstring& root() const { return root_; }
    const std::string& ansiRoot() const { return dir_.path(); }
    std::wstring operator/(const std::wstring& name) const { return root_ + L"\\" + name; }
    void Folder(const std::wstring& name) const { ::CreateDirectoryW(ExtendedPath(*this / name).c_str(), nullptr); }
    void File(const std::wstring& name, const std::vector<std::uint8_t>& bytes) const { WriteWide(*this / name, bytes); }
    void File(const std::wstring& name, const std::string& text) const {
        WriteWide(*this / name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }

private:
    TempDir dir_;
    std::wstring root_;
};

// Detections made here: a plain one, and a dropper of the second family that carries a document.
struct Detection {
    std::string virusName;
    std::vector<std::uint8_t> bytes;
};
Detection Plain() {
    Detection d{"W32.PLAIN.TEST", std::vector<std::uint8_t>(1000)};
    for (std::size_t i = 0; i < d.bytes.size(); ++i) d.bytes[i] = std::uint8_t(i * 7 + 1);
    return d;
}
constexpr std::size_t kDocumentOffset = 3000;
Detection Dropper() {
    Detection d{"TH.DROP.VB.DU.1", std::vector<std::uint8_t>(30000)};
    for (std::size_t i = 0; i < d.bytes.size(); ++i) d.bytes[i] = std::uint8_t(i * 13 + 5);
    std::copy(kOle2Signature, kOle2Signature + kOle2SignatureSize, d.bytes.begin() + kDocumentOffset);
    return d;
}
std::string DatabaseText() {
    std::string text = "HVX test database\r\n";
    for (const Detection& d : {Plain(), Dropper()})
        text += d.virusName + ";" + SignatureFromHead(d.bytes.data(), d.bytes.size()) + "\r\n";
    return text;
}

// The window's side, with the real remedies and the options of a default scan.
class RealRemediesView final : public WalkView {
public:
    std::wstring target;
    bool repair = true;
    std::vector<std::wstring> captions;
    std::vector<std::pair<std::string, std::wstring>> rows;

    std::wstring TargetText() override { return target; }
    bool AllFilesSelected() override { return true; }
    std::string ExtensionEntryText() override { return "*.EXE - Application"; }
    bool WarningSoundTicked() override { return false; }
    bool RepairDataTicked() override { return repair; }
    void ShowCurrentFile(const std::wstring& caption) override { captions.push_back(caption); }
    void SetProgressValue(int) override {}
    void AddResultRow(const std::string& virusName, const std::wstring& path) override {
        rows.emplace_back(virusName, path);
    }
    void Beep(std::uint32_t, std::uint32_t) override {}
    void LetMessagesRun() override {}
    void EndProcessByFile(const std::wstring& path) override { ::EndProcessByFile(path); }
    void RepairDocument(std::wstring& path, const std::string& family) override { ::RepairDocument(path, family); }
};

struct Scan {
    VirusDatabase database{DatabaseText()};
    ScanValues state;
    Win32WalkFileSystem files;
    RealRemediesView view;

    void Run(const std::wstring& target) {
        view.target = target;
        FileWalker walker(files, view, database, state);
        walker.CountFiles();
        walker.ScanFolder(target);
    }
};

}  // namespace

TEST(WalkerOnFiles, ReachesNamesOutsideTheCodePageAndKeepsTheRulesOfTheTree) {
    WideTree tree;
    const Detection plain = Plain();
    const Detection dropper = Dropper();
    tree.File(L"plain.txt", "nothing to see");
    tree.File(kBeetle + L".txt", plain.bytes);
    tree.File(L".profile", "a dot-file is examined");
    tree.Folder(L".cache");
    tree.File(L".cache\\hidden.txt", "a dot-folder is walked like any other");
    tree.Folder(L"tools.exe");
    tree.File(L"tools.exe\\inner.txt", "in a folder named like a program");
    tree.Folder(kWorld);
    tree.File(kWorld + L"\\" + kBeetle + L".bin", dropper.bytes);

    Scan scan;
    scan.Run(tree.root());

    EXPECT_EQ(scan.state.TotalFiles, 6);
    EXPECT_EQ(scan.state.FilesScanned, 6);
    EXPECT_EQ(scan.state.FoldersNotExamined, 0);
    const std::wstring prefix = tree.root() + L"\\...\\";
    std::vector<std::wstring> captions = scan.view.captions;
    std::sort(captions.begin(), captions.end());  // the order of a folder's entries is the file system's
    std::vector<std::wstring> expected = {prefix + L"plain.txt", prefix + kBeetle + L".txt", prefix + L".profile",
                                          prefix + L"hidden.txt", prefix + L"inner.txt", prefix + kBeetle + L".bin"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(captions, expected);

    // Rows keep the real paths; the report has them in the code page.
    const std::wstring document = tree / (kWorld + L"\\" + kBeetle + L".doc");
    ASSERT_EQ(scan.view.rows.size(), 2u);
    EXPECT_EQ(scan.view.rows[0], std::make_pair(plain.virusName, tree / (kBeetle + L".txt")));
    EXPECT_EQ(scan.view.rows[1], std::make_pair(dropper.virusName, tree / (kWorld + L"\\" + kBeetle + L".bin")));
    const std::string root = tree.ansiRoot();
    EXPECT_EQ(scan.state.ReportBody, "    Virus Found\t\t\t: " + root + "\\???.txt\r\n" +
                                         "    Virus Found\t\t\t: " + root + "\\???\\???.bin\r\n" +
                                         "    Repaired\t\t\t: " + root + "\\???\\???.doc\r\n");
    EXPECT_EQ(scan.state.FilesInfected, 1);
    EXPECT_EQ(scan.state.FilesRepaired, 1);

    // The document carried by the dropper, written beside it under its wide name.
    const std::vector<std::uint8_t> written = ReadWide(document);
    ASSERT_FALSE(written.empty()) << "the document was written";
    EXPECT_EQ(written, std::vector<std::uint8_t>(dropper.bytes.begin() + kDocumentOffset, dropper.bytes.end()));
}

TEST(WalkerOnFiles, EndsARunningCopyWhoseNameIsOutsideTheCodePage) {
    WideTree tree;
    const std::wstring program = tree / (kSleeper + L".exe");
    WriteWide(program, ReadAll(TestBinaryFolder() + "process_sleeper.exe"));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    std::wstring command = L"\"" + program + L"\"";
    ASSERT_TRUE(::CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &started));
    ::CloseHandle(started.hThread);
    // Until its first module can be read, Tool Help can't tell where the process was started from.
    for (int tries = 0; tries < 500; ++tries) {
        HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, started.dwProcessId);
        MODULEENTRY32W module{};
        module.dwSize = sizeof module;
        const bool readable = snapshot != INVALID_HANDLE_VALUE && ::Module32FirstW(snapshot, &module);
        if (snapshot != INVALID_HANDLE_VALUE) ::CloseHandle(snapshot);
        if (readable) break;
        ::Sleep(10);
    }

    // Another name that the code page spells the same ("???.exe") is another file.
    ::EndProcessByFile(tree / (kWorld + L".exe"));
    EXPECT_EQ(::WaitForSingleObject(started.hProcess, 0), WAIT_TIMEOUT) << "only the file's own copies end";

    ::EndProcessByFile(program);
    EXPECT_EQ(::WaitForSingleObject(started.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 1234;
    ::GetExitCodeProcess(started.hProcess, &code);
    EXPECT_EQ(code, 0u) << "ended by the scanner, not by itself";
    if (code == STILL_ACTIVE) ::TerminateProcess(started.hProcess, 1);
    ::CloseHandle(started.hProcess);
}

TEST(WalkerOnFiles, DoesNotEnterALinkToAFolder) {
    using CreateLink = BOOLEAN(WINAPI*)(const wchar_t*, const wchar_t*, DWORD);
    const auto createLink = reinterpret_cast<CreateLink>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "CreateSymbolicLinkW")));
    WideTree tree;
    tree.Folder(L"a");
    tree.File(L"a\\one.txt", "1");
    const std::wstring link = tree / L"a\\back";
    if (!createLink || !createLink(link.c_str(), tree.root().c_str(), 1 /* a folder */))
        GTEST_SKIP() << "this Wine can't make a link to a folder";
    const DWORD attributes = ::GetFileAttributesW(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        (void)::RemoveDirectoryW(link.c_str());  // else the clean-up would follow it
        GTEST_SKIP() << "this Wine shows a link to a folder as a plain folder (no reparse-point attribute)";
    }

    Scan scan;
    scan.Run(tree.root());
    EXPECT_EQ(scan.state.TotalFiles, 1);
    EXPECT_EQ(scan.state.FilesScanned, 1) << "the files behind the link back to the root are not walked again";
}

// What the listing said and what the file system says now: only an existing file is examined;
// one that can't be read is examined with the empty signature.
TEST(WalkerOnFiles, ExaminesWhatExistsAsAFileNow) {
    WideTree tree;
    const Detection plain = Plain();
    tree.File(kBeetle + L".bin", plain.bytes);
    tree.File(L"locked.bin", plain.bytes);
    tree.Folder(L"tools.exe");
    tree.File(L"gone.bin", "x");
    ASSERT_TRUE(::DeleteFileW((tree / L"gone.bin").c_str()));
    HANDLE lock = ::CreateFileW((tree / L"locked.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);

    struct Case {
        const wchar_t* name;
        bool listedAsFolder;
        bool examined;
        std::string signature;
    };
    const std::string plainSignature = SignatureFromHead(plain.bytes.data(), plain.bytes.size());
    const Case cases[] = {
        {L"\x0416\x0443\x043A.bin", false, true, plainSignature},
        {L"locked.bin", false, true, ""},     // held exclusively: examined, nothing to find
        {L"gone.bin", false, false, ""},      // deleted since it was listed
        {L"tools.exe", true, false, ""},      // a folder named like the pattern
        {L"tools.exe", false, false, ""},     // listed as a file, a folder now
        {L"..", true, false, ""},
    };
    Win32WalkFileSystem files;
    for (const Case& c : cases) {
        WalkEntry listed;
        listed.name = c.name;
        listed.folder = c.listedAsFolder;
        std::string signature = "before";
        EXPECT_EQ(files.ExamineFile(tree / c.name, listed, signature), c.examined) << std::string(c.name, c.name + 2);
        EXPECT_EQ(signature, c.signature) << std::string(c.name, c.name + 2);
    }
    ::CloseHandle(lock);
}

// Paths beyond 260 characters and names Windows otherwise takes for devices or trims: each is
// walked, examined, listed under its own path, repaired and deleted; nothing else is touched.
TEST(WalkerOnFiles, ReachesLongPathsAndSpecialNamesAndDeletesThem) {
    WideTree tree;
    const Detection plain = Plain();
    const Detection dropper = Dropper();
    // Folders of 99 characters, and in the deepest one that leaves room, a file whose full path
    // has the length asked for.
    std::wstring folder;
    std::vector<std::wstring> levels;
    for (int i = 0; i < 10; ++i) {
        folder += (i ? L"\\" : L"") + std::wstring(98, wchar_t(L'a' + i)) + L"d";
        tree.Folder(folder);
        levels.push_back(folder);
    }
    const auto fileOfLength = [&](std::size_t length, wchar_t fill, const wchar_t* extension) {
        std::wstring in = levels[0];
        for (const std::wstring& level : levels)
            if ((tree / level).size() + 1 + 10 < length) in = level;
        return in + L"\\" + std::wstring(length - (tree / in).size() - 1 - 4, fill) + extension;
    };
    const std::wstring at300 = fileOfLength(300, L'x', L".exe");
    const std::wstring at1000 = fileOfLength(1000, L'y', L".bin");
    ASSERT_EQ((tree / at300).size(), 300u);
    ASSERT_EQ((tree / at1000).size(), 1000u);

    const std::vector<std::wstring> infected = {L"aux.exe", L"com1.exe", L"nul.txt", L"evil.exe.", L"space .exe ",
                                                L"con", at300};
    for (const std::wstring& name : infected) tree.File(name, plain.bytes);
    tree.File(at1000, dropper.bytes);
    tree.File(L"clean.txt", "nothing to see");
    tree.File(levels[9] + L"\\clean.txt", "nothing to see either");  // beyond 1,000 characters

    Scan scan;
    scan.Run(tree.root());
    EXPECT_EQ(scan.state.TotalFiles, 10);
    EXPECT_EQ(scan.state.FilesScanned, 10);
    std::vector<std::wstring> listed;
    for (const auto& row : scan.view.rows) listed.push_back(row.second);
    std::sort(listed.begin(), listed.end());
    std::vector<std::wstring> expected;
    for (const std::wstring& name : infected) expected.push_back(tree / name);
    expected.push_back(tree / at1000);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected) << "each once, under its own path, without the extended prefix";
    EXPECT_EQ(scan.state.FilesRepaired, 1);
    const std::wstring document = tree / (at1000.substr(0, at1000.size() - 4) + L".doc");
    EXPECT_EQ(ReadWide(document), std::vector<std::uint8_t>(dropper.bytes.begin() + kDocumentOffset, dropper.bytes.end()))
        << "the document is written beside a dropper 1,000 characters deep";

    for (const std::wstring& path : expected) EXPECT_TRUE(DeleteInfectedFile(path)) << std::string(path.end() - 12, path.end());
    for (const std::wstring& path : expected) EXPECT_TRUE(ReadWide(path).empty());
    EXPECT_FALSE(ReadWide(tree / L"clean.txt").empty()) << "nothing else is touched";
    EXPECT_FALSE(ReadWide(tree / (levels[9] + L"\\clean.txt")).empty());
    EXPECT_FALSE(ReadWide(document).empty());
}

// Listings that fail are told apart from listings that find nothing: a folder with no file of the
// extension, or an empty one, is no failure; a folder that is not there (gone since its parent was
// listed) is counted as not examined.
TEST(WalkerOnFiles, CountsOnlyFoldersWhoseListingFails) {
    WideTree tree;
    tree.Folder(L"empty");
    tree.Folder(L"texts");
    tree.File(L"texts\\a.txt", "no program here");
    Win32WalkFileSystem files;
    std::uint32_t error = 99;
    EXPECT_TRUE(files.TryList(tree / L"texts\\*.EXE", error) == nullptr);
    EXPECT_EQ(error, 0u) << "nothing matches: no failure";
    EXPECT_TRUE(files.TryList(tree / L"empty\\*.EXE", error) == nullptr);
    EXPECT_EQ(error, 0u);
    EXPECT_TRUE(files.TryList(tree / L"gone\\*.*", error) == nullptr);
    EXPECT_NE(error, 0u) << "a folder that is not there";
    Scan scan;
    scan.Run(tree.root());
    EXPECT_EQ(scan.state.FoldersNotExamined, 0);
    EXPECT_EQ(scan.state.FilesScanned, 1);
    Scan gone;
    gone.Run(tree / L"gone");
    EXPECT_EQ(gone.state.FoldersNotExamined, 1);
}
