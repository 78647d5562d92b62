// The results list with the guard at work, from outside as a user meets it: ovanantimal.exe
// started with "/guard" on a folder of the test's, its Delete question answered with a key, a
// scan handed to it while the guard's rows are listed, and a file replaced behind its row.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/samples.h"
#include "engine/signature.h"
#include "report/frmFinish.h"  // control ids only: nothing of the program runs in this process
#include "shell/frmMain.h"
#include "tests/support/remote.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr DWORD kStartUp = 40000;
constexpr DWORD kScan = 120000;
constexpr DWORD kWait = 20000;
// Long enough for the guard to have let a new file settle and judged it (it waits a quiet
// second), so a detection that would sneak in has done so.
constexpr DWORD kGuardAtWork = 4000;

LRESULT Send(HWND w, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return SendWithin(w, msg, wParam, lParam); }

// The program and its database in a folder of their own.
struct Installed {
    TempDir dir;
    explicit Installed(const std::string& database = "") {
        for (const char* name : {"ovanantimal.exe", "HVX.EVD"})
            EXPECT_TRUE(::CopyFileA((TestBinaryFolder() + name).c_str(), (dir / name).c_str(), FALSE)) << name;
        if (!database.empty()) dir.Write("HVX.EVD", database);
    }
    std::string Exe() const { return dir / "ovanantimal.exe"; }
};

const HarmlessSample& Sample(int i) {
    static const std::vector<HarmlessSample> samples = HarmlessSamples();
    return samples[std::size_t(i)];  // 3 to 6: plain samples, no dropper
}

HWND List(HWND main) { return ChildById(main, frmMain::IdVirFound); }
int Rows(HWND main) { return int(Send(List(main), LVM_GETITEMCOUNT)); }
bool Ticked(HWND main, int row) {
    return ((Send(List(main), LVM_GETITEMSTATE, WPARAM(row), LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12) == 2;
}
bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Presses a key as the keyboard would, into the window in front.
void PressKey(HWND front, WORD key) {
    (void)::SetForegroundWindow(front);  // refused or not, the box is where the program put the focus
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, input, sizeof(INPUT));
}

// The program guarding `watched`, its window shown (a plain second start brings it). `database`:
// the text of its HVX.EVD when not the shipped one (the warning of catch-all entries is answered).
struct Guarding {
    Installed installed;
    RemoteProgram program;
    HWND main = nullptr;
    explicit Guarding(const std::string& watched, const std::string& database = "")
        : installed(database), program(installed.Exe(), "/guard /nodrives \"" + watched + "\"") {
        WaitUntil([&] {
            for (HWND w : program.Windows("#32770", true)) ::PostMessageA(w, WM_COMMAND, IDOK, 0);
            return (main = program.Window("OvaMainWindow")) != nullptr;
        }, kStartUp);
        if (!main) return;
        RemoteProgram again(installed.Exe());
        EXPECT_TRUE(again.WaitForExit(kStartUp));
        EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) != FALSE; }, kWait));
    }
};

// A click on the check box of the first row (just below the header).
void ClickFirstCheckBox(HWND main) {
    HWND header = HWND(Send(List(main), LVM_GETHEADER));
    RECT headerBounds{};
    ASSERT_TRUE(header && ::GetWindowRect(header, &headerBounds));
    POINT origin{0, 0};
    ::ClientToScreen(List(main), &origin);
    const LPARAM box = MAKELPARAM(8, headerBounds.bottom - origin.y + 8);
    ::PostMessageA(List(main), WM_LBUTTONDOWN, MK_LBUTTON, box);
    ::PostMessageA(List(main), WM_LBUTTONUP, 0, box);
}

HWND FinishWindow(const RemoteProgram& program) {
    HWND found = nullptr;
    WaitUntil([&] {
        for (HWND w : program.Windows("", true))
            if (WindowText(w) == "Scan Finished") return (found = w) != nullptr;
        return false;
    }, kScan);
    return found;
}

std::string LogLine(const std::string& log, const std::string& start) {
    const std::size_t at = log.find(start);
    return at == std::string::npos ? std::string() : log.substr(at, log.find("\r\n", at) - at);
}

}  // namespace

// A file lands in the watched folder while Delete's question is open: Enter (Yes) deletes only the
// row the user saw; the new detection comes in afterwards, ticked, its file untouched.
TEST(GuardFromOutside, ADetectionDuringDeletesQuestionIsListedOnlyAfterItAndNotDeleted) {
    TempDir watched;
    Guarding guarding(watched.path());
    ASSERT_TRUE(guarding.main);
    const std::string seen = watched.Write(Sample(3).fileName, Sample(3).bytes);
    ASSERT_TRUE(WaitUntil([&] { return Rows(guarding.main) == 1; }, kWait)) << "the guard lists the file";
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(ChildById(guarding.main, frmMain::IdDelete)) != FALSE; }, kWait));

    ::PostMessageA(ChildById(guarding.main, frmMain::IdDelete), BM_CLICK, 0, 0);
    HWND question = MessageBoxWith(guarding.program, "delete selected", kWait);
    ASSERT_TRUE(question);
    const std::string arrived = watched.Write(Sample(4).fileName, Sample(4).bytes);
    ::Sleep(kGuardAtWork);
    EXPECT_EQ(Rows(guarding.main), 1) << "nothing is added under the open question";

    PressKey(question, VK_RETURN);  // Yes is the default button
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question); }, kWait)) << "the key answered the box";
    ASSERT_TRUE(WaitUntil([&] { return !Exists(seen); }, kWait)) << "Yes deleted the file the user saw";
    ASSERT_TRUE(WaitUntil([&] { return Rows(guarding.main) == 1 && Ticked(guarding.main, 0); }, kWait))
        << "the late detection, listed once the question is over";
    EXPECT_EQ(ReadAll(arrived), Sample(4).bytes) << "never seen, never deleted";
    // Its row is the late file's: Delete now takes it.
    ::PostMessageA(ChildById(guarding.main, frmMain::IdDelete), BM_CLICK, 0, 0);
    question = MessageBoxWith(guarding.program, "delete selected", kWait);
    ASSERT_TRUE(question);
    ::PostMessageA(ChildById(question, IDYES), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !Exists(arrived) && Rows(guarding.main) == 0; }, kWait));
}

