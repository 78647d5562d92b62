// Whole scans of ovanantimal.exe driven from outside, as a user runs them, all in one start of the
// program: a complete scan with hidden-file recovery, Stop answered No and then Yes, a scan with
// reporting turned off that finds nothing, a scan during which the window is hidden to the tray,
// and Delete into the quarantine beside the program.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/long_path.h"
#include "data/samples.h"
#include "shell/frmMain.h"  // control ids only: nothing of the program runs in this process
#include "tests/support/remote.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr DWORD kStartUp = 40000;  // the start-up alone takes about seven seconds
constexpr DWORD kWait = 20000;
constexpr DWORD kScan = 120000;    // a whole run, up to the finish window
constexpr int kFinishClose = 120;  // the finish window's Close button

LRESULT Send(HWND w, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return SendWithin(w, msg, wParam, lParam); }
std::string TextOf(HWND w) { return TextByMessage(w); }

// The program copied with its database into a folder of its own, so that HVX.LOG lands there.
struct Installed {
    TempDir dir;
    std::string log = dir / "HVX.LOG";
    std::unique_ptr<RemoteProgram> program;
    HWND main = nullptr;

    Installed() {
        for (const char* name : {"ovanantimal.exe", "HVX.EVD"})
            EXPECT_TRUE(::CopyFileA((TestBinaryFolder() + name).c_str(), (dir / name).c_str(), FALSE)) << name;
        program = std::make_unique<RemoteProgram>(dir / "ovanantimal.exe");
        WaitUntil([&] { return (main = program->Window("OvaMainWindow", true)) != nullptr; }, kStartUp);
        // Started once the splash has gone: until then its fade may still show the main window.
        WaitUntil([&] { return program->Window("OvaLoading") == nullptr; }, kWait);
    }
};

class ScanFromOutside : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app_ = new Installed; }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(app_->main) << "the main window never came";
        ASSERT_TRUE(app_->program->Running());
        // Every scan starts from the defaults it relies on.
        Tick(frmMain::IdScanMem, false);  // keeps the runs short; the memory scan has tests of its own
        Tick(frmMain::IdSound, false);
        Tick(frmMain::IdFixReg, false);
        Tick(frmMain::IdHidden, false);
        SelectReporting(frmMain::IdReportDefault);
        (void)::DeleteFileA(app_->log.c_str());
    }

    HWND Main() const { return app_->main; }
    HWND Control(int id) const { return ChildById(Main(), id); }
    bool Enabled(int id) const { return ::IsWindowEnabled(Control(id)) != FALSE; }
    std::string Text(int id) const { return TextOf(Control(id)); }
    int Progress() const { return int(Send(Control(frmMain::IdProgress), PBM_GETPOS)); }
    int Rows() const { return int(Send(Control(frmMain::IdVirFound), LVM_GETITEMCOUNT)); }
    void Tick(int id, bool on) const { Send(Control(id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED); }
    void SelectReporting(int id) const {
        for (int option : {frmMain::IdReportDefault, frmMain::IdFullReport, frmMain::IdOffReport}) Tick(option, option == id);
    }
    void PostClick(HWND button) const { ::PostMessageA(button, BM_CLICK, 0, 0); }
    bool LogExists() const { return ::GetFileAttributesA(app_->log.c_str()) != INVALID_FILE_ATTRIBUTES; }
    std::string Log() const {
        const std::vector<std::uint8_t> bytes = ReadAll(app_->log);
        return std::string(bytes.begin(), bytes.end());
    }

    // Types the location (the box tells its window, which enables Scan) and presses Scan.
    void StartScan(const std::string& location) {
        Send(Control(frmMain::IdLocation), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(location.c_str()));
        ASSERT_TRUE(WaitUntil([&] { return Enabled(frmMain::IdScan); }, kWait));
        PostClick(Control(frmMain::IdScan));
    }
    // Waits until the walk runs (Stop enabled) and its status is up.
    bool WaitForWalk() const {
        return WaitUntil([&] { return Enabled(frmMain::IdStop) && Text(frmMain::IdLblStatus) == "Scanning File"; }, kScan);
    }
    HWND WaitForFinishWindow() const { return app_->program->WaitForWindow(nullptr, "Scan Finished", kScan); }
    // Closes it as automation tools do: the click sent, not posted, and no input after it. The
    // run must go on by itself (the log written, the window idle) without a mouse move.
    void CloseFinishWindow(HWND finish) const {
        DWORD_PTR result = 0;
        EXPECT_NE(::SendMessageTimeoutA(ChildById(finish, kFinishClose), BM_CLICK, 0, 0, SMTO_NORMAL, kWait, &result), 0);
        EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(finish); }, kWait));
    }
    // Waits for the end of the run: Browse is the last control it enables.
    bool WaitForIdle() const { return WaitUntil([&] { return Enabled(frmMain::IdBrowse); }, kWait); }
    HWND WaitForQuestion(const char* title = "Confirmation") const {
        HWND box = nullptr;
        WaitUntil([&] {
            for (HWND w : app_->program->Windows("#32770", true))
                if (WindowText(w) == title) return (box = w) != nullptr;
            return false;
        }, kWait);
        return box;
    }

    static Installed* app_;
};

