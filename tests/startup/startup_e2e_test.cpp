// ovanantimal.exe started and driven from outside, as a user meets it: the splash with its
// captions in order, then the main window with the database's count; a second copy that ends
// silently; a missing database; the silent memory scan ending an "infected" process; "Hide", the
// tray icon's double-click and menu, and "Exit" from the tray menu. The Windows exit items of the
// tray menu are never pressed here: the in-process tests reach them through a seam.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/database.h"
#include "engine/signature.h"
#include "shell/frmLoading.h"  // ids and captions only: nothing of the program runs in this process
#include "shell/frmMain.h"
#include "shell/tray_menu.h"
#include "tests/support/remote.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr DWORD kStartUp = 40000;  // the start-up itself takes about seven seconds
constexpr DWORD kWait = 10000;

// Non-blocking: the text the system keeps for the window, without asking the busy program.
std::string TextNow(HWND w) {
    char text[512] = "";
    ::GetWindowTextA(w, text, sizeof text);
    return text;
}

using Program = RemoteProgram;

// A visible message box of the program with this title.
HWND MessageBoxTitled(const Program& p, const std::string& title) {
    for (HWND w : p.Windows("#32770", true))
        if (TextNow(w) == title) return w;
    return nullptr;
}

HWND MainWindowOf(const Program& p) { return p.Window("OvaMainWindow", true); }

// The text of a message box: its static text control.
std::string MessageText(HWND box) {
    std::string text;
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == "Static" && !TextNow(child).empty()) text = TextNow(child);
    }
    return text;
}

std::string Bin() { return TestBinaryFolder(); }

std::size_t SampleDatabaseCount() {
    const std::vector<std::uint8_t> bytes = ReadAll(Bin() + "HVX.EVD");
    return VirusDatabase(std::string(bytes.begin(), bytes.end())).size();
}

std::string CopyProgramTo(const TempDir& dir) {
    const std::string exe = dir / "ovanantimal.exe";
    EXPECT_TRUE(::CopyFileA((Bin() + "ovanantimal.exe").c_str(), exe.c_str(), FALSE));
    return exe;
}

// Every process's executable as Tool Help lists it.
std::vector<std::string> RunningExecutables() {
    std::vector<std::string> paths;
    HANDLE all = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL ok = ::Process32First(all, &entry); ok; ok = ::Process32Next(all, &entry)) {
        HANDLE modules = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, entry.th32ProcessID);
        if (modules == INVALID_HANDLE_VALUE) continue;
        MODULEENTRY32 module{};
        module.dwSize = sizeof module;
        if (::Module32First(modules, &module)) paths.push_back(module.szExePath);
        ::CloseHandle(modules);
    }
    ::CloseHandle(all);
    return paths;
}

// The tiny sleeping program of the process tests with bytes appended up to the last sampled
// position: the same program under another file signature for each `seed`.
std::vector<std::uint8_t> SleeperWithSignatureOf(std::uint8_t seed) {
    std::vector<std::uint8_t> bytes = ReadAll(Bin() + "process_sleeper.exe");
    const std::size_t original = bytes.size();
    bytes.resize(kSampleSpan);
    for (std::size_t i = original; i < bytes.size(); ++i) bytes[i] = std::uint8_t(seed + i * 7);
    return bytes;
}

}  // namespace

