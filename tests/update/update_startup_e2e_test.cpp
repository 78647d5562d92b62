// ovanantimal.exe started from outside with HVX.EVD missing or damaged and the backup of the last
// update beside it: start-up puts the backup back, says so in one message, keeps the file it
// replaced and the highest version installed, and comes up with the backup's entries; without a
// sound backup the messages of a missing database stand. And the running window with ovanscan
// --update beside it: the window takes in what ovanscan installed, and its own Update then finds
// nothing to do.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/database.h"
#include "shell/frmMain.h"    // ids only: nothing of the program runs in this process
#include "shell/frmUpdate.h"  // as above
#include "tests/support/remote.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr DWORD kStartUp = 40000;
constexpr DWORD kWait = 10000;
const char kRestored[] =
    "The virus database HVX.EVD was missing or damaged. It has been restored from the backup HVX.EVD.bak, the "
    "database in use before the last update.";

std::string TextNow(HWND w) {
    char text[512] = "";
    ::GetWindowTextA(w, text, sizeof text);
    return text;
}

// The static text of each visible message box of the program, in the order they came, each
// answered with OK, until the main window is there or the program has ended.
std::vector<std::string> AnswerBoxesUntilMain(const RemoteProgram& p, HWND& main) {
    std::vector<std::string> texts;
    const DWORD start = ::GetTickCount();
    main = nullptr;
    while (p.Running() && !main && ::GetTickCount() - start < kStartUp) {
        for (HWND box : p.Windows("#32770", true)) {
            std::string text;
            for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
                if (ClassOf(child) == "Static" && !TextNow(child).empty()) text = TextNow(child);
            if (!text.empty() && (texts.empty() || texts.back() != text)) texts.push_back(text);
            ::PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
        main = p.Window("OvaMainWindow", true);
        ::Sleep(5);
    }
    return texts;
}

std::string Read(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(StartUpRestore, AMissingOrDamagedDatabaseComesBackFromTheBackup) {
    const std::string backup = Read(TestBinaryFolder() + "HVX.EVD");
    const std::size_t entries = VirusDatabase(backup).size();
    const struct {
        const char* what;
        const char* database;  // nullptr: missing
    } cases[] = {
        {"missing", nullptr},
        {"cut to nothing", ""},
        {"LF line ends", "Halvex - External Virus Database\nTH.HALVEX.TEST.A;5B19BD84\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(::CopyFileA((TestBinaryFolder() + "ovanantimal.exe").c_str(), (dir / "ovanantimal.exe").c_str(), FALSE));
        if (c.database) dir.Write("HVX.EVD", std::string(c.database));
        // The damaged database came with a newer version than the backup's.
        dir.Write("HVX.EVD.sig", std::string("version=9\r\n"));
        dir.Write("HVX.EVD.bak", backup);
        dir.Write("HVX.EVD.bak.sig", std::string("version=7\r\n"));
        // What an update killed on the way left, and a file of another writer.
        dir.Write("HVX0BADF00D.tmp", std::string("half a database"));
        dir.Write("alw00000001.tmp", std::string("not an update's"));
        RemoteProgram p(dir / "ovanantimal.exe");
        ASSERT_TRUE(p.started());
        HWND main = nullptr;
        const std::vector<std::string> texts = AnswerBoxesUntilMain(p, main);
        EXPECT_EQ(texts, std::vector<std::string>{kRestored});
        ASSERT_TRUE(main);
        EXPECT_TRUE(WaitUntil(
            [&] { return TextNow(ChildById(main, frmMain::IdLabel0 + 33)) == "Signature: " + std::to_string(entries); },
            kWait));
        EXPECT_EQ(Read(dir / "HVX.EVD"), backup);
        EXPECT_EQ(Read(dir / "HVX.EVD.sig"), "version=7\r\n");
        // The version it replaced stays the floor; the file it replaced is kept.
        EXPECT_EQ(Read(dir / "HVX.VER"), "version=9\r\n");
        if (c.database) EXPECT_EQ(Read(dir / "HVX.EVD.broken"), c.database);
        else EXPECT_EQ(::GetFileAttributesA((dir / "HVX.EVD.broken").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(::GetFileAttributesA((dir / "HVX0BADF00D.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(Read(dir / "alw00000001.tmp"), "not an update's");
        ::PostMessageA(main, WM_CLOSE, 0, 0);
        EXPECT_TRUE(p.WaitForExit(kWait));
    }
}

TEST(StartUpRestore, WithoutASoundBackupTheMissingDatabaseMessagesStand) {
    TempDir dir;
    ASSERT_TRUE(::CopyFileA((TestBinaryFolder() + "ovanantimal.exe").c_str(), (dir / "ovanantimal.exe").c_str(), FALSE));
    dir.Write("HVX.EVD.bak", std::string("title\nLF.ONLY;1\n"));  // gives no entry
    RemoteProgram p(dir / "ovanantimal.exe");
    ASSERT_TRUE(p.started());
    HWND main = nullptr;
    const std::vector<std::string> texts = AnswerBoxesUntilMain(p, main);
    EXPECT_EQ(texts, (std::vector<std::string>{"Error opening virus database.", "Error preparing virus list."}));
    EXPECT_FALSE(main);
    EXPECT_TRUE(p.WaitForExit(kWait));
    EXPECT_EQ(::GetFileAttributesA((dir / "HVX.EVD").c_str()), INVALID_FILE_ATTRIBUTES);
}

namespace {

// Runs a program (in its own folder) to its end; its exit code, or ~0 when it did not end.
DWORD RunToEnd(const std::string& exe, const std::string& arguments) {
    RemoteProgram p(exe, arguments);
    DWORD code = ~DWORD(0);
    if (!p.started() || !p.WaitForExit(120000, &code)) return ~DWORD(0);
    return code;
}

// A plain window of this process that takes the foreground, as another application would.
struct OtherWindow {
    HWND hwnd = ::CreateWindowExA(WS_EX_TOPMOST, "STATIC", "another application", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                                  nullptr, nullptr, nullptr, nullptr);
    ~OtherWindow() {
        if (hwnd) ::DestroyWindow(hwnd);
    }
};

// A click of the left button at a point of the screen, as the mouse makes it.
void ClickAt(POINT at) {
    (void)::SetCursorPos(at.x, at.y);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    (void)::SendInput(2, input, sizeof(INPUT));
}

void LetMessagesRun() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
}

}  // namespace

TEST(WindowAndOvanscan, TheWindowTakesInWhatOvanscanInstalled) {
    const std::string fixture = TestBinaryFolder() + "update_fixture\\";
    const std::size_t entries = VirusDatabase(Read(fixture + "source\\HVX.EVD")).size();
    const std::string old = "Halvex - External Virus Database\r\nOLD.ONLY.A;1\r\nOLD.ONLY.B;2\r\n";
    TempDir dir;
    for (const char* exe : {"ovanantimal.exe", "ovanscan.exe"})
        ASSERT_TRUE(::CopyFileA((TestBinaryFolder() + exe).c_str(), (dir / exe).c_str(), FALSE));
    dir.Write("HVX.EVD", old);
    dir.Write("HVX.KEY", Read(fixture + "HVX.KEY"));

    RemoteProgram p(dir / "ovanantimal.exe");
    ASSERT_TRUE(p.started());
    HWND main = nullptr;
    EXPECT_EQ(AnswerBoxesUntilMain(p, main), std::vector<std::string>{});
    ASSERT_TRUE(main);
    const HWND count = ChildById(main, frmMain::IdLabel0 + 33);
    ASSERT_TRUE(WaitUntil([&] { return TextNow(count) == "Signature: 2"; }, kWait));

    // ovanscan updates the folder while the window runs.
    EXPECT_EQ(RunToEnd(dir / "ovanscan.exe", "--update=\"" + fixture + "source\""), 0u);
    ASSERT_EQ(Read(dir / "HVX.EVD"), Read(fixture + "source\\HVX.EVD"));

    // The user comes back to the window from another application: it shows the new database.
    {
        OtherWindow other;
        ASSERT_TRUE(other.hwnd);
        (void)::SetForegroundWindow(other.hwnd);
        LetMessagesRun();
        RECT frame{};
        ASSERT_TRUE(::GetWindowRect(count, &frame));
        ClickAt(POINT{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2});
        EXPECT_TRUE(WaitUntil([&] {
            LetMessagesRun();
            return TextNow(count) == "Signature: " + std::to_string(entries);
        }, kWait)) << TextNow(count);
    }

    // Its Update (the menu bar's "&Update", by its key, as the window has the keyboard after the
    // click): the source ovanscan remembered offers nothing newer, and nothing is installed a
    // second time.
    ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == main; }, kWait));
    for (const auto& stroke : {std::make_pair(VK_MENU, 0ul), std::make_pair(int('U'), 0ul),
                               std::make_pair(int('U'), DWORD(KEYEVENTF_KEYUP)), std::make_pair(VK_MENU, DWORD(KEYEVENTF_KEYUP))}) {
        INPUT key{};
        key.type = INPUT_KEYBOARD;
        key.ki.wVk = WORD(stroke.first);
        key.ki.wScan = WORD(::MapVirtualKeyA(UINT(stroke.first), 0));
        key.ki.dwFlags = stroke.second;
        (void)::SendInput(1, &key, sizeof key);
        ::Sleep(50);
    }
    HWND updater = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (updater = p.Window("OvaUpdate", true)) != nullptr; }, kWait));
    const HWND status = ChildById(updater, frmUpdate::IdStatus);
    EXPECT_TRUE(WaitUntil([&] { return TextNow(status) == "The virus database is already up to date (version 2)."; },
                          60000))
        << TextNow(status);
    EXPECT_TRUE(p.Windows("#32770", true).empty()) << "no message of a new database";
    EXPECT_EQ(TextNow(count), "Signature: " + std::to_string(entries));
    EXPECT_EQ(Read(dir / "HVX.EVD.bak"), old) << "installed once: the backup is the database before it";
    EXPECT_EQ(Read(dir / "HVX.VER"), "version=2\r\n");

    ::PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(p.WaitForExit(kWait));
}