Installed* ScanFromOutside::app_ = nullptr;

// A folder with this many small clean files, spread over subfolders, for a walk that lasts.
void WriteManyFiles(const TempDir& dir, const std::string& folder, int count) {
    ASSERT_TRUE(::CreateDirectoryA((dir / folder).c_str(), nullptr));
    for (int f = 0; f < count / 100; ++f) {
        const std::string sub = folder + "\\part" + std::to_string(f);
        ASSERT_TRUE(::CreateDirectoryA((dir / sub).c_str(), nullptr));
        for (int i = 0; i < 100; ++i) dir.Write(sub + "\\file" + std::to_string(i) + ".txt", "clean " + std::to_string(i));
    }
}

}  // namespace

TEST_F(ScanFromOutside, CompleteScanWithHiddenRecovery) {
    TempDir target;
    ASSERT_TRUE(::CreateDirectoryA((target / "Hidden").c_str(), nullptr));
    ASSERT_TRUE(WriteSamples(target / "Hidden", HarmlessSamples()));
    const std::string hiddenFile = target.Write("Hidden\\note.txt", "hidden and read-only");
    ASSERT_TRUE(::SetFileAttributesA(hiddenFile.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(::SetFileAttributesA((target / "Hidden").c_str(), FILE_ATTRIBUTE_HIDDEN));
    Tick(frmMain::IdHidden, true);
    Tick(frmMain::IdRep, false);  // the samples' documents would be written beside them

    StartScan(target.path());
    HWND finish = WaitForFinishWindow();
    ASSERT_TRUE(finish);
    EXPECT_EQ(::GetWindow(finish, GW_OWNER), Main()) << "owned by the main window";
    EXPECT_FALSE(::IsWindowEnabled(Main())) << "modal";
    // While it is shown: the run's last texts, the full bar, and no log yet.
    EXPECT_EQ(Text(frmMain::IdLblStatus), "Scan Progress Finished");
    EXPECT_EQ(Text(frmMain::IdLblScan), "");
    EXPECT_EQ(Progress(), 100);
    EXPECT_TRUE(Enabled(frmMain::IdScan));
    EXPECT_TRUE(Enabled(frmMain::IdReport));
    EXPECT_FALSE(Enabled(frmMain::IdStop));
    EXPECT_FALSE(Enabled(frmMain::IdBrowse));
    EXPECT_FALSE(Enabled(frmMain::IdDelete));
    EXPECT_FALSE(LogExists()) << "HVX.LOG is written after the finish window closes";

    CloseFinishWindow(finish);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(LogExists());
    EXPECT_NE(Log().find("The scan has been done completely."), std::string::npos);
    EXPECT_EQ(Rows(), int(HarmlessSamples().size()));
    EXPECT_TRUE(Enabled(frmMain::IdDelete));
    EXPECT_TRUE(Enabled(frmMain::IdVirFound));
    EXPECT_TRUE(Enabled(frmMain::IdScan));
    EXPECT_FALSE(Enabled(frmMain::IdStop));
    EXPECT_FALSE(::IsWindowVisible(Control(frmMain::IdLblAnim)));
    EXPECT_EQ(::GetFileAttributesA(hiddenFile.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u);
    EXPECT_EQ(::GetFileAttributesA((target / "Hidden").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(ScanFromOutside, StopAnsweredNoThenYes) {
    TempDir target;
    WriteManyFiles(target, "Many", 6000);
    const std::string hiddenFile = target.Write("Many\\zz-hidden.txt", "stays hidden");
    ASSERT_TRUE(::SetFileAttributesA(hiddenFile.c_str(), FILE_ATTRIBUTE_HIDDEN));
    Tick(frmMain::IdHidden, true);

    StartScan(target.path());
    ASSERT_TRUE(WaitForWalk());
    // Read from outside while the walk runs: the file being examined behind the display prefix,
    // a new one at each look.
    const std::string prefix = target.path() + "\\...\\";
    const std::string shown = Text(frmMain::IdLblScan);
    EXPECT_EQ(shown.rfind(prefix + "file", 0), 0u) << shown;
    EXPECT_TRUE(WaitUntil([&] { return Text(frmMain::IdLblScan) != shown; }, kWait)) << "the caption follows the walk";
    PostClick(Control(frmMain::IdStop));
    HWND question = WaitForQuestion();
    ASSERT_TRUE(question);
    HWND no = ::GetDlgItem(question, IDNO);
    ASSERT_TRUE(no);
    EXPECT_TRUE(::GetWindowLongA(no, GWL_STYLE) & BS_DEFPUSHBUTTON) << "No is the default button";
    const int before = Progress();
    PostClick(no);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question); }, kWait));
    EXPECT_TRUE(WaitUntil([&] { return Progress() > before; }, kWait)) << "the walk goes on after No";

    PostClick(Control(frmMain::IdStop));
    question = WaitForQuestion();
    ASSERT_TRUE(question);
    PostClick(::GetDlgItem(question, IDYES));
    HWND finish = WaitForFinishWindow();
    ASSERT_TRUE(finish);
    EXPECT_EQ(Progress(), 100) << "the bar ends full after a stopped walk";
    CloseFinishWindow(finish);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_NE(Log().find("The scan was not completed succesfully."), std::string::npos);
    EXPECT_NE(::GetFileAttributesA(hiddenFile.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u)
        << "a stopped scan changes no attribute";
}

TEST_F(ScanFromOutside, ReportingOffAndNothingFound) {
    TempDir target;
    target.Write("clean.txt", "nothing to see here");
    SelectReporting(frmMain::IdOffReport);

    StartScan(target.path());
    HWND finish = WaitForFinishWindow();
    ASSERT_TRUE(finish);
    EXPECT_FALSE(Enabled(frmMain::IdReport));
    CloseFinishWindow(finish);
    ASSERT_TRUE(WaitForIdle());
    ::Sleep(300);
    EXPECT_FALSE(LogExists()) << "reporting is off";
    EXPECT_FALSE(Enabled(frmMain::IdReport));
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(Enabled(frmMain::IdDelete));
    EXPECT_FALSE(Enabled(frmMain::IdVirFound));
    EXPECT_TRUE(Enabled(frmMain::IdScan));
}

TEST_F(ScanFromOutside, WindowHiddenToTheTrayComesBackAfterTheFinishWindow) {
    TempDir target;
    WriteManyFiles(target, "Many", 1000);

    StartScan(target.path());
    ASSERT_TRUE(WaitForWalk());
    PostClick(Control(frmMain::IdHide));
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowVisible(Main()); }, kWait));
    HWND finish = WaitForFinishWindow();
    ASSERT_TRUE(finish) << "the finish window comes up by itself";
    EXPECT_FALSE(::IsWindowVisible(Main()));
    CloseFinishWindow(finish);
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(Main()) != FALSE; }, kWait));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(LogExists());
}

