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

// A start with a UTF-16 command line and a working folder of the test's choice.
struct WideStart {
    PROCESS_INFORMATION pi{};
    WideStart(const std::string& exe, const std::wstring& arguments, const std::wstring& workingFolder) {
        std::wstring command = L"\"" + std::wstring(exe.begin(), exe.end()) + L"\" " + arguments;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, workingFolder.c_str(), &si, &pi))
            pi = PROCESS_INFORMATION{};
    }
    ~WideStart() {
        if (!pi.hProcess) return;
        if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(pi.hProcess, 99);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    DWORD Exit(DWORD milliseconds) const {
        DWORD code = 99;
        if (pi.hProcess && ::WaitForSingleObject(pi.hProcess, milliseconds) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }
};

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The program started without a path, its splash gone.
HWND ReadyMain(const RemoteProgram& program) {
    HWND main = program.WaitForWindow("OvaMainWindow", nullptr, kStartUp);
    if (main) WaitUntil([&] { return program.Window("OvaLoading") == nullptr; }, kWait);
    return main;
}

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

        run("/register --quiet");
        run("/register --quiet");  // twice changes nothing more
        const std::string exe = installed.Exe();
        const std::wstring command = L"\"" + std::wstring(exe.begin(), exe.end()) + L"\" \"%1\"";
        for (const wchar_t* cls : {L"Directory", L"Drive"}) {
            const std::wstring verb = std::wstring(L"Software\\Classes\\") + cls + L"\\shell\\OvanAntimalware.Scan";
            EXPECT_EQ(text(verb), L"Scan with Ovan Antimalware") << Narrow(verb);
            EXPECT_EQ(text(verb + L"\\command"), command) << Narrow(verb);
        }
        EXPECT_FALSE(Differences(before, dump()).empty());

        run("/unregister --quiet");
        const std::vector<std::wstring> left = Differences(before, dump());
        std::string shown;
        for (const std::wstring& line : left) shown += Narrow(line) + "\n";
        EXPECT_TRUE(left.empty()) << shown;
        run("/unregister --quiet");  // nothing registered: nothing to do, and no failure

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

// Paths handed over stay UTF-16 to the walk: a folder the code page can't spell is the one
// scanned (not its best-fit namesake), and HVX.LOG names it with a "?" where the code page lacks a
// character; a relative path is the sender's; a file is scanned alone; several paths are scanned
// one after the other, in order.
TEST(CommandLine, HandedOverPathsAreTheOnesScannedInOrder) {
    Installed installed;
    TempDir work;
    const std::wstring polish = Wide(work.path()) + L"\\Zdj\u0119cia";
    ASSERT_TRUE(::CreateDirectoryW(polish.c_str(), nullptr));
    const std::vector<HarmlessSample> samples = HarmlessSamples();
    const HarmlessSample& sample = samples[3];
    const std::wstring name = Wide(sample.fileName);
    HANDLE f = ::CreateFileW((polish + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << ::GetLastError();
    DWORD wrote = 0;
    ::WriteFile(f, sample.bytes.data(), DWORD(sample.bytes.size()), &wrote, nullptr);
    ::CloseHandle(f);
    // The namesakes the code page would make of it, with more samples in them.
    for (const char* namesake : {"Zdjecia", "Zdj?cia"}) {
        if (::CreateDirectoryA((work / namesake).c_str(), nullptr)) {
            ASSERT_TRUE(WriteSamples(work / namesake, HarmlessSamples()));
        }
    }
    ASSERT_TRUE(::CreateDirectoryA((work / "Sub").c_str(), nullptr));
    const HarmlessSample& other = samples[4];
    const std::string file = work.Write("Sub\\" + other.fileName, other.bytes);
    ASSERT_TRUE(::CreateDirectoryA((work / "Sub\\Deeper").c_str(), nullptr));
    ASSERT_TRUE(WriteSamples(work / "Sub\\Deeper", HarmlessSamples()));  // below the file's folder: never scanned with it
    work.Write("Sub\\beside.txt", HarmlessSamples()[3].bytes);  // beside it: neither

    RemoteProgram program(installed.Exe());
    HWND main = ReadyMain(program);
    ASSERT_TRUE(main);
    // Relative to the sender's folder, both of them; the file named in another case.
    std::wstring upper = Wide(other.fileName);
    for (wchar_t& c : upper) c = wchar_t(::towupper(c));
    WideStart again(installed.Exe(), L"Zdj\u0119cia \"Sub\\" + upper + L"\"", Wide(work.path()));
    ASSERT_TRUE(again.pi.hProcess);
    EXPECT_EQ(again.Exit(kStartUp), 0u);

    HWND finish = FinishWindow(program);
    ASSERT_TRUE(finish);
    EXPECT_EQ(Rows(main), 1) << "the folder handed over, not a namesake with seven samples";
    CloseFinish(finish);
    HWND next = FinishWindow(program, finish);
    ASSERT_TRUE(next) << "the second path is scanned after the first";
    // The first run's log (the second's is written when its finish window closes): a character the
    // code page lacks is a "?", never the look-alike that names the namesake.
    const std::vector<std::uint8_t> bytes = ReadAll(installed.dir / "HVX.LOG");
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(log.find("Location Of The Scan\t: " + work.path() + "\\Zdj?cia\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Zdjecia"), std::string::npos) << log;
    EXPECT_EQ(Rows(main), 1) << "the file alone";
    std::string location = TextOf(ChildById(main, frmMain::IdLocation));
    for (char& c : location) c = char(::toupper((unsigned char)c));
    std::string wanted = file;
    for (char& c : wanted) c = char(::toupper((unsigned char)c));
    EXPECT_EQ(location, wanted);
    CloseFinish(next);
    (void)::DeleteFileW((polish + L"\\" + name).c_str());  // TempDir removes ANSI names
    (void)::RemoveDirectoryW(polish.c_str());
}

// A path handed over while Delete's question is open waits for the answer: No leaves every row
// as it was, and only then is the new path scanned.
TEST(CommandLine, AQueuedScanWaitsForDeletesQuestion) {
    Installed installed;
    TempDir first, second;
    ASSERT_TRUE(WriteSamples(first.path(), HarmlessSamples()));
    second.Write(HarmlessSamples()[3].fileName, HarmlessSamples()[3].bytes);
    RemoteProgram program(installed.Exe(), "\"" + first.path() + "\"");
    HWND finish = FinishWindow(program);
    ASSERT_TRUE(finish);
    HWND main = program.Window("OvaMainWindow", true);
    CloseFinish(finish);
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(ChildById(main, frmMain::IdDelete)) != FALSE; }, kWait));
    const int rows = Rows(main);
    ::PostMessageA(ChildById(main, frmMain::IdDelete), BM_CLICK, 0, 0);
    HWND question = MessageBoxWith(program, "delete selected", kWait);
    ASSERT_TRUE(question);

    RemoteProgram again(installed.Exe(), "\"" + second.path() + "\"");
    DWORD exitCode = 99;
    ASSERT_TRUE(again.WaitForExit(kStartUp, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    ::Sleep(1500);
    EXPECT_TRUE(::IsWindow(question));
    EXPECT_EQ(TextOf(ChildById(main, frmMain::IdLocation)), first.path()) << "no scan inside the question";
    EXPECT_EQ(Rows(main), rows);

    ::PostMessageA(ChildById(question, IDNO), BM_CLICK, 0, 0);
    HWND next = FinishWindow(program, finish);
    ASSERT_TRUE(next) << "scanned once the question is answered";
    EXPECT_EQ(TextOf(ChildById(main, frmMain::IdLocation)), second.path());
    CloseFinish(next);
    for (const auto& s : HarmlessSamples()) EXPECT_NE(ReadAll(first / s.fileName).size(), 0u) << "nothing deleted";
}

// A plain second start brings the hidden window back and ends at once.
TEST(CommandLine, ASecondPlainStartBringsTheWindowBack) {
    Installed installed;
    RemoteProgram program(installed.Exe());
    HWND main = ReadyMain(program);
    ASSERT_TRUE(main);
    ::PostMessageA(ChildById(main, frmMain::IdHide), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowVisible(main); }, kWait));
    RemoteProgram again(installed.Exe());
    DWORD exitCode = 99;
    ASSERT_TRUE(again.WaitForExit(kWait, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) != FALSE; }, kWait));
}

// /register and /unregister say in one message what they did.
TEST(CommandLine, RegisterAndUnregisterSayWhatTheyDid) {
    Installed installed;
    for (const char* argument : {"/register", "/unregister", "/unregister"}) {
        SCOPED_TRACE(argument);
        RemoteProgram program(installed.Exe(), argument);
        const std::string said = std::string(argument) == "/register" ? "has been added" : "";
        HWND box = MessageBoxWith(program, "Scan with Ovan Antimalware", kWait);
        ASSERT_TRUE(box);
        if (!said.empty()) {
            EXPECT_TRUE(MessageBoxWith(program, said, 1000));
        }
        ::PostMessageA(ChildById(box, IDOK), BM_CLICK, 0, 0);
        DWORD exitCode = 99;
        ASSERT_TRUE(program.WaitForExit(kWait, &exitCode));
        EXPECT_EQ(exitCode, 0u);
    }
}