TEST(StartUpFromOutside, SplashCaptionsInOrderThenTheMainWindowAndASecondCopyEndsSilently) {
    const std::size_t entries = SampleDatabaseCount();
    ASSERT_GT(entries, 0u);
    Program p(Bin() + "ovanantimal.exe");
    ASSERT_TRUE(p.started());

    std::vector<std::string> captions;
    HWND splash = nullptr, main = nullptr;
    bool mainBeforeTheEnd = false, splashListed = false;
    bool secondRan = false, secondShowedSomething = false;
    DWORD secondCode = 99;
    const DWORD start = ::GetTickCount();
    while (!main && ::GetTickCount() - start < kStartUp) {
        if (HWND s = p.Window("OvaLoading", true)) {
            splash = s;
            // Empty when the splash has just gone (its activation closed it since it was found).
            const std::string caption = TextNow(::GetDlgItem(s, frmLoading::IdLoad));
            if (!caption.empty() && (captions.empty() || captions.back() != caption)) captions.push_back(caption);
            // Owned by the hidden application window: no taskbar button.
            splashListed = splashListed || ::GetWindow(s, GW_OWNER) == nullptr;
            if (!secondRan) {
                // A second copy while the first is starting: it ends without a window.
                secondRan = true;
                Program second(Bin() + "ovanantimal.exe");
                const DWORD begun = ::GetTickCount();
                while (second.Running() && ::GetTickCount() - begun < kWait) {
                    secondShowedSomething = secondShowedSomething || !second.Windows("", true).empty();
                    ::Sleep(5);
                }
                EXPECT_TRUE(second.WaitForExit(0, &secondCode)) << "the second copy ended";
            }
        }
        main = MainWindowOf(p);
        if (main && !captions.empty() && captions.back() != frmLoading::kLoadComplete) mainBeforeTheEnd = true;
        ::Sleep(5);
    }
    ASSERT_TRUE(main) << "the main window comes up";
    const std::vector<std::string> expected = {frmLoading::kLoadingApplication, frmLoading::kBuildingDatabase,
                                               frmLoading::kScanningMemory, frmLoading::kCreatingEnvironment,
                                               frmLoading::kLoadComplete};
    EXPECT_EQ(captions, expected);
    EXPECT_FALSE(mainBeforeTheEnd) << "the main window only after the fade-out";
    EXPECT_FALSE(splashListed);
    EXPECT_TRUE(secondRan);
    EXPECT_FALSE(secondShowedSomething);
    EXPECT_EQ(secondCode, 0u);

    // Its activation closes the splash.
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(splash); }, kWait));
    const std::string signature = "Signature: " + std::to_string(entries);
    EXPECT_TRUE(WaitUntil([&] { return TextNow(ChildById(main, frmMain::IdLabel0 + 33)) == signature; }, kWait))
        << TextNow(ChildById(main, frmMain::IdLabel0 + 33));
    EXPECT_EQ(::SendMessageA(ChildById(main, frmMain::IdVirList), LB_GETCOUNT, 0, 0), LRESULT(entries));
    EXPECT_TRUE(p.Running()) << "the first copy goes on";

    ::PostMessageA(main, WM_CLOSE, 0, 0);
    DWORD code = 99;
    EXPECT_TRUE(p.WaitForExit(kWait, &code));
    EXPECT_EQ(code, 0u);
}

TEST(StartUpFromOutside, MissingDatabaseGivesTwoMessagesAndEnds) {
    TempDir dir;
    Program p(CopyProgramTo(dir));
    ASSERT_TRUE(p.started());
    bool splashSeen = false, mainSeen = false, splashOverTheBox = false;
    std::vector<std::string> texts;
    const DWORD start = ::GetTickCount();
    while (p.Running() && ::GetTickCount() - start < kStartUp) {
        splashSeen = splashSeen || p.Window("OvaLoading", true);
        mainSeen = mainSeen || p.Window("OvaMainWindow");
        if (HWND box = MessageBoxTitled(p, "Error Opening Application")) {
            const std::string text = MessageText(box);
            if (texts.empty() || texts.back() != text) {
                texts.push_back(text);
                splashOverTheBox = splashOverTheBox || p.Window("OvaLoading", true);
                EXPECT_TRUE(::GetDlgItem(box, IDOK)) << "OK only";
                EXPECT_FALSE(::GetDlgItem(box, IDCANCEL));
                ::PostMessageA(box, WM_COMMAND, IDOK, 0);
            }
        }
        ::Sleep(5);
    }
    DWORD code = 99;
    ASSERT_TRUE(p.WaitForExit(kWait, &code));
    EXPECT_EQ(code, 1u);
    EXPECT_TRUE(splashSeen);
    EXPECT_FALSE(splashOverTheBox) << "the splash is hidden before the first message";
    EXPECT_EQ(texts, (std::vector<std::string>{"Error opening virus database.", "Error preparing virus list."}));
    EXPECT_FALSE(mainSeen) << "no main window is made";
}

