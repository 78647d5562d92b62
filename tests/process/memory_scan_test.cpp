// The memory scan and EndProcessByFile against real processes of the Wine prefix: copies of a
// tiny sleeping program, some of them "infected" (their signature is the only entry of a test
// database), started from folders of a temporary tree.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/database_win32.h"
#include "engine/signature.h"
#include "remedies/memory_scan.h"
#include "tests/support/remote.h"
#include "tests/support/temp_dir.h"
#include "ui/message_pump.h"

namespace {

constexpr DWORD kSleeperOwnExitCode = 7;  // what a sleeper that nobody ended returns

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string ShortPath(const std::string& path) {
    char buffer[MAX_PATH] = "";
    const DWORD length = ::GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(buffer, length) : std::string();
}

// The sleeper as built, and a copy with bytes appended up to the last sampled position: the same
// program with another file signature. `seed` picks the appended pattern.
std::vector<std::uint8_t> SleeperImage() { return ReadAll(TestBinaryFolder() + "process_sleeper.exe"); }
std::vector<std::uint8_t> PaddedSleeperImage(std::uint8_t seed) {
    std::vector<std::uint8_t> bytes = SleeperImage();
    const std::size_t original = bytes.size();
    bytes.resize(kSampleSpan);
    for (std::size_t i = original; i < bytes.size(); ++i) bytes[i] = std::uint8_t(seed + i * 13);
    return bytes;
}

// Tool Help seen independently of the code under test (other snapshot flags): the executable
// path of every process whose first module can be read.
struct ListedProcess {
    DWORD id;
    std::string exePath;
};
std::vector<ListedProcess> ListProcesses() {
    std::vector<ListedProcess> listed;
    HANDLE all = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL ok = ::Process32First(all, &entry); ok; ok = ::Process32Next(all, &entry)) {
        if (entry.th32ProcessID == 0) continue;
        HANDLE modules = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, entry.th32ProcessID);
        if (modules == INVALID_HANDLE_VALUE) continue;
        MODULEENTRY32 module{};
        module.dwSize = sizeof module;
        if (::Module32First(modules, &module)) listed.push_back({entry.th32ProcessID, module.szExePath});
        ::CloseHandle(modules);
    }
    ::CloseHandle(all);
    return listed;
}

std::string ListedExePath(DWORD id) {
    for (const ListedProcess& p : ListProcesses())
        if (p.id == id) return p.exePath;
    return std::string();
}

// Running sleepers; whatever still runs at the end is ended and waited for, so that the
// temporary tree can be removed.
class Sleepers {
public:
    ~Sleepers() {
        for (PROCESS_INFORMATION& pi : started_) {
            ::TerminateProcess(pi.hProcess, 1);
            ::WaitForSingleObject(pi.hProcess, 5000);
            ::CloseHandle(pi.hProcess);
            ::CloseHandle(pi.hThread);
        }
    }

    // Starts the program at `path` and waits until Tool Help lists its executable; returns its index.
    std::size_t Start(const std::string& path) {
        std::string command = "\"" + path + "\"";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!::CreateProcessA(path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            ADD_FAILURE() << "cannot start " << path << ": error " << ::GetLastError();
            return SIZE_MAX;
        }
        started_.push_back(pi);
        EXPECT_TRUE(WaitUntil([&] { return !ListedExePath(pi.dwProcessId).empty(); }, 5000)) << path;
        return started_.size() - 1;
    }

    DWORD Id(std::size_t i) const { return started_.at(i).dwProcessId; }
    std::set<DWORD> Ids() const {
        std::set<DWORD> ids;
        for (const PROCESS_INFORMATION& pi : started_) ids.insert(pi.dwProcessId);
        return ids;
    }
    bool Running(std::size_t i) const { return ::WaitForSingleObject(started_.at(i).hProcess, 0) == WAIT_TIMEOUT; }
    // Ended by TerminateProcess(…, 0): gone, with exit code 0 rather than the sleeper's own.
    bool EndedByTerminate(std::size_t i) const {
        HANDLE process = started_.at(i).hProcess;
        if (::WaitForSingleObject(process, 5000) != WAIT_OBJECT_0) return false;
        DWORD code = kSleeperOwnExitCode;
        return ::GetExitCodeProcess(process, &code) && code == 0;
    }

private:
    std::vector<PROCESS_INFORMATION> started_;
};