// Files beyond 260 characters and under names Windows otherwise takes for devices or trims, as
// malware leaves them: each is listed once under its own path, reported, and deleted by Delete;
// nothing else in the tree is touched.
TEST_F(ScanFromOutside, LongPathsAndSpecialNamesAreListedReportedAndDeleted) {
    TempDir target;
    const HarmlessSample sample = HarmlessSamples().front();
    const std::wstring root(target.path().begin(), target.path().end());
    const auto write = [](const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
        HANDLE file = ::CreateFileW(ExtendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        ::CloseHandle(file);
    };
    const auto exists = [](const std::wstring& path) {
        return ::GetFileAttributesW(ExtendedPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    // A chain of folders, and in it files whose full paths are 300 and 1,000 characters long.
    std::wstring folder = root, at300, at1000;
    for (int level = 0; at1000.empty(); ++level) {
        folder += L"\\" + std::wstring(90, wchar_t(L'a' + level));
        ASSERT_TRUE(::CreateDirectoryW(ExtendedPath(folder).c_str(), nullptr));
        for (auto [length, path] : {std::make_pair(std::size_t(300), &at300), std::make_pair(std::size_t(1000), &at1000)}) {
            if (path->empty() && folder.size() + 100 > length)
                *path = folder + L"\\" + std::wstring(length - folder.size() - 5, L'm') + L".exe";
        }
    }
    std::vector<std::wstring> infected = {at300, at1000};
    for (const wchar_t* name : {L"aux.exe", L"com1.exe", L"nul.txt", L"evil.exe.", L"space .exe "})
        infected.push_back(root + L"\\" + name);
    for (const std::wstring& path : infected) write(path, sample.bytes);
    const std::wstring clean = folder + L"\\clean.txt";
    write(clean, {'c', 'l', 'e', 'a', 'n'});
    Tick(frmMain::IdRep, false);
    // Delete as the Part has it: the files go for good (the quarantine has tests of its own).
    Tick(frmMain::IdQuarantine, false);
    struct Retick {
        HWND box;
        ~Retick() { Send(box, BM_SETCHECK, BST_CHECKED); }
    } retick{Control(frmMain::IdQuarantine)};
    SelectReporting(frmMain::IdFullReport);  // the detection lines are in the complete report

    StartScan(target.path());
    HWND finish = WaitForFinishWindow();
    ASSERT_TRUE(finish);
    CloseFinishWindow(finish);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Rows(), int(infected.size())) << "each sample once";
    const std::string log = Log();
    for (const std::wstring& path : infected) {
        const std::string line = "Virus Found\t\t\t: " + std::string(path.begin(), path.end()) + "\r\n";
        EXPECT_NE(log.find(line), std::string::npos) << "reported under its own path: " << line.substr(line.size() - 30);
    }

    PostClick(Control(frmMain::IdDelete));
    HWND question = WaitForQuestion("HVX Virus Scanner");
    ASSERT_TRUE(question);
    PostClick(::GetDlgItem(question, IDYES));
    EXPECT_TRUE(WaitUntil([&] { return Rows() == 0; }, kWait)) << "every row goes with its file";
    for (const std::wstring& path : infected) EXPECT_FALSE(exists(path)) << std::string(path.end() - 12, path.end());
    EXPECT_TRUE(exists(clean)) << "nothing else is touched";
    ::DeleteFileW(ExtendedPath(clean).c_str());
    for (; folder.size() > root.size(); folder.resize(folder.rfind(L'\\'))) ::RemoveDirectoryW(ExtendedPath(folder).c_str());
}

// Delete with "Quarantine Deleted Files" ticked, as it is by default: every ticked sample leaves
// its place for the folder Quarantine beside the program, and a scan of the program's folder then
// finds nothing there.
TEST_F(ScanFromOutside, DeleteMovesTheTickedFilesIntoTheQuarantineBesideTheProgram) {
    TempDir target;
    ASSERT_TRUE(WriteSamples(target.path(), HarmlessSamples()));
    Tick(frmMain::IdRep, false);
    ASSERT_EQ(Send(Control(frmMain::IdQuarantine), BM_GETCHECK), BST_CHECKED) << "ticked by default";

    StartScan(target.path());
    HWND finish = WaitForFinishWindow();
    ASSERT_TRUE(finish);
    CloseFinishWindow(finish);
    ASSERT_TRUE(WaitForIdle());
    ASSERT_EQ(Rows(), int(HarmlessSamples().size()));
    PostClick(Control(frmMain::IdDelete));
    HWND question = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (HWND w : app_->program->Windows("#32770", true))
            if (WindowText(w) == "HVX Virus Scanner") return (question = w) != nullptr;
        return false;
    }, kWait));
    PostClick(::GetDlgItem(question, IDYES));
    ASSERT_TRUE(WaitUntil([&] { return Rows() == 0; }, kScan)) << "every row goes";
    ASSERT_TRUE(WaitUntil([&] { return Text(frmMain::IdLblStatus).empty(); }, kWait));

    std::size_t stored = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((app_->dir / "Quarantine\\*.qtn").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do ++stored;
        while (::FindNextFileA(search, &found));
        ::FindClose(search);
    }
    EXPECT_EQ(stored, HarmlessSamples().size());
    for (const auto& sample : HarmlessSamples())
        EXPECT_EQ(::GetFileAttributesA((target / sample.fileName).c_str()), INVALID_FILE_ATTRIBUTES) << sample.fileName;

    StartScan(app_->dir.path());
    finish = WaitForFinishWindow();
    ASSERT_TRUE(finish);
    CloseFinishWindow(finish);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Rows(), 0) << "nothing in the quarantine is found by a scan";
}