// A database that gives no entry would let every scan report the machine clean: one warning,
// then the program comes up as usual with "Signature: 0".
TEST(StartUpFromOutside, DatabaseWithoutEntriesIsWarnedOfAndStartUpGoesOn) {
    const struct {
        const char* what;
        std::string text;
        bool heldExclusively;  // unreadable: open with no sharing in this process
    } cases[] = {
        {"empty", "", false},
        {"LF line ends", "Halvex - External Virus Database\nTH.HALVEX.TEST.A;5B19BD84\nW.B;1A2B\n", false},
        {"unreadable", "Halvex - External Virus Database\r\nTH.HALVEX.TEST.A;5B19BD84\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string database = dir.Write("HVX.EVD", c.text);
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.heldExclusively) {
            held = ::CreateFileA(database.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        Program p(CopyProgramTo(dir));
        ASSERT_TRUE(p.started());
        std::vector<std::string> warnings;
        bool mainWithTheBox = false;
        HWND main = nullptr;
        const DWORD start = ::GetTickCount();
        while (p.Running() && !main && ::GetTickCount() - start < kStartUp) {
            if (HWND box = MessageBoxTitled(p, shell::kNoSignaturesTitle)) {
                const std::string text = MessageText(box);
                if (!text.empty() && (warnings.empty() || warnings.back() != text)) {
                    warnings.push_back(text);
                    mainWithTheBox = mainWithTheBox || MainWindowOf(p);
                    EXPECT_TRUE(::GetDlgItem(box, IDOK)) << "OK only";
                    EXPECT_FALSE(::GetDlgItem(box, IDCANCEL));
                    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
                }
            }
            main = MainWindowOf(p);
            ::Sleep(5);
        }
        if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
        EXPECT_EQ(warnings, std::vector<std::string>{shell::kNoSignaturesText});
        EXPECT_FALSE(mainWithTheBox);
        ASSERT_TRUE(main) << "start-up goes on to the main window";
        EXPECT_TRUE(WaitUntil([&] { return TextNow(ChildById(main, frmMain::IdLabel0 + 33)) == "Signature: 0"; }, kWait))
            << TextNow(ChildById(main, frmMain::IdLabel0 + 33));
        ::PostMessageA(main, WM_CLOSE, 0, 0);
        DWORD code = 99;
        EXPECT_TRUE(p.WaitForExit(kWait, &code));
        EXPECT_EQ(code, 0u);
    }
}

// Lines with the small-file signature or none at all: one warning naming them, then the program
// comes up as usual with every entry counted.
TEST(StartUpFromOutside, EntriesThatMatchAnyFileAreWarnedOfAndStartUpGoesOn) {
    TempDir dir;
    dir.Write("HVX.EVD", "Halvex - External Virus Database\r\nTH.HALVEX.TEST.A;5B19BD84\r\nW32.SMALL;17FFF7AB\r\n"
                         "TH.ANY;\r\n");
    Program p(CopyProgramTo(dir));
    ASSERT_TRUE(p.started());
    std::vector<std::string> warnings;
    HWND main = nullptr;
    const DWORD start = ::GetTickCount();
    while (p.Running() && !main && ::GetTickCount() - start < kStartUp) {
        if (HWND box = MessageBoxTitled(p, shell::kAnyFileTitle)) {
            const std::string text = MessageText(box);
            if (!text.empty() && (warnings.empty() || warnings.back() != text)) {
                warnings.push_back(text);
                EXPECT_TRUE(::GetDlgItem(box, IDOK)) << "OK only";
                EXPECT_FALSE(::GetDlgItem(box, IDCANCEL));
                ::PostMessageA(box, WM_COMMAND, IDOK, 0);
            }
        }
        main = MainWindowOf(p);
        ::Sleep(5);
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("W32.SMALL (17FFF7AB): every file shorter than 512 bytes"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("TH.ANY (no signature): every file that cannot be read"), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[0].find("TH.HALVEX.TEST.A"), std::string::npos);
    ASSERT_TRUE(main) << "start-up goes on to the main window";
    EXPECT_TRUE(WaitUntil([&] { return TextNow(ChildById(main, frmMain::IdLabel0 + 33)) == "Signature: 3"; }, kWait))
        << TextNow(ChildById(main, frmMain::IdLabel0 + 33));
    ::PostMessageA(main, WM_CLOSE, 0, 0);
    DWORD code = 99;
    EXPECT_TRUE(p.WaitForExit(kWait, &code));
    EXPECT_EQ(code, 0u);
}

TEST(StartUpFromOutside, SilentMemoryScanEndsProcessesOfListedFiles) {
    TempDir dir;
    const std::string exe = CopyProgramTo(dir);
    const std::string infected = dir.Write("infected.exe", SleeperWithSignatureOf(0x41));
    const std::string clean = dir.Write("clean.exe", SleeperWithSignatureOf(0x42));
    const std::string signature = FileSignature(infected);
    ASSERT_FALSE(signature.empty());
    ASSERT_NE(FileSignature(clean), signature);
    // Nothing else in the prefix may carry it: not Wine's services, not this test, not the program.
    for (const std::string& path : RunningExecutables()) ASSERT_NE(FileSignature(path), signature) << path;
    ASSERT_NE(FileSignature(exe), signature);
    dir.Write("HVX.EVD", "Test database\r\nTEST.SLEEPER;" + signature + "\r\n");

    PROCESS_INFORMATION sleepers[2]{};
    const std::string paths[2] = {infected, clean};
    for (int i = 0; i < 2; ++i) {
        std::string command = "\"" + paths[i] + "\"";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        ASSERT_TRUE(::CreateProcessA(paths[i].c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                                     &sleepers[i]));
        ::CloseHandle(sleepers[i].hThread);
    }
    // Tool Help lists them once they have started.
    EXPECT_TRUE(WaitUntil(
        [&] {
            std::set<std::string> running;
            for (const std::string& path : RunningExecutables()) running.insert(path);
            return running.count(infected) + running.count(clean) == 2;
        },
        kWait));

    {
        Program p(exe);
        HWND main = nullptr;
        bool endedBeforeTheMainWindow = false;
        ASSERT_TRUE(WaitUntil(
            [&] {
                main = MainWindowOf(p);
                if (main) endedBeforeTheMainWindow = ::WaitForSingleObject(sleepers[0].hProcess, 0) == WAIT_OBJECT_0;
                return main != nullptr;
            },
            kStartUp));
        EXPECT_TRUE(endedBeforeTheMainWindow);
        DWORD code = 99;
        EXPECT_TRUE(::GetExitCodeProcess(sleepers[0].hProcess, &code));
        EXPECT_EQ(code, 0u) << "ended by the scan, not by itself";
        EXPECT_EQ(::WaitForSingleObject(sleepers[1].hProcess, 0), DWORD(WAIT_TIMEOUT)) << "a clean file runs on";
        EXPECT_TRUE(WaitUntil([&] { return TextNow(ChildById(main, frmMain::IdLabel0 + 33)) == "Signature: 1"; }, kWait));
    }
    for (PROCESS_INFORMATION& pi : sleepers) {
        ::TerminateProcess(pi.hProcess, 1);
        ::WaitForSingleObject(pi.hProcess, 5000);
        ::CloseHandle(pi.hProcess);
    }
}

TEST(StartUpFromOutside, HideTrayIconAndTrayMenu) {
    Program p(Bin() + "ovanantimal.exe");
    HWND main = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (main = MainWindowOf(p)) != nullptr; }, kStartUp));
    // The start-up has ended when the main window's activation has closed the splash; until then
    // the splash's fade timer may still show the main window again.
    ASSERT_TRUE(WaitUntil([&] { return p.Window("OvaLoading") == nullptr; }, kWait));
    HWND tray = ::FindWindowExA(main, nullptr, shell::OnSystray::kWindowClass, nullptr);
    ASSERT_TRUE(tray);
    EXPECT_FALSE(::IsWindowVisible(tray));
    auto hide = [&] {
        ::PostMessageA(ChildById(main, frmMain::IdHide), BM_CLICK, 0, 0);
        return WaitUntil([&] { return !::IsWindowVisible(main); }, kWait);
    };
    // What the shell sends for the user's action on the icon.
    auto notify = [&](UINT mouse) { ::PostMessageA(tray, 512, 0, MAKELPARAM(mouse, 0)); };

    ASSERT_TRUE(hide());
    notify(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) != FALSE; }, kWait)) << "double-click";

    // A right click opens the tray menu; Escape closes it and nothing changes.
    ASSERT_TRUE(hide());
    // On a heavily loaded machine Wine sometimes lets the first right click pass without a menu
    // (never seen in a run of its own); a user would click again, and so does the test, twice at
    // most.
    HWND menu = nullptr;
    for (int click = 0; click < 3 && !menu; ++click) {
        notify(WM_RBUTTONUP);
        WaitUntil([&] { return (menu = p.Window("#32768", true)) != nullptr; }, kWait / 2);
    }
    ASSERT_TRUE(menu) << "the tray menu";
    ::PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitUntil([&] { return !p.Window("#32768", true); }, kWait));
    ::Sleep(200);
    EXPECT_FALSE(::IsWindowVisible(main));

    // "Restore", as the menu hands its items to the Information window (made for the menu).
    HWND info = p.Window("OvaInformation");
    ASSERT_TRUE(info);
    ::PostMessageA(info, WM_COMMAND, MAKEWPARAM(shell::IdPopSystray0 + 0, 0), 0);
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) != FALSE; }, kWait)) << "Restore";

    // "Exit" answered No: still in the tray.
    ASSERT_TRUE(hide());
    ::PostMessageA(info, WM_COMMAND, MAKEWPARAM(shell::IdPopSystray0 + 8, 0), 0);
    HWND question = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (question = MessageBoxTitled(p, "Confirmation")) != nullptr; }, kWait));
    EXPECT_EQ(MessageText(question), "Are you sure you want to exit?");
    ::PostMessageA(question, WM_COMMAND, IDNO, 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(question); }, kWait));
    ::Sleep(200);
    EXPECT_TRUE(p.Running());
    EXPECT_FALSE(::IsWindowVisible(main));

    // Answered Yes: the closing window, then the end.
    ::PostMessageA(info, WM_COMMAND, MAKEWPARAM(shell::IdPopSystray0 + 8, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return (question = MessageBoxTitled(p, "Confirmation")) != nullptr; }, kWait));
    ::PostMessageA(question, WM_COMMAND, IDYES, 0);
    bool closing = false;
    WaitUntil(
        [&] {
            if (HWND w = p.Window("OvaInformation", true)) closing = closing || TextNow(w) == "Closing Application";
            return !p.Running();
        },
        kWait);
    DWORD code = 99;
    ASSERT_TRUE(p.WaitForExit(kWait, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(closing);
}