// A message-only window that notes, when a posted message reaches it, how many items the scan
// had shown by then.
struct PumpProbe {
    static constexpr UINT kProbe = WM_APP + 17;
    static std::vector<std::size_t> seen;
    static const std::vector<std::string>* shown;
    HWND window = nullptr;

    PumpProbe() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "ProcessTestPumpProbe";
        ::RegisterClassA(&wc);  // fails harmlessly when a previous test registered it
        window = ::CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        seen.clear();
    }
    ~PumpProbe() { ::DestroyWindow(window); }

    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == kProbe) {
            seen.push_back(shown ? shown->size() : 0);
            return 0;
        }
        return ::DefWindowProcA(w, m, wp, lp);
    }
};
std::vector<std::size_t> PumpProbe::seen;
const std::vector<std::string>* PumpProbe::shown = nullptr;

// 64 fresh handle values. Wine hands out the lowest free handle slot, so a handle left open
// between two calls changes the set.
std::vector<HANDLE> FreeHandleSlots() {
    std::vector<HANDLE> slots;
    for (int i = 0; i < 64; ++i) slots.push_back(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    for (HANDLE h : slots) ::CloseHandle(h);
    return slots;
}

class MemoryScan : public ::testing::Test {
protected:
    TempDir dir;          // declared first: removed after the sleepers are gone
    Sleepers sleepers;

    void TearDown() override { ProgramVirusDatabase().Load(std::string()); }

    // Writes a file at a path below the temporary folder, making its folders first.
    std::string Place(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
        for (std::size_t slash = relative.find('\\'); slash != std::string::npos; slash = relative.find('\\', slash + 1))
            ::CreateDirectoryA((dir / relative.substr(0, slash)).c_str(), nullptr);  // may exist already
        return dir.Write(relative, bytes);
    }

    // The test database lists only `signature`. Before a scan may end anything, make sure that
    // no process but our own sleepers carries it: not the test itself, not Wine's services.
    void UseDatabaseOf(const std::string& signature) {
        ASSERT_FALSE(signature.empty());
        const std::set<DWORD> ours = sleepers.Ids();
        for (const ListedProcess& p : ListProcesses()) {
            if (ours.count(p.id)) continue;
            ASSERT_NE(FileSignature(p.exePath), signature) << p.exePath;
        }
        ASSERT_NE(FileSignature(TestBinaryFolder() + "process_test.exe"), signature);
        ProgramVirusDatabase().Load("Test database\r\nTEST.SLEEPER;" + signature + "\r\n");
    }
};

}  // namespace

TEST_F(MemoryScan, SleeperCopiesRunAndDifferInSignature) {
    const std::vector<std::uint8_t> image = SleeperImage();
    ASSERT_GT(image.size(), 1024u);
    ASSERT_LT(image.size(), kSampleSpan);
    const std::string plain = Place("plain.exe", image);
    const std::string infected = Place("infected.exe", PaddedSleeperImage(0x41));
    const std::string other = Place("other.exe", PaddedSleeperImage(0x42));
    const std::set<std::string> signatures = {FileSignature(plain), FileSignature(infected), FileSignature(other)};
    EXPECT_EQ(signatures.size(), 3u);
    EXPECT_EQ(signatures.count(""), 0u);

    // Each runs, and Tool Help reports the path exactly as CreateProcess was given it.
    for (const std::string& path : {plain, infected, other}) {
        const std::size_t i = sleepers.Start(path);
        ASSERT_NE(i, SIZE_MAX);
        EXPECT_TRUE(sleepers.Running(i)) << path;
        EXPECT_EQ(ListedExePath(sleepers.Id(i)), path);
    }
}

