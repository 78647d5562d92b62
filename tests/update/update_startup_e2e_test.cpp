// ovanantimal.exe started from outside with HVX.EVD missing or damaged and the backup of the last
// update beside it: start-up puts the backup back, says so in one message, and comes up with the
// backup's entries; without a sound backup the messages of a missing database stand.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/database.h"
#include "shell/frmMain.h"  // ids only: nothing of the program runs in this process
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
        dir.Write("HVX.EVD.bak", backup);
        dir.Write("HVX.EVD.bak.sig", std::string("version=7\r\n"));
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
