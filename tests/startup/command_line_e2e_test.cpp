// ovanantimal.exe with a command line, from outside: a folder given at the start is scanned to the
// finish window without a click; a folder handed to the running copy by a second start is scanned
// once the run that is going on has ended; /register adds the context-menu entry and /unregister
// leaves the registry as it was.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/samples.h"
#include "shell/frmMain.h"  // control ids only: nothing of the program runs in this process
#include "tests/remedies/registry_dump.h"
#include "tests/support/remote.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr DWORD kStartUp = 40000;
constexpr DWORD kScan = 120000;
constexpr DWORD kWait = 20000;
constexpr int kFinishClose = 120;  // the finish window's Close button

LRESULT Send(HWND w, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return SendWithin(w, msg, wParam, lParam); }
std::string TextOf(HWND w) { return TextByMessage(w); }

// The program and its database in a folder of their own.
struct Installed {
    TempDir dir;
    Installed() {
        for (const char* name : {"ovanantimal.exe", "HVX.EVD"})
            EXPECT_TRUE(::CopyFileA((TestBinaryFolder() + name).c_str(), (dir / name).c_str(), FALSE)) << name;
    }
    std::string Exe() const { return dir / "ovanantimal.exe"; }
};

HWND FinishWindow(const RemoteProgram& program, HWND other = nullptr) {
    HWND found = nullptr;
    WaitUntil([&] {
        for (HWND w : program.Windows("", true))
            if (w != other && WindowText(w) == "Scan Finished") return (found = w) != nullptr;
        return false;
    }, kScan);
    return found;
}

void CloseFinish(HWND finish) {
    ::PostMessageA(ChildById(finish, kFinishClose), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(finish); }, kWait));
}

int Rows(HWND main) { return int(Send(ChildById(main, frmMain::IdVirFound), LVM_GETITEMCOUNT)); }

}  // namespace

TEST(CommandLine, AFolderIsScannedAtStartAndAnotherHandedToTheRunningCopy) {
    Installed installed;
    TempDir first, second;
    ASSERT_TRUE(WriteSamples(first.path(), HarmlessSamples()));
    second.Write(HarmlessSamples()[3].fileName, HarmlessSamples()[3].bytes);
    second.Write("clean.txt", std::string(700, 'c'));

    // Quoted with the trailing backslash, as Explorer's "%1" hands over a folder it was given so.
    RemoteProgram program(installed.Exe(), "\"" + first.path() + "\\\"");
    ASSERT_TRUE(program.started());
    HWND finish = FinishWindow(program);
    ASSERT_TRUE(finish) << "the scan ran to its end without a click";
    HWND main = program.Window("OvaMainWindow", true);
    ASSERT_TRUE(main);
    EXPECT_EQ(TextOf(ChildById(main, frmMain::IdLocation)), first.path() + "\\");
    EXPECT_EQ(Rows(main), int(HarmlessSamples().size()));

    // A second start while the finish window is up: the run is still going, so the path waits.
    RemoteProgram again(installed.Exe(), "\"" + second.path() + "\"");
    ASSERT_TRUE(again.started());
    DWORD exitCode = 99;
    ASSERT_TRUE(again.WaitForExit(kStartUp, &exitCode)) << "the second start hands over and ends";
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(again.Windows("", true).empty());
    ::Sleep(500);
    EXPECT_EQ(TextOf(ChildById(main, frmMain::IdLocation)), first.path() + "\\") << "no scan while one runs";
    EXPECT_TRUE(::IsWindow(finish));

    CloseFinish(finish);
    HWND next = FinishWindow(program, finish);
    ASSERT_TRUE(next) << "the handed-over folder is scanned once the run has ended";
    EXPECT_EQ(TextOf(ChildById(main, frmMain::IdLocation)), second.path());
    EXPECT_EQ(Rows(main), 1);
    CloseFinish(next);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(ChildById(main, frmMain::IdBrowse)) != FALSE; }, kWait));
    const std::vector<std::uint8_t> log = ReadAll(installed.dir / "HVX.LOG");
    EXPECT_NE(std::string(log.begin(), log.end()).find(second.path()), std::string::npos);
    EXPECT_TRUE(program.Running());
}