// A scan handed to the program clears the list, but not the guard's row, which keeps the tick the
// user gave it; the scan's finish window and HVX.LOG count its own detection only. A file
// replaced behind its row is then not deleted.
TEST(GuardFromOutside, GuardRowsOutliveAScanThatCountsItsOwnAndAReplacedFileStays) {
    TempDir watched, other;
    Guarding guarding(watched.path());
    ASSERT_TRUE(guarding.main);
    const std::string guarded = watched.Write(Sample(3).fileName, Sample(3).bytes);
    ASSERT_TRUE(WaitUntil([&] { return Rows(guarding.main) == 1; }, kWait));
    // The user unticks it with a click on its check box.
    ClickFirstCheckBox(guarding.main);
    ASSERT_TRUE(WaitUntil([&] { return !Ticked(guarding.main, 0); }, kWait)) << "the click on the check box";

    const std::string scanned = other.Write(Sample(5).fileName, Sample(5).bytes);
    RemoteProgram handing(guarding.installed.Exe(), "\"" + other.path() + "\"");
    HWND finish = FinishWindow(guarding.program);
    ASSERT_TRUE(finish);
    EXPECT_EQ(TextByMessage(ChildById(finish, frmFinish::IdScanned0 + 3)), ": 1 File") << "the scan's own detection";
    ::PostMessageA(ChildById(finish, frmFinish::IdClose), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(finish); }, kWait));
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(ChildById(guarding.main, frmMain::IdBrowse)) != FALSE; }, kWait));
    ASSERT_EQ(Rows(guarding.main), 2) << "the guard's row and the scan's";
    EXPECT_FALSE(Ticked(guarding.main, 0)) << "the guard's row as the user left it";
    EXPECT_TRUE(Ticked(guarding.main, 1));
    const std::vector<std::uint8_t> bytes = ReadAll(guarding.installed.dir / "HVX.LOG");
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_EQ(LogLine(log, "    File Detected"), "    File Detected\t\t: 1 File");

    // The scan's file replaced by a copy of itself renamed over it: another file at the path.
    const std::string copy = other.Write("copy.tmp", Sample(5).bytes);
    ASSERT_TRUE(::MoveFileExA(copy.c_str(), scanned.c_str(), MOVEFILE_REPLACE_EXISTING));
    ::PostMessageA(ChildById(guarding.main, frmMain::IdDelete), BM_CLICK, 0, 0);
    HWND question = MessageBoxWith(guarding.program, "delete selected", kWait);
    ASSERT_TRUE(question);
    PressKey(question, 'Y');
    HWND told = MessageBoxWith(guarding.program, "changed since it was found: scan it again", kWait);
    ASSERT_TRUE(told) << "the user is told why the file stayed";
    EXPECT_EQ(ReadAll(scanned), Sample(5).bytes) << "untouched";
    EXPECT_EQ(ReadAll(guarded), Sample(3).bytes) << "unticked: untouched";
    ::PostMessageA(ChildById(told, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(told); }, kWait));
    EXPECT_EQ(Rows(guarding.main), 2);
}

// The user unticks a row and Delete takes the others; then a file that only a catch-all entry
// matches lands in the watched folder: its row comes unticked, and the user's row stays unticked.
TEST(GuardFromOutside, AfterADeleteACatchAllDetectionTicksNoRowTheUserUnticked) {
    TempDir watched;
    std::string database = SampleDatabaseText(HarmlessSamples());
    database += std::string("W32.SMALL;") + kSmallFileSignature + "\r\n";
    Guarding guarding(watched.path(), database);
    ASSERT_TRUE(guarding.main);
    const std::string kept = watched.Write(Sample(3).fileName, Sample(3).bytes);
    ASSERT_TRUE(WaitUntil([&] { return Rows(guarding.main) == 1; }, kWait));
    const std::string deleted = watched.Write(Sample(4).fileName, Sample(4).bytes);
    ASSERT_TRUE(WaitUntil([&] { return Rows(guarding.main) == 2; }, kWait));
    ClickFirstCheckBox(guarding.main);
    ASSERT_TRUE(WaitUntil([&] { return !Ticked(guarding.main, 0); }, kWait)) << "the click on the check box";
    ::PostMessageA(ChildById(guarding.main, frmMain::IdDelete), BM_CLICK, 0, 0);
    HWND question = MessageBoxWith(guarding.program, "delete selected", kWait);
    ASSERT_TRUE(question);
    PressKey(question, VK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return Rows(guarding.main) == 1 && !Exists(deleted); }, kWait));

    const std::string small = watched.Write("notes.txt", "a small file of the user");
    ASSERT_TRUE(WaitUntil([&] { return Rows(guarding.main) == 2; }, kWait)) << "listed through the catch-all entry";
    EXPECT_FALSE(Ticked(guarding.main, 0)) << "unticked by the user: not ticked again";
    EXPECT_FALSE(Ticked(guarding.main, 1)) << "never ticked by the program";
    EXPECT_FALSE(::IsWindowEnabled(ChildById(guarding.main, frmMain::IdDelete))) << "nothing ticked";
    EXPECT_EQ(ReadAll(kept), Sample(3).bytes);
    EXPECT_TRUE(Exists(small));
}