TEST_F(MemoryScan, EndsProcessesOfInfectedFilesOnly) {
    const std::vector<std::uint8_t> infectedImage = PaddedSleeperImage(0x41);
    const std::string infected = Place("Infected Folder\\Infected Sleeper.exe", infectedImage);
    const std::string infectedCopy = Place("elsewhere\\copy.exe", infectedImage);
    const std::string plain = Place("Infected Folder\\plain.exe", SleeperImage());
    const std::string otherPadding = Place("elsewhere\\other.exe", PaddedSleeperImage(0x42));

    for (const bool showProgress : {false, true}) {
        SCOPED_TRACE(showProgress ? "ShowProgress True" : "ShowProgress False");
        const std::size_t first = sleepers.Start(infected);
        const std::size_t second = sleepers.Start(infected);
        const std::size_t copy = sleepers.Start(infectedCopy);
        const std::size_t clean = sleepers.Start(plain);
        const std::size_t cleanPadded = sleepers.Start(otherPadding);
        ASSERT_NO_FATAL_FAILURE(UseDatabaseOf(FileSignature(infected)));

        // What the scan should show: the long form of every examinable process's path.
        std::vector<std::string> expected;
        for (const ListedProcess& p : ListProcesses()) {
            char longPath[MAX_PATH] = "";
            const DWORD n = ::GetLongPathNameA(p.exePath.c_str(), longPath, MAX_PATH);
            expected.push_back(n ? std::string(longPath, n) : std::string(MAX_PATH, '\0'));
        }

        std::vector<std::string> shown;
        PumpProbe probe;
        PumpProbe::shown = &shown;
        ASSERT_TRUE(::PostMessageA(probe.window, PumpProbe::kProbe, 0, 0));
        std::int32_t processesScanned = 41;
        ScanMemory(showProgress, processesScanned, ui::DoEvents, [&](const std::string& text) { shown.push_back(text); });
        PumpProbe::shown = nullptr;

        EXPECT_TRUE(sleepers.EndedByTerminate(first));
        EXPECT_TRUE(sleepers.EndedByTerminate(second));
        EXPECT_TRUE(sleepers.EndedByTerminate(copy));
        EXPECT_TRUE(sleepers.Running(clean));
        EXPECT_TRUE(sleepers.Running(cleanPadded));
        // Messages ran during the scan, before anything was shown.
        EXPECT_EQ(PumpProbe::seen, std::vector<std::size_t>{0});

        if (showProgress) {
            EXPECT_EQ(processesScanned, 41 + std::int32_t(expected.size()));
            std::sort(shown.begin(), shown.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(shown, expected);
            EXPECT_EQ(std::count(shown.begin(), shown.end(), infected), 2);
            EXPECT_EQ(std::count(shown.begin(), shown.end(), TestBinaryFolder() + "process_test.exe"), 1);
        } else {
            EXPECT_EQ(processesScanned, 41);
            EXPECT_TRUE(shown.empty());
        }
    }
}

// The label shows the long form; what is looked up and compared is the path as Tool Help gives it.
TEST_F(MemoryScan, ShowsLongFormOfPaths) {
    const std::string path = Place("A Rather Long Folder\\Sleeper With Long Name.exe", SleeperImage());
    const std::string shortPath = ShortPath(path);
    ASSERT_FALSE(shortPath.empty());
    ASSERT_NE(shortPath, path);
    const std::size_t i = sleepers.Start(shortPath);
    ASSERT_NE(i, SIZE_MAX);
    const std::string reported = ListedExePath(sleepers.Id(i));
    ASSERT_NO_FATAL_FAILURE(UseDatabaseOf(FileSignature(Place("unrelated.exe", PaddedSleeperImage(0x43)))));

    std::vector<std::string> shown;
    std::int32_t processesScanned = 0;
    ScanMemory(true, processesScanned, ui::DoEvents, [&](const std::string& text) { shown.push_back(text); });
    EXPECT_EQ(std::count(shown.begin(), shown.end(), path), 1) << "Tool Help reported " << reported;
    EXPECT_TRUE(sleepers.Running(i));
}

TEST_F(MemoryScan, EndProcessByFileComparesPathsExactly) {
    const std::vector<std::uint8_t> image = SleeperImage();
    const std::string a = Place("A.exe", image);
    const std::string sameBytes = Place("copy\\A.exe", image);
    const std::string mixed = Place("Mixed Case Folder\\Mixed Case Name.exe", image);
    const std::size_t a1 = sleepers.Start(a);
    const std::size_t a2 = sleepers.Start(a);
    const std::size_t other = sleepers.Start(sameBytes);
    const std::size_t m = sleepers.Start(mixed);
    ASSERT_EQ(ListedExePath(sleepers.Id(m)), mixed);
    const std::string shortMixed = ShortPath(mixed);
    ASSERT_FALSE(shortMixed.empty());
    ASSERT_NE(shortMixed, mixed);

    // The same file named otherwise is not the path Tool Help reports: nothing ends.
    for (const std::string& path : {Upper(mixed), shortMixed, mixed + " ", dir / "Mixed Case Folder\\", std::string()}) {
        EndProcessByFile(path);
        for (const std::size_t i : {a1, a2, other, m}) EXPECT_TRUE(sleepers.Running(i)) << "'" << path << "'";
    }

    EndProcessByFile(a);
    EXPECT_TRUE(sleepers.EndedByTerminate(a1));
    EXPECT_TRUE(sleepers.EndedByTerminate(a2));
    EXPECT_TRUE(sleepers.Running(other));
    EXPECT_TRUE(sleepers.Running(m));

    EndProcessByFile(mixed);
    EXPECT_TRUE(sleepers.EndedByTerminate(m));
    EXPECT_TRUE(sleepers.Running(other));
}

TEST_F(MemoryScan, LeavesNoHandleOpen) {
    const std::string infected = Place("infected.exe", PaddedSleeperImage(0x41));
    const std::string plain = Place("plain.exe", SleeperImage());
    sleepers.Start(plain);
    const std::size_t target = sleepers.Start(infected);
    ASSERT_NO_FATAL_FAILURE(UseDatabaseOf(FileSignature(infected)));
    // First calls may set up what stays for the process's life (the thread's message queue).
    std::int32_t processesScanned = 0;
    ScanMemory(true, processesScanned, ui::DoEvents);
    ASSERT_TRUE(sleepers.EndedByTerminate(target));

    for (int round = 0; round < 3; ++round) {
        const std::size_t i = sleepers.Start(infected);
        const std::size_t j = sleepers.Start(plain);
        const std::vector<HANDLE> started = FreeHandleSlots();  // the sleepers' own handles
        ScanMemory(round % 2 == 0, processesScanned, ui::DoEvents, [](const std::string&) {});
        EndProcessByFile(plain);
        EXPECT_TRUE(sleepers.EndedByTerminate(i));
        EXPECT_TRUE(sleepers.EndedByTerminate(j));
        EXPECT_EQ(FreeHandleSlots(), started) << round;
    }
}

TEST(GetLongPath, ShortFormsBecomeLongMissingPathsGiveNuls) {
    TempDir dir;
    const std::string folder = dir / "Long Folder Name";
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    const std::string file = dir.Write("Long Folder Name\\Long File Name.exe", "x");
    const std::string shortFile = ShortPath(file);
    const std::string shortFolder = ShortPath(folder);
    ASSERT_FALSE(shortFile.empty());
    ASSERT_NE(shortFile, file);
    ASSERT_NE(shortFolder, folder);
    char windows[MAX_PATH] = "";
    ASSERT_GT(::GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    const std::string programFiles = std::string(windows).substr(0, 3) + "Program Files";
    const std::string shortProgramFiles = ShortPath(programFiles);
    ASSERT_NE(shortProgramFiles, programFiles);

    const std::string nuls(260, '\0');
    const struct {
        std::string path, expected;
    } cases[] = {
        {file, file},
        {shortFile, file},
        {shortFolder, folder},
        {shortFolder + "\\Long File Name.exe", file},
        {shortProgramFiles, programFiles},
        {dir / "missing.exe", nuls},
        {shortFolder + "\\missing.exe", nuls},
        {dir / "missing\\Long File Name.exe", nuls},
        {"", nuls},
    };
    for (const auto& c : cases) EXPECT_EQ(GetLongPath(c.path), c.expected) << "'" << c.path << "'";
}