TEST(CommandLine, AHiddenRunningCopyShowsItselfForTheHandedOverFolder) {
    Installed installed;
    TempDir target;
    target.Write(HarmlessSamples()[4].fileName, HarmlessSamples()[4].bytes);
    RemoteProgram program(installed.Exe());
    HWND main = program.WaitForWindow("OvaMainWindow", nullptr, kStartUp);
    ASSERT_TRUE(main);
    ASSERT_TRUE(WaitUntil([&] { return program.Window("OvaLoading") == nullptr; }, kWait));
    ::PostMessageA(ChildById(main, frmMain::IdHide), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowVisible(main); }, kWait));

    RemoteProgram again(installed.Exe(), target.path());  // unquoted: the whole rest of the line
    DWORD exitCode = 99;
    ASSERT_TRUE(again.WaitForExit(kStartUp, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    HWND finish = FinishWindow(program);
    ASSERT_TRUE(finish);
    EXPECT_TRUE(::IsWindowVisible(main));
    EXPECT_EQ(Rows(main), 1);
    CloseFinish(finish);
}

TEST(CommandLine, RegisterThenUnregisterLeavesTheRegistryAsItWas) {
    Installed installed;
    const std::wstring classes = L"HKCU\\Software\\Classes";
    const auto run = [&](const std::string& argument) {
        RemoteProgram program(installed.Exe(), argument);
        DWORD exitCode = 99;
        EXPECT_TRUE(program.WaitForExit(kWait, &exitCode)) << argument;
        EXPECT_EQ(exitCode, 0u) << argument;
        EXPECT_TRUE(program.Windows("", true).empty()) << argument << " shows no window";
    };
    // The two classes the entry goes to, and the list of classes itself (whose subkeys alone are
    // compared: Wine's full tree holds values the dump can't read).
    const auto dump = [&] {
        RegistryDump d = DumpKeys({classes});
        d[Lower(classes)].values.clear();
        for (const wchar_t* cls : {L"\\Directory", L"\\Drive"}) DumpTree(classes + cls, d);
        return d;
    };
    const auto text = [](const std::wstring& key) {
        wchar_t value[1024] = L"";
        DWORD size = sizeof value;
        HKEY handle = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::wstring(L"<none>");
        ::RegQueryValueExW(handle, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
        ::RegCloseKey(handle);
        return std::wstring(value);
    };

    // Once with nothing there, once beside another program's verb that must stay.
    for (bool otherVerb : {false, true}) {
        HKEY other = nullptr;
        HKEY probe = nullptr;
        const bool directoryWasThere =
            ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\Directory", 0, KEY_READ, &probe) == ERROR_SUCCESS;
        if (probe) ::RegCloseKey(probe);
        if (otherVerb) {
            ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\Directory\\shell\\OtherTool", 0, nullptr, 0,
                                        KEY_WRITE, nullptr, &other, nullptr),
                      ERROR_SUCCESS);
        }
        if (other) ::RegCloseKey(other);
        const RegistryDump before = dump();

        run("/register");
        run("/register");  // twice changes nothing more
        const std::string exe = installed.Exe();
        const std::wstring command = L"\"" + std::wstring(exe.begin(), exe.end()) + L"\" \"%1\"";
        for (const wchar_t* cls : {L"Directory", L"Drive"}) {
            const std::wstring verb = std::wstring(L"Software\\Classes\\") + cls + L"\\shell\\OvanAntimalware.Scan";
            EXPECT_EQ(text(verb), L"Scan with Ovan Antimalware") << Narrow(verb);
            EXPECT_EQ(text(verb + L"\\command"), command) << Narrow(verb);
        }
        EXPECT_FALSE(Differences(before, dump()).empty());

        run("/unregister");
        const std::vector<std::wstring> left = Differences(before, dump());
        std::string shown;
        for (const std::wstring& line : left) shown += Narrow(line) + "\n";
        EXPECT_TRUE(left.empty()) << shown;
        run("/unregister");  // nothing registered: nothing to do, and no failure

        if (otherVerb) {
            EXPECT_EQ(text(L"Software\\Classes\\Directory\\shell\\OtherTool"), L"") << "the other verb stays";
            ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\Directory\\shell\\OtherTool");
            if (!directoryWasThere) {  // the keys this test made for the other verb
                ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\Directory\\shell");
                ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\Directory");
            }
        }
    }
}