// Folders whose names begin with a dot are counted, scanned and recovered like any other folder;
// a folder that can't be listed (here the location itself, gone) gets the summary's line, which a
// scan of listable folders never has.
TEST_F(ScanFromOutside, DotFoldersAreScannedAndRecoveredAndUnlistableFoldersCounted) {
    TempDir target;
    ASSERT_TRUE(::CreateDirectoryA((target / ".x").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA((target / ".x\\.y").c_str(), nullptr));
    ASSERT_TRUE(WriteSamples(target / ".x\\.y", {HarmlessSamples()[3]}));
    const std::string hiddenFile = target.Write(".x\\note.txt", "hidden and read-only");
    ASSERT_TRUE(::SetFileAttributesA(hiddenFile.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(::SetFileAttributesA((target / ".x").c_str(), FILE_ATTRIBUTE_HIDDEN));
    Tick(frmMain::IdHidden, true);

    StartScan(target.path());
    HWND finish = WaitForFinishWindow();
    ASSERT_TRUE(finish);
    CloseFinishWindow(finish);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Rows(), 1) << "the sample two dot folders down";
    EXPECT_NE(Log().find("    File Scanned\t\t: 2 Files\r\n"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Not Examined"), std::string::npos) << Log();
    EXPECT_EQ(::GetFileAttributesA(hiddenFile.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u);

    Tick(frmMain::IdHidden, false);
    StartScan(target / "gone");
    finish = WaitForFinishWindow();
    ASSERT_TRUE(finish);
    CloseFinishWindow(finish);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(Rows(), 0);
    EXPECT_NE(Log().find("    File Detected\t\t: No File Detected!\r\n"
                         "    Folder Not Examined\t: 1 Folder\r\n"
                         "    End Of The Scan\t\t: "),
              std::string::npos)
        << Log();
}
