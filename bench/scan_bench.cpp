// The whole scan as the user runs it: a click on Scan through the main window's own code (the
// run, every phase it calls, the busy timer and its bar), against a floor that only does what
// any scan must (enumerate the tree once; open, read the first 23000 bytes of and close each
// file), alternately in one run over a generated tree: by default 20,000 files in 458 folders on
// three levels, sizes from a few bytes to 8 MiB, some names outside the code page.
// Options: default, less the memory scan and the warning sound.
//
// It reports per round the floor, the whole run with its fixed pauses taken off (each pause is
// timed as it happens) and each phase; then, in a round with a probe thread that keeps sending
// the main window a message, the longest answer time in each phase and the private memory across
// the run; then the count pass on its own against an enumeration-only pass, and what single steps
// cost.
//
// Run: bench/run.sh scan (pinned to one CPU, the wineserver too). OVA_BENCH_OUTSIDE=1 drives the
// real program from outside instead (a copy in a folder of its own). OVA_BENCH_FILES=200000 for the
// larger tree (made once, a few minutes); OVA_BENCH_ROUNDS sets the rounds (default 3). Trees are
// kept in the prefix's temporary folder between runs.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/floor.h"
#include "engine/database_win32.h"
#include "engine/crc32.h"
#include "engine/signature.h"
#include "scan/scan_state.h"
#include "scan/walker.h"
#include "scan/walker_win32.h"
#include "shell/program.h"
#include "ui/message_pump.h"

namespace {

using bench::Seconds;

// OVA_BENCH_PARTS picks parts by letter: r the runs, c the count, p the probe's run, w where the
// walk's time goes, s single steps, e enumeration kinds, x exact database lines (default: all).
bool Part(char letter) {
    // Unset means every part runs; otherwise a part runs when its letter appears anywhere in the
    // string. For example, OVA_BENCH_PARTS=rp runs the whole runs and the probe's run, and skips
    // the count, exact lines, walk breakdown, step costs and enumeration kinds.
    const char* parts = std::getenv("OVA_BENCH_PARTS");
    return !parts || std::strchr(parts, letter);
}

// atoi gives 0 for text that isn't a number, so unset, non-numeric, zero and negative values all
// fall back. For example, "abc" gives 0 and so the fallback, while "200000" gives 200000.
int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    const int n = value ? std::atoi(value) : 0;
    return n > 0 ? n : fallback;
}

using bench::LinuxCpuSeconds;

// CPU seconds taken from LinuxCpuSeconds for this process and, when OVA_WINESERVER_PID names one,
// for the wineserver. Since adds the two deltas, so a figure covers the work the server does for
// this process as well.
struct Cpu {
    double self = 0, server = 0;
    static Cpu Now() {
        // Read once per process (function-local static). When it is unset the server's figure
        // stays 0 on both sides, and Since then counts this process alone.
        static const char* server = std::getenv("OVA_WINESERVER_PID");
        return {LinuxCpuSeconds("self"), server ? LinuxCpuSeconds(server) : 0};
    }
    double Since(const Cpu& before) const { return (self - before.self) + (server - before.server); }
};

// ---------------------------------------------------------------------------------------------
// The tree.

struct TreeShape {
    // Includes the dot-named marker file: MakeTree writes files - 1 generated files plus the
    // marker, so a full tree holds exactly this many files.
    int files;
    int folders;  // below the root, on three levels
};

// Keyed by the file count, so the 20,000-file and 200,000-file trees can both stay in the
// temporary folder and be reused by later runs.
std::wstring TreeRoot(const TreeShape& shape) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"ova-scan-bench-" + std::to_wstring(shape.files);
}

// A few names of every kind: plain, with spaces, and outside the ANSI code page (Cyrillic,
// Greek, Chinese).
std::wstring FileName(int n, bench::XorShift& random) {
    // The extension is drawn before the kind of name, so the sequence of random draws, and with it
    // the whole tree, is the same on every build.
    static const wchar_t* const kExtensions[] = {L".exe", L".dll", L".txt", L".doc", L".jpg", L".dat", L".ini", L".com"};
    const std::wstring number = std::to_wstring(n);
    const std::wstring extension = kExtensions[random.Next() % 8];
    // 4 kinds out of 50 draws are special names, 2% each; the other 92% are "file<n>". Because n
    // is unique across the whole tree, no two files collide, even in one folder where
    // CREATE_ALWAYS would otherwise overwrite.
    switch (random.Next() % 50) {
        case 0: return L"\x0444\x0430\x0439\x043b " + number + extension;   // Cyrillic
        case 1: return L"\x03b1\x03c1\x03c7\x03b5\x03af\x03bf" + number + extension;  // Greek
        case 2: return L"\x6587\x4ef6" + number + extension;                  // Chinese
        case 3: return L"report " + number + L" (copy)" + extension;
        default: return L"file" + number + extension;
    }
}

// Sizes from a few bytes to 8 MiB, most of them small, as in a user's folders.
std::uint32_t FileSize(bench::XorShift& random) {
    // Shares of the kind draw: 30% get 1 to 511 bytes, 40% get 512 B up to 16 KiB, 20% up to 256
    // KiB, 9.5% up to 2 MiB and 0.5% from 2 MiB to 8 MiB.
    const std::uint32_t kind = random.Next() % 1000;
    // Returns low to high - 1, because of the modulo. That is why the last range ends at 8 MiB +
    // 1: it makes exactly 8 MiB reachable. Each range must have high > low.
    auto between = [&](std::uint32_t low, std::uint32_t high) { return low + random.Next() % (high - low); };
    if (kind < 300) return between(1, 512);
    if (kind < 700) return between(512, 16 * 1024);
    if (kind < 900) return between(16 * 1024, 256 * 1024);
    if (kind < 995) return between(256 * 1024, 2 * 1024 * 1024);
    return between(2 * 1024 * 1024, 8 * 1024 * 1024 + 1);
}

// The folders, parents before children: six on the first level, eight in each of them, the rest
// spread over those on the third level (scaled with the number of files).
std::vector<std::wstring> FolderPaths(const std::wstring& root, const TreeShape& shape) {
    // The cube root spreads growth over the three levels. For 458 folders the scale is 1: 6
    // folders, 8 in each, and 458 - 6 - 48 = 404 on the third level. For 4,580 folders the scale
    // is about 2.154: 13 first, 17 second, and 4,580 - 13 - 221 = 4,346 third.
    const double scale = std::cbrt(shape.folders / 458.0);
    const int first = std::max(1, int(std::lround(6 * scale)));
    const int second = std::max(1, int(std::lround(8 * scale)));
    // Clamped to 0 when the first two levels already use up the count. A very small tree can then
    // hold more folders than shape.folders asks for.
    const int third = std::max(0, shape.folders - first - first * second);
    // The root comes first, so files are placed in the root as well, and the list has one entry
    // more than the folders below it.
    std::vector<std::wstring> paths{root};
    int made = 0;
    for (int a = 0; a < first; ++a) {
        const std::wstring top = root + L"\\" + (a == 2 ? L"\x0414\x043e\x043a\x0443\x043c\x0435\x043d\x0442\x044b" : L"Folder ") +
                                 std::to_wstring(a);
        paths.push_back(top);
        for (int b = 0; b < second; ++b) {
            const std::wstring mid = top + L"\\sub" + std::to_wstring(b);
            paths.push_back(mid);
            // Spreads the third level evenly over the second-level folders: each gets third /
            // count, and the first third % count get one more. For 404 over 48 folders: 20 get 9
            // and 28 get 8 (180 + 224 = 404).
            const int index = a * second + b, count = first * second;
            const int here = third / count + (index < third % count ? 1 : 0);
            // made runs across all third-level folders. Each one with made % 17 == 5 gets a name
            // outside the code page; the rest are "data <c>".
            for (int c = 0; c < here; ++c, ++made)
                paths.push_back(mid + (made % 17 == 5 ? L"\\\x03a6\x03ac\x03ba\x03b5\x03bb\x03bf\x03c2 " : L"\\data ") +
                                std::to_wstring(c));
        }
    }
    // Parents come before children, so the creation loop in MakeTree never meets a folder whose
    // parent is missing.
    return paths;
}

// Builds the tree once. Later runs with the same file count find the marker and return at once.
void MakeTree(const std::wstring& root, const TreeShape& shape) {
    // The marker is written last, so a tree whose build was interrupted has no marker and is built
    // again in full. CREATE_ALWAYS then overwrites the files that were already made.
    const std::wstring done = root + L"\\.complete";  // a dot-named file: counted and scanned as well
    if (::GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    std::printf("making the tree of %d files in %d folders (once)...\n", shape.files, shape.folders);
    std::fflush(stdout);
    const std::vector<std::wstring> folders = FolderPaths(root, shape);
    for (const std::wstring& folder : folders) ::CreateDirectoryW(folder.c_str(), nullptr);
    bench::XorShift random;
    std::vector<char> bytes(32 * 1024);
    // Runs to files - 1 because the marker is the last file. Each file's folder is drawn uniformly
    // over every folder, the root included.
    for (int n = 0; n < shape.files - 1; ++n) {
        const std::wstring& folder = folders[random.Next() % folders.size()];
        const std::wstring path = folder + L"\\" + FileName(n, random);
        const std::uint32_t size = FileSize(random);
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // A file that can't be created is skipped without a retry. The tree then holds fewer
        // files, which shows in the floor's count.
        if (file == INVALID_HANDLE_VALUE) continue;
        // The part any reader looks at is written; beyond it the file is only made long (sparse
        // where the file system allows it).
        const DWORD written = std::min<DWORD>(size, DWORD(bytes.size()));
        // Only the first `written` bytes are refilled. Bytes beyond them are left from an earlier
        // file but are never written.
        for (DWORD i = 0; i < written; ++i) bytes[i] = char(random.Next());
        DWORD got = 0;
        ::WriteFile(file, bytes.data(), written, &got, nullptr);
        if (size > written) {
            LARGE_INTEGER end;
            end.QuadPart = size;
            ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
            ::SetEndOfFile(file);
        }
        ::CloseHandle(file);
    }
    ::CloseHandle(::CreateFileW(done.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

// ---------------------------------------------------------------------------------------------
// The floors.

using bench::Floor;

// ---------------------------------------------------------------------------------------------
// Watching the run from inside this process: the program's own calls of Sleep, KillTimer and
// FindFirstFileW go through this executable's import table, where they are timed on their way.

// Replaces an imported function of this executable; returns the original (nullptr: not imported).
void* PatchImport(const char* dll, const char* function, void* replacement) {
    // Walks this executable's own import descriptors only, so a call made from inside a DLL is
    // never seen. The DLL name is compared without case and the function name with case. Imports
    // by ordinal are skipped.
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        if (_stricmp(reinterpret_cast<char*>(base + d->Name), dll) != 0) continue;
        // The name thunks and the address slots run in step: the i-th name belongs to the i-th
        // slot, which holds the address actually called.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(byName->Name), function) != 0) continue;
            DWORD old = 0;
            ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
            void* original = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            return original;
        }
    }
    // nullptr when the function isn't imported by name here. main then keeps the direct function
    // pointers, and that call is never timed.
    return nullptr;
}

// The marks a run leaves, in the order a run normally produces them; RunOnce turns them into
// phases and pauses.
enum class Event { Click, SleepStart, SleepEnd, Status, CountStart, BusyTimerOff, FinishShown };

struct Mark {
    double at;
    Event event;
    // For Sleep marks this holds the milliseconds as text, and for Status marks the label's new
    // text.
    std::string text;  // the status text; the pause's length
    Cpu cpu;           // at the marks that start or end a phase
};

// State shared between the patched calls, the subclassed windows and the hook on one side and
// RunOnce on the other. RunOnce resets the counters before each click.
struct Watch {
    DWORD guiThread = 0;
    bool recording = false;
    // Set by WatchStatus when it sees "Preparing To Scan". It is cleared by the first qualifying
    // KillTimer, so the count's end is marked once per run.
    bool preparing = false;   // between "Preparing To Scan" and the end of the count
    bool countStarted = false;
    std::vector<Mark> marks;
    long ticks = 0;           // busy ticks
    double tickSeconds = 0;   // time inside them
    long barPaints = 0;
    double barPaintSeconds = 0;
    frmMain* main = nullptr;
} g_watch;

// Does nothing outside a run, so set-up work before the click leaves no marks. Sleep marks carry
// an empty Cpu, because pauses are measured by wall clock only.
void Record(Event event, std::string text = {}) {
    if (!g_watch.recording) return;
    const bool timed = event != Event::SleepStart && event != Event::SleepEnd;
    g_watch.marks.push_back({Seconds(), event, std::move(text), timed ? Cpu::Now() : Cpu{}});
}

using SleepFn = VOID(WINAPI*)(DWORD);
using KillTimerFn = BOOL(WINAPI*)(HWND, UINT_PTR);
using FindFirstFn = HANDLE(WINAPI*)(LPCWSTR, LPWIN32_FIND_DATAW);
// These start as the direct functions and are replaced by the original slot values after patching.
// This file's own waits go through them, so the bench's sleeps are never taken for the program's
// pauses.
SleepFn g_sleep = ::Sleep;
KillTimerFn g_killTimer = ::KillTimer;
FindFirstFn g_findFirst = ::FindFirstFileW;

// Only the window thread's sleeps are marked. RunOnce pairs each SleepEnd with the latest
// SleepStart to form a pause.
VOID WINAPI WatchedSleep(DWORD milliseconds) {
    const bool gui = ::GetCurrentThreadId() == g_watch.guiThread;
    if (gui) Record(Event::SleepStart, std::to_string(milliseconds));
    g_sleep(milliseconds);
    if (gui) Record(Event::SleepEnd, std::to_string(milliseconds));
}

// The scan timer is checked before the real KillTimer runs. The first such call on the window
// thread after "Preparing To Scan", while the timer is still enabled, marks the end of the count.
BOOL WINAPI WatchedKillTimer(HWND window, UINT_PTR id) {
    if (g_watch.preparing && g_watch.main->tmrScan.Enabled() && ::GetCurrentThreadId() == g_watch.guiThread) {
        Record(Event::BusyTimerOff);
        g_watch.preparing = false;
    }
    return g_killTimer(window, id);
}

// The first FindFirstFileW on the window thread after "Preparing To Scan" marks the start of the
// count; countStarted keeps it to one mark.
HANDLE WINAPI WatchedFindFirst(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    if (g_watch.preparing && !g_watch.countStarted && ::GetCurrentThreadId() == g_watch.guiThread) {
        g_watch.countStarted = true;
        Record(Event::CountStart);
    }
    return g_findFirst(pattern, data);
}

WNDPROC g_statusProc = nullptr, g_barProc = nullptr;
// The label is subclassed with the ANSI procedure, so lParam of WM_SETTEXT is read as a narrow
// string. Every message, WM_SETTEXT included, is still passed on to the original procedure.
LRESULT CALLBACK WatchStatus(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SETTEXT && lp) {
        const std::string text = reinterpret_cast<const char*>(lp);
        Record(Event::Status, text);
        // Arms the count marks for this run: the next FindFirstFileW starts the count and the next
        // KillTimer ends it.
        if (text == "Preparing To Scan") {
            g_watch.preparing = true;
            g_watch.countStarted = false;
        }
    }
    return ::CallWindowProcA(g_statusProc, w, msg, wp, lp);
}
// Only WM_PAINT is timed. All other messages go straight to the bar's own procedure.
LRESULT CALLBACK WatchBar(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_PAINT) return ::CallWindowProcA(g_barProc, w, msg, wp, lp);
    const double start = Seconds();
    const LRESULT result = ::CallWindowProcA(g_barProc, w, msg, wp, lp);
    ++g_watch.barPaints;
    g_watch.barPaintSeconds += Seconds() - start;
    return result;
}

// The finish window: noted when it comes up, and closed with its Close button, as a user does.
HHOOK g_cbt = nullptr;
// The hook is on this thread only. HCBT_ACTIVATE comes before a window is activated, and the
// finish window is recognized by its title. Its Close button (control 120) gets a posted click,
// not a sent one, so the click runs after activation has finished.
LRESULT CALLBACK WatchWindows(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wp);
        char title[64] = "";
        ::GetWindowTextA(window, title, sizeof title);
        if (std::strcmp(title, "Scan Finished") == 0) {
            Record(Event::FinishShown);
            ::PostMessageA(::GetDlgItem(window, 120), BM_CLICK, 0, 0);
        }
    }
    return ::CallNextHookEx(g_cbt, code, wp, lp);
}

// ---------------------------------------------------------------------------------------------
// The probe: another thread that keeps asking the main window (WM_NULL, answered as soon as the
// window thread lets messages run) and samples the private memory.

double PrivateMiB() {
    // Counts the same figure as the store bench: the larger of PrivateUsage and PagefileUsage, in
    // MiB.
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    // Wine reports it as the page-file usage; PrivateUsage stays 0 there.
    return double(std::max(counters.PrivateUsage, counters.PagefileUsage)) / (1024.0 * 1024.0);
}

struct ProbeAnswer {
    double sent, answered;
};
struct MemorySample {
    double at, mib;
};

// Only the probe thread appends to answers and memory. They are read after Finish has joined the
// thread, and stop is the one flag both threads touch. 200,000 answers at one every 4 ms or more
// cover about 13 minutes before the vector has to grow.
struct Probe {
    HWND window = nullptr;
    std::atomic<bool> stop{false};
    std::vector<ProbeAnswer> answers;
    std::vector<MemorySample> memory;
    HANDLE thread = nullptr;

    // Each turn blocks until the window thread handles WM_NULL, or until 60 s pass. The memory is
    // sampled at most once per 0.1 s, and the thread sleeps 4 ms between sends.
    static DWORD WINAPI Run(void* self) {
        auto& probe = *static_cast<Probe*>(self);
        double nextSample = 0;
        while (!probe.stop) {
            const double sent = Seconds();
            DWORD_PTR result = 0;
            ::SendMessageTimeoutA(probe.window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
            const double answered = Seconds();
            probe.answers.push_back({sent, answered});
            if (answered >= nextSample) {
                probe.memory.push_back({answered, PrivateMiB()});
                nextSample = answered + 0.1;
            }
            g_sleep(4);
        }
        return 0;
    }
    void Start(HWND w) {
        window = w;
        answers.reserve(200000);
        memory.reserve(20000);
        thread = ::CreateThread(nullptr, 0, &Probe::Run, this, 0, nullptr);
    }
    // The loop only sees stop once its current send has returned, so this can wait for one answer
    // plus 4 ms.
    void Finish() {
        stop = true;
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
    }
};

// ---------------------------------------------------------------------------------------------
// One run.

struct Interval {
    double from = 0, to = 0;
    double seconds() const { return to - from; }
};

// complete is false when a mark is missing. Only the counts and the tick and paint figures are set
// then, and the phases stay at zero.
struct RunFigures {
    bool complete = false;
    std::int32_t files = 0, total = 0;
    double whole = 0;     // click to the finish window
    double pauses = 0;    // the fixed pauses as they lasted
    std::vector<Interval> pauseList;
    Interval start, prepare, count, walk, end;  // the phases between the pauses
    // For example, "Preparing To Scan" at 10.0 s and "Scanning File" at 12.2 s with a third pause
    // of 0.5 s gives 1.7 s.
    double countByLabel = 0;  // "Preparing To Scan" to "Scanning File", less the pause between
    double cpuWhole = 0, cpuCount = 0;  // CPU time of this process and the wineserver
    long ticks = 0;
    double tickSeconds = 0;
    long barPaints = 0;
    double barPaintSeconds = 0;
};

// Same order as Phase(), indexes 0 to 4.
const char* const kPhaseNames[] = {"start", "prepare+header", "count", "walk+summary", "end"};

// The click is posted, so the scan handler runs inside the modal loop below, where the watch
// records its marks.
RunFigures RunOnce(frmMain& main, ScanValues& state) {
    g_watch.marks.clear();
    g_watch.ticks = 0;
    g_watch.tickSeconds = 0;
    g_watch.barPaints = 0;
    g_watch.barPaintSeconds = 0;
    g_watch.preparing = g_watch.countStarted = false;
    g_watch.recording = true;
    bool sawPreparing = false;
    Record(Event::Click);
    ::PostMessageA(main.cmdScan.hwnd(), BM_CLICK, 0, 0);
    ui::RunModalLoop([&] {
        for (const Mark& m : g_watch.marks)
            if (m.event == Event::Status && m.text == "Preparing To Scan") sawPreparing = true;
        // The loop ends once "Preparing To Scan" has been seen and Browse is enabled again.
        // Because that text must be seen first, a Browse button that is still enabled before the
        // run starts doesn't end the loop.
        return !(sawPreparing && main.cmdBrowse.Enabled());
    });
    g_watch.recording = false;

    RunFigures f;
    f.files = state.FilesScanned;
    f.total = state.TotalFiles;
    f.ticks = g_watch.ticks;
    f.tickSeconds = g_watch.tickSeconds;
    f.barPaints = g_watch.barPaints;
    f.barPaintSeconds = g_watch.barPaintSeconds;
    double click = 0, finish = 0, countStart = 0, busyOff = 0, preparing = 0, scanning = 0, finished = 0;
    Cpu cpuClick, cpuFinish, cpuCountStart, cpuBusyOff;
    double sleepStart = 0;
    // Walks the marks in order: a SleepEnd closes the latest SleepStart, and only the first
    // FinishShown counts.
    for (const Mark& m : g_watch.marks) {
        switch (m.event) {
            case Event::Click: click = m.at, cpuClick = m.cpu; break;
            case Event::SleepStart: sleepStart = m.at; break;
            case Event::SleepEnd: f.pauseList.push_back({sleepStart, m.at}); break;
            case Event::CountStart: countStart = m.at, cpuCountStart = m.cpu; break;
            case Event::BusyTimerOff: busyOff = m.at, cpuBusyOff = m.cpu; break;
            case Event::FinishShown:
                if (!finish) finish = m.at, cpuFinish = m.cpu;
                break;
            case Event::Status:
                if (m.text == "Preparing To Scan") preparing = m.at;
                if (m.text == "Scanning File") scanning = m.at;
                if (m.text == "Scan Progress Finished") finished = m.at;
                break;
        }
    }
    // A run is followed only with exactly four pauses and every mark present. A time of 0 is taken
    // to mean the mark never came.
    f.complete = f.pauseList.size() == 4 && click && finish && countStart && busyOff && preparing && scanning && finished;
    if (!f.complete) return f;
    const std::vector<Interval>& p = f.pauseList;
    f.whole = finish - click;
    for (const Interval& i : p) f.pauses += i.seconds();
    // The phases lie between the pauses. The start runs from the click to pause 1; prepare runs
    // from the end of pause 2 to the start of the count; the count runs to the busy timer going
    // off; the walk lies between pauses 3 and 4; the end runs from pause 4 to the finish window.
    // The stretch between pauses 1 and 2 belongs to no phase.
    f.start = {click, p[0].from};
    f.prepare = {p[1].to, countStart};
    f.count = {countStart, busyOff};
    f.walk = {p[2].to, p[3].from};
    f.end = {p[3].to, finish};
    // The third pause lies between the two labels, so it is taken off here.
    f.countByLabel = scanning - preparing - p[2].seconds();
    f.cpuWhole = cpuFinish.Since(cpuClick);
    f.cpuCount = cpuBusyOff.Since(cpuCountStart);
    (void)finished;
    return f;
}

// i must be 0 to 4; there is no range check.
const Interval& Phase(const RunFigures& f, int i) {
    const Interval* phases[] = {&f.start, &f.prepare, &f.count, &f.walk, &f.end};
    return *phases[i];
}

// Time of [from, to] that falls into a pause of the run.
double PausedWithin(const RunFigures& f, double from, double to) {
    double paused = 0;
    for (const Interval& p : f.pauseList) paused += std::max(0.0, std::min(to, p.to) - std::max(from, p.from));
    return paused;
}

// ---------------------------------------------------------------------------------------------
// The walk without a window: what the walker and its file system cost on their own.

class NoWindow final : public WalkView {
public:
    // A view that answers as if every file were selected with sound and repair off. It keeps only
    // the last caption and progress value, and it never lets messages run, so the walker never
    // yields to a window.
    explicit NoWindow(const std::wstring& target) : target_(target) {}
    std::wstring TargetText() override { return target_; }
    bool AllFilesSelected() override { return true; }
    std::string ExtensionEntryText() override { return "*.EXE - Application"; }
    bool WarningSoundTicked() override { return false; }
    bool RepairDataTicked() override { return false; }
    void ShowCurrentFile(const std::wstring& caption) override { caption_ = caption; }
    void SetProgressValue(int value) override { value_ = value; }
    void AddResultRow(const std::string&, const std::wstring&) override {}
    void Beep(std::uint32_t, std::uint32_t) override {}
    void LetMessagesRun() override {}
    void EndProcessByFile(const std::wstring&) override {}
    void RepairDocument(std::wstring&, const std::string&) override {}

private:
    std::wstring target_;
    std::wstring caption_;
    int value_ = 0;
};

// Each round times, in turn: the floor, enumeration alone, the walker with no window, and the main
// window's count and walk. It prints a CPU line, then a wall-time line whose per-file figures all
// divide by the floor's file count.
void WalkBreakdown(frmMain& main, const std::wstring& root, const std::string& target, int rounds) {
    std::printf("\nwhere the walk's time goes (seconds; count and walk, each round alternating):\n");
    std::printf("%-5s %8s %10s %12s %12s %12s\n", "round", "floor", "enumerate", "no window", "main window", "walk only");
    for (int round = 0; round < rounds; ++round) {
        Cpu cpu = Cpu::Now();
        double start = Seconds();
        // true and false pick the two floor modes, timed under the "floor" and "enumerate"
        // columns.
        const int files = Floor(root, true);
        const double floorSeconds = Seconds() - start;
        const double floorCpu = Cpu::Now().Since(cpu);
        cpu = Cpu::Now();
        start = Seconds();
        (void)Floor(root, false);
        const double enumerateSeconds = Seconds() - start;
        const double enumerateCpu = Cpu::Now().Since(cpu);
        cpu = Cpu::Now();
        ScanValues bare;
        Win32WalkFileSystem fs;
        // The target is the ANSI root and is widened by the walker's own file system, as the real
        // walk would be.
        NoWindow none(fs.Widen(target));
        FileWalker walker(fs, none, ProgramVirusDatabase(), bare);
        start = Seconds();
        walker.CountFiles();
        walker.ScanFolder(fs.Widen(target));
        const double bareSeconds = Seconds() - start;
        const double bareCpu = Cpu::Now().Since(cpu);
        ScanValues windowed;
        cpu = Cpu::Now();
        start = Seconds();
        main.CountFiles(windowed);
        const double counted = Seconds();
        const Cpu countedCpu = Cpu::Now();
        main.ScanFolder(windowed, target);
        // walkOnly starts at the end of CountFiles, so it leaves out the count.
        const double windowSeconds = Seconds() - start, walkOnly = Seconds() - counted;
        const double windowCpu = Cpu::Now().Since(cpu), walkOnlyCpu = Cpu::Now().Since(countedCpu);
        std::printf("%-5s %8.3f %10.3f %12.3f %12.3f %12.3f   (CPU)\n", "", floorCpu, enumerateCpu, bareCpu, windowCpu,
                    walkOnlyCpu);
        std::printf("%-5d %8.3f %10.3f %12.3f %12.3f %12.3f   (%d/%d/%d files; per file: floor %.1f us, no window %.1f us, main window %.1f us)\n",
                    round, floorSeconds, enumerateSeconds, bareSeconds, windowSeconds, walkOnly, files, bare.FilesScanned,
                    windowed.FilesScanned, 1e6 * floorSeconds / files, 1e6 * bareSeconds / files, 1e6 * windowSeconds / files);
    }
}

// Enumeration alone with FindFirstFileExW: the basic information (no short names) and large
// fetches, against FindFirstFileW (the floor's).
int EnumerateEx(const std::wstring& folder, FINDEX_INFO_LEVELS level, DWORD flags) {
    // Every name starting with '.' is skipped as a folder (this covers "." and ".."), but such
    // names are still counted as files. Subfolders are entered only after FindClose, so at most
    // one find handle is open at a time.
    int files = 0;
    std::vector<std::wstring> subfolders;
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileExW((folder + L"\\*").c_str(), level, &entry, FindExSearchNameMatch, nullptr, flags);
    // A folder that can't be opened counts as 0 files.
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (entry.cFileName[0] != L'.') subfolders.push_back(entry.cFileName);
            continue;
        }
        ++files;
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    for (const std::wstring& sub : subfolders) files += EnumerateEx(folder + L"\\" + sub, level, flags);
    return files;
}

// Each round runs all three kinds in turn, so a warm or cold cache falls on each alike; the best
// of 5 is kept.
void EnumerationKinds(const std::wstring& root) {
    std::printf("\nenumeration only, best of 5 (seconds):\n");
    double plain = 1e9, basic = 1e9, large = 1e9;
    for (int r = 0; r < 5; ++r) {
        double start = Seconds();
        (void)Floor(root, false);
        plain = std::min(plain, Seconds() - start);
        start = Seconds();
        (void)EnumerateEx(root, FindExInfoBasic, 0);
        basic = std::min(basic, Seconds() - start);
        start = Seconds();
        (void)EnumerateEx(root, FindExInfoBasic, 2 /* FIND_FIRST_EX_LARGE_FETCH */);
        large = std::min(large, Seconds() - start);
    }
    std::printf("  FindFirstFileW %.3f; FindFirstFileExW basic %.3f; basic + large fetch %.3f\n", plain, basic, large);
}

// ---------------------------------------------------------------------------------------------
// Step costs.

// A bare child window for the cost of a paint as such: nothing drawn (0), or a canvas of its size
// copied in (1), or a canvas made and drawn (2).
int g_bareMode = 0;
LRESULT CALLBACK BarePaint(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // Returning 1 says the background is erased, so no erase is done and only the paint itself is
    // measured.
    if (msg == WM_ERASEBKGND) return 1;
    if (msg != WM_PAINT) return ::DefWindowProcA(w, msg, wp, lp);
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(w, &ps);
    RECT r;
    ::GetClientRect(w, &r);
    // In mode 1 the bitmap is copied without being drawn, so only the cost of the copy is seen.
    // Mode 2 fills it white first.
    if (g_bareMode >= 1) {
        HDC memory = ::CreateCompatibleDC(dc);
        HBITMAP canvas = ::CreateCompatibleBitmap(dc, r.right, r.bottom);
        HGDIOBJ old = ::SelectObject(memory, canvas);
        if (g_bareMode == 2) ::PatBlt(memory, 0, 0, r.right, r.bottom, WHITENESS);
        ::BitBlt(dc, 0, 0, r.right, r.bottom, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, old);
        ::DeleteObject(canvas);
        ::DeleteDC(memory);
    }
    ::EndPaint(w, &ps);
    return 0;
}

// Each figure averages 300 calls, the loop's own cost included.
void StepCosts(frmMain& main) {
    constexpr int kRepeat = 300;
    auto per = [&](const char* what, auto&& step) {
        const double start = Seconds();
        for (int r = 0; r < kRepeat; ++r) step();
        std::printf("  %-52s %8.1f us\n", what, (Seconds() - start) * 1e6 / kRepeat);
    };
    std::printf("cost of single steps on the window thread:\n");
    per("let messages run (empty queue)", [] { ui::DoEvents(); });
    per("PeekMessage, empty queue", [] {
        MSG msg;
        (void)::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    });
    per("PeekMessage with PM_NOYIELD, empty queue", [] {
        MSG msg;
        (void)::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD);
    });
    ui::XPProgressBar& bar = main.prgScan;
    // Style 2 is measured first, then style 1, as the labels name them. The value cycles 0 to 100,
    // so each call changes it and causes a repaint.
    for (int style : {2, 1}) {
        bar.SetScrolling(style);
        bar.SetShowText(true);
        int value = 0;
        per(style == 2 ? "bar value + repaint, counting style (busy tick)" : "bar value + repaint, walking style",
            [&] { bar.SetValue(value = (value + 1) % 101); });
        std::string caption = std::string("bar paint alone, ") + (style == 2 ? "counting" : "walking") + " style, full";
        // A full bar, so the paints draw its whole length.
        bar.SetValue(100);
        per(caption.c_str(), [&] {
            ::InvalidateRect(bar.hwnd(), nullptr, FALSE);
            ::UpdateWindow(bar.hwnd());
        });
    }
    {
        // One memory canvas of the bar's size serves all the drawing and copying steps below. The
        // old bitmap is selected back before the canvas is deleted, and the DCs are released last.
        HDC screen = ::GetDC(bar.hwnd());
        HDC memory = ::CreateCompatibleDC(screen);
        RECT r;
        ::GetClientRect(bar.hwnd(), &r);
        HBITMAP canvas = ::CreateCompatibleBitmap(screen, r.right, r.bottom);
        HGDIOBJ old = ::SelectObject(memory, canvas);
        bar.SetScrolling(2);
        per("bar drawing alone into memory, counting style, full", [&] { bar.PaintTo(memory); });
        bar.SetScrolling(1);
        per("bar drawing alone into memory, walking style, full", [&] { bar.PaintTo(memory); });
        per("BitBlt of the bar's size to its window", [&] { ::BitBlt(screen, 0, 0, r.right, r.bottom, memory, 0, 0, SRCCOPY); });
        per("InvalidateRect + UpdateWindow of an empty child", [&] {
            ::InvalidateRect(main.lblAnim.hwnd(), nullptr, FALSE);
            ::UpdateWindow(main.lblAnim.hwnd());
        });
        ::SelectObject(memory, old);
        ::DeleteObject(canvas);
        ::DeleteDC(memory);
        ::ReleaseDC(bar.hwnd(), screen);
    }
    per("WM_SETREDRAW off and on", [&] {
        ::SendMessageA(bar.hwnd(), WM_SETREDRAW, FALSE, 0);
        ::SendMessageA(bar.hwnd(), WM_SETREDRAW, TRUE, 0);
    });
    per("current-file label repaint", [&] {
        ::InvalidateRect(main.lblScan.hwnd(), nullptr, TRUE);
        ::UpdateWindow(main.lblScan.hwnd());
    });
    per("status label SetText", [&] { main.lblStatus.SetText("Preparing To Scan"); });
    {
        // A window class of this file, whose procedure is BarePaint.
        WNDCLASSA cls{};
        cls.lpfnWndProc = &BarePaint;
        cls.hInstance = ::GetModuleHandleA(nullptr);
        cls.lpszClassName = "OvaBenchBare";
        ::RegisterClassA(&cls);
        RECT r;
        ::GetWindowRect(bar.hwnd(), &r);
        // Same size as the bar, placed at 10,10 on the main window, so the paint figures compare
        // with the bar's own.
        HWND bare = ::CreateWindowExA(0, "OvaBenchBare", "", WS_CHILD | WS_VISIBLE, 10, 10, r.right - r.left,
                                      r.bottom - r.top, main.hwnd(), nullptr, cls.hInstance, nullptr);
        for (int mode : {0, 1, 2}) {
            g_bareMode = mode;
            const char* what[] = {"bare child of the bar's size: empty paint", "bare child: paint copying a canvas",
                                  "bare child: paint filling and copying a canvas"};
            per(what[mode], [&] {
                ::InvalidateRect(bare, nullptr, FALSE);
                ::UpdateWindow(bare);
            });
        }
        ::DestroyWindow(bare);
    }
    per("IsWindowVisible (one call into the window system)", [&] { (void)::IsWindowVisible(bar.hwnd()); });
    per("GetTickCount", [] { (void)::GetTickCount(); });
    per("GetQueueStatus", [] { (void)::GetQueueStatus(QS_ALLINPUT); });
}

// Net is the run less its pauses. The ratio is net files per second over floor files per second:
// 20,000 files in a net 10 s is 2,000/s, against a floor of 20,000 in 8 s at 2,500/s, giving 0.8.
// The CPU ratio is formed the same way from CPU seconds.
void PrintRunLine(int round, double floorSeconds, int floorFiles, const RunFigures& f, double floorCpu = 0) {
    const double net = f.whole - f.pauses;
    const double ratio = floorSeconds > 0 ? (f.files / net) / (floorFiles / floorSeconds) : 0;
    const double cpuRatio = f.cpuWhole > 0 ? (double(f.files) / f.cpuWhole) / (floorFiles / floorCpu) : 0;
    std::printf("%-5d %7.2f %8.2f %7.2f %6.3f %5.2f/%5.2f=%5.3f", round, floorSeconds, f.whole, net, ratio, floorCpu, f.cpuWhole, cpuRatio);
    // The five phase lengths in kPhaseNames order, then count*, the count's CPU time and the
    // pauses in ms.
    for (int i = 0; i < 5; ++i) std::printf(" %7.3f", Phase(f, i).seconds());
    std::printf(" %7.3f %5.3f  %5.0f  (%d of %d files; %.0f vs %.0f files/s; pauses %.3f s; busy ticks %ld, %.3f s in them; bar paints %ld, %.3f s)\n",
                f.countByLabel, f.cpuCount, 1000 * f.pauses, f.files, f.total, f.files / net, floorFiles / floorSeconds, f.pauses,
                f.ticks, f.tickSeconds, f.barPaints, f.barPaintSeconds);
}


// ---------------------------------------------------------------------------------------------
// The real program, driven from outside as a user's tools would: Scan clicked, the status label
// read with WM_GETTEXT every few milliseconds (which also times the window's answers), the finish
// window closed when it comes. The pauses can't be seen from here: their measured length is taken off.

struct Found {
    DWORD pid;
    const char* className;
    const char* title;
    HWND window;
};

// Returns TRUE to go on and FALSE to stop at the first match. A window must belong to the process
// and be visible; class and title are compared only when given.
BOOL CALLBACK FindTopLevel(HWND w, LPARAM lp) {
    auto& f = *reinterpret_cast<Found*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    if (pid != f.pid || !::IsWindowVisible(w)) return TRUE;
    char text[128] = "";
    if (f.className) {
        ::GetClassNameA(w, text, sizeof text);
        if (std::strcmp(text, f.className) != 0) return TRUE;
    }
    if (f.title) {
        ::InternalGetWindowText(w, reinterpret_cast<LPWSTR>(text), sizeof text / 2);
        std::string narrow;
        for (const wchar_t* c = reinterpret_cast<const wchar_t*>(text); *c; ++c) narrow += char(*c);
        if (narrow != f.title) return TRUE;
    }
    f.window = w;
    return FALSE;
}

HWND TopLevel(DWORD pid, const char* className, const char* title) {
    Found f{pid, className, title, nullptr};
    ::EnumWindows(&FindTopLevel, reinterpret_cast<LPARAM>(&f));
    // nullptr when no window matched.
    return f.window;
}

struct ChildSearch {
    int id;
    HWND found;
};
// EnumChildWindows reaches children at every depth; the first with the control id is kept.
BOOL CALLBACK FindChild(HWND w, LPARAM lp) {
    auto& c = *reinterpret_cast<ChildSearch*>(lp);
    if (::GetDlgCtrlID(w) != c.id) return TRUE;
    c.found = w;
    return FALSE;
}
HWND Child(HWND parent, int id) {
    ChildSearch c{id, nullptr};
    ::EnumChildWindows(parent, &FindChild, reinterpret_cast<LPARAM>(&c));
    return c.found;
}

// With a 60 s timeout, a window that doesn't answer can't hang the bench. On a timeout the result
// stays 0.
LRESULT SendTimed(HWND w, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(w, msg, wp, lp, SMTO_NORMAL, 60000, &result);
    return LRESULT(result);
}

// Polls every 20 ms through the unwatched sleep. One last check after the deadline counts a
// condition met during the final sleep.
bool WaitFor(const std::function<bool()>& done, double seconds) {
    const double end = Seconds() + seconds;
    while (Seconds() < end) {
        if (done()) return true;
        g_sleep(20);
    }
    return done();
}

// Copies the program and its database into a folder of their own and starts the program there.
// Once the loading window has gone, it unticks the memory scan and the sound, types the root and
// waits for Scan to be enabled. It then runs rounds + 1 rounds, the first one only warming the
// program.
void OutsideRounds(const std::wstring& root, const std::string& ansiRoot, int rounds, double pauses) {
    char temp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, temp);
    const std::string dir = std::string(temp) + "ova-scan-bench-program\\";
    ::CreateDirectoryA(dir.c_str(), nullptr);
    for (const char* name : {"ovanantimal.exe", "HVX.EVD"})
        ::CopyFileA((bench::ExeFolder() + name).c_str(), (dir + name).c_str(), FALSE);
    std::string command = "\"" + dir + "ovanantimal.exe\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi)) {
        std::printf("the program could not be started\n");
        return;
    }
    HWND main = nullptr;
    // The main window must come before the loading window is waited out. Otherwise the loading
    // window would not yet exist when checked, and that wait would end at once.
    WaitFor([&] { return (main = TopLevel(pi.dwProcessId, "OvaMainWindow", nullptr)) != nullptr; }, 60);
    WaitFor([&] { return TopLevel(pi.dwProcessId, "OvaLoading", nullptr) == nullptr; }, 30);
    if (!main) {
        std::printf("the program's main window never came\n");
        ::TerminateProcess(pi.hProcess, 1);
        return;
    }
    const HWND location = Child(main, frmMain::IdLocation), scan = Child(main, frmMain::IdScan),
               browse = Child(main, frmMain::IdBrowse), status = Child(main, frmMain::IdLblStatus);
    for (int id : {frmMain::IdScanMem, frmMain::IdSound}) SendTimed(Child(main, id), BM_SETCHECK, BST_UNCHECKED);
    SendTimed(location, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ansiRoot.c_str()));
    WaitFor([&] { return ::IsWindowEnabled(scan) != FALSE; }, 10);

    // OVA_BENCH_POLL_MS: the pause between two reads of the label (default 4 ms).
    const DWORD poll = DWORD(EnvInt("OVA_BENCH_POLL_MS", 4));
    std::printf("\nthe program from outside (status label read every ~%lu ms), seconds:\n", static_cast<unsigned long>(poll));
    std::printf("%-5s %7s %8s %7s %6s %7s %7s   longest answer ms: %5s %5s %5s   memory MiB\n", "round", "floor", "run", "net",
                "ratio", "count*", "walk", "start", "count", "walk");
    // rounds + 1 turns, because round 0 is dropped below.
    for (int round = 0; round <= rounds; ++round) {
        double start = Seconds();
        const int floorFiles = Floor(root, true);
        const double floorSeconds = Seconds() - start;

        struct Answer {
            double sent, answered;
            std::string text;
        };
        std::vector<Answer> answers;
        answers.reserve(100000);
        double lowMemory = 1e9, highMemory = 0, nextMemory = 0;
        const double click = Seconds();
        ::PostMessageA(scan, BM_CLICK, 0, 0);
        double finish = 0;
        bool finished = false;
        // Up to an hour per run. Each WM_GETTEXT both reads the label and times the window's
        // answer.
        while (Seconds() - click < 3600) {
            char text[128] = "";
            const double sent = Seconds();
            SendTimed(status, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
            const double answered = Seconds();
            answers.push_back({sent, answered, text});
            if (answered > nextMemory) {
                PROCESS_MEMORY_COUNTERS_EX c{};
                c.cb = sizeof c;
                ::GetProcessMemoryInfo(pi.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&c), sizeof c);
                const double mib = double(std::max(c.PrivateUsage, c.PagefileUsage)) / (1024.0 * 1024.0);
                lowMemory = std::min(lowMemory, mib);
                highMemory = std::max(highMemory, mib);
                nextMemory = answered + 0.1;
            }
            // finished is set only when the label changes into "Scan Progress Finished". In round
            // 1 the label still shows that text from the last run, so the first answer (nothing
            // before it) and later ones with the same text don't count. Any earlier phase text
            // resets it.
            if (std::strcmp(text, "Scanning File") == 0) finished = false;
            if (std::strcmp(text, "Preparing To Scan") == 0) finished = false;
            if (std::strcmp(text, "Scan Progress Finished") == 0 && answers.size() > 1 &&
                answers[answers.size() - 2].text != text)
                finished = true;
            // Once finished, the finish window is looked for on each poll until it appears.
            if (finished) {
                if (HWND box = TopLevel(pi.dwProcessId, nullptr, "Scan Finished")) {
                    finish = Seconds();
                    ::PostMessageA(Child(box, 120), BM_CLICK, 0, 0);
                    break;
                }
            }
            g_sleep(poll);
        }
        // The next round starts only when Browse is enabled again, that is, once the program is
        // idle.
        WaitFor([&] { return ::IsWindowEnabled(browse) != FALSE; }, 60);
        if (!finish) {
            std::printf("round %d: no finish window\n", round);
            continue;
        }
        // Phases by the label: the first answer with each text after the one before (the label
        // still shows the last run's end when Scan is clicked).
        for (Answer& a : answers) {
            if (a.text == "Preparing To Scan") break;
            a.text = "start";
        }
        // Gives 0 for a text that never appeared.
        auto first = [&](const char* text) {
            for (const Answer& a : answers)
                if (a.text == text) return a.answered;
            return 0.0;
        };
        const double preparing = first("Preparing To Scan"), scanning = first("Scanning File"),
                     done = first("Scan Progress Finished");
        // The longest answer per phase, the first answer with a new text left out (it may have
        // waited through the pause before it).
        auto longest = [&](const char* text) {
            double most = 0;
            bool seen = false;
            for (const Answer& a : answers) {
                if (a.text != text) continue;
                if (seen) most = std::max(most, a.answered - a.sent);
                seen = true;
            }
            return 1000 * most;
        };
        // The pauses are the four sleeps that main timed before this, not the program's own.
        const double net = finish - click - pauses;
        if (round == 0) continue;  // the program's first run warms it
        // The ratio reduces to floor seconds over net seconds, since the same file count stands on
        // both sides. count* takes off 0.5 s, the length of the third sleep main times.
        std::printf("%-5d %7.2f %8.2f %7.2f %6.3f %7.3f %7.3f   %24.1f %5.1f %5.1f   %.1f-%.1f\n", round, floorSeconds,
                    finish - click, net, (floorFiles / net) / (floorFiles / floorSeconds), scanning - preparing - 0.5,
                    done - scanning, longest("start"), longest("Preparing To Scan"),
                    longest("Scanning File"), lowMemory, highMemory);
    }
    std::printf("  (count*: \"Preparing To Scan\" to \"Scanning File\" less 0.5 s; the pauses taken off the run: %.3f s)\n", pauses);
    ::TerminateProcess(pi.hProcess, 0);
    ::WaitForSingleObject(pi.hProcess, 10000);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
}

}  // namespace

// Every file below `folder` with its length.
void ListFiles(const std::wstring& folder, std::vector<std::pair<std::wstring, std::uint64_t>>& files) {
    // Recursive over the whole tree. "." and ".." are skipped by name, and sizes are rebuilt from
    // their high and low halves.
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> folders;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) folders.push_back(folder + L"\\" + name);
        else files.emplace_back(folder + L"\\" + name, (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    for (const std::wstring& sub : folders) ListFiles(sub, files);
}

// The whole run with exact database lines, alternately with the usual database of as many
// two-field lines: all exact and none matching; and with 1% of the files candidates (their
// signature and length on an exact line, the CRC not, so that each of them is read whole and
// still nothing is found).
void ExactLineRounds(frmMain& main, ScanValues& state, const std::wstring& root, int rounds, const std::string& twoField,
                     int lines) {
    // Builds three databases with the same number of lines. The exact lines' CRC field comes from
    // SignatureText of a random number.
    std::vector<std::pair<std::wstring, std::uint64_t>> files;
    ListFiles(root, files);
    // Candidates: files whose signature no other file has, one in a hundred files.
    std::vector<std::string> signatures;
    std::map<std::string, int> seen;
    for (const auto& file : files) {
        // The seen counts are used to choose only files whose signature is unique, so each
        // candidate line fits one file.
        signatures.push_back(FileSignature(file.first));
        ++seen[signatures.back()];
    }
    std::string allExact = "title\r\n", candidates = "title\r\n";
    bench::XorShift random(0xE8AC7);
    for (int i = 0; i < lines; ++i)
        allExact += "W32.BENCH." + std::to_string(i) + ";" + std::to_string(10000000 + i) + ";" +
                    std::to_string(1024 + random.Next() % (8u << 20)) + ";" + SignatureText(random.Next()) + "\r\n";
    const std::size_t wanted = files.size() / 100;
    std::size_t chosen = 0;
    std::uint64_t candidateBytes = 0;
    // Steps by 7 through the files and takes those with a unique, non-empty signature, up to 1%.
    // For 20,000 files that means 200 are wanted out of 2,858 indexes looked at, so fewer are
    // chosen when unique signatures are rare.
    for (std::size_t i = 0; i < files.size() && chosen < wanted; i += 7) {
        if (seen[signatures[i]] != 1 || signatures[i].empty()) continue;
        candidates += "W32.CANDIDATE." + std::to_string(chosen) + ";" + signatures[i] + ";" +
                      std::to_string(files[i].second) + ";" + SignatureText(random.Next()) + "\r\n";
        candidateBytes += files[i].second;
        ++chosen;
    }
    // Filler lines bring the candidate database up to `lines` lines: chosen candidates plus the
    // rest.
    for (int i = int(chosen); i < lines; ++i)
        candidates += "W32.BENCH." + std::to_string(i) + ";" + std::to_string(10000000 + i) + ";" +
                      std::to_string(1024 + random.Next() % (8u << 20)) + ";" + SignatureText(random.Next()) + "\r\n";

    std::printf("\nexact database lines, whole run (net of pauses) alternately with each database of %d lines, seconds:\n",
                lines);
    std::printf("  candidates: %zu files (%.1f%% of %zu), %.1f MiB read whole\n", chosen, 100.0 * chosen / files.size(),
                files.size(), candidateBytes / 1048576.0);
    std::printf("  %-5s %12s %12s %12s %10s %10s\n", "round", "two-field", "all exact", "1% cand.", "exact/two", "cand/two");
    const std::string* texts[3] = {&twoField, &allExact, &candidates};
    std::vector<double> best(3, 1e9);
    // Each round runs the three databases in turn, and Load replaces the program's database before
    // each run. A best time is kept only from complete runs that scanned files.
    for (int round = 0; round < rounds; ++round) {
        double net[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            ProgramVirusDatabase().Load(*texts[k]);
            const RunFigures f = RunOnce(main, state);
            net[k] = f.complete ? f.whole - f.pauses : 0;
            if (f.complete && f.files > 0) best[std::size_t(k)] = std::min(best[std::size_t(k)], net[k]);
            // No line in any of the three databases should match a file, so any find is printed.
            if (state.FilesInfected != 0 || main.lvwVirFound.ItemCount() != 0) std::printf("  (a file was found!)\n");
        }
        std::printf("  %-5d %12.3f %12.3f %12.3f %10.3f %10.3f\n", round, net[0], net[1], net[2], net[1] / net[0],
                    net[2] / net[0]);
    }
    std::printf("  best of each: two-field %.3f, all exact %.3f (%+.1f%%, goal within 3%%), 1%% candidates %.3f (%+.1f%%, "
                "goal within 10%%)\n",
                best[0], best[1], 100.0 * (best[1] / best[0] - 1), best[2], 100.0 * (best[2] / best[0] - 1));
    // Puts the two-field database back for the parts that run after this one.
    ProgramVirusDatabase().Load(twoField);
}

// folders scale with files: 20,000 gives 458, 200,000 gives 4,580, with at least 3.
int main() {
    TreeShape shape;
    shape.files = EnvInt("OVA_BENCH_FILES", 20000);
    shape.folders = std::max(3, int(std::lround(458.0 * shape.files / 20000)));
    const int rounds = EnvInt("OVA_BENCH_ROUNDS", 3);
    const std::wstring root = TreeRoot(shape);
    MakeTree(root, shape);
    // The location box takes ANSI text, so the root is also converted with the ANSI code page.
    char ansiRoot[MAX_PATH];
    ::WideCharToMultiByte(CP_ACP, 0, root.c_str(), -1, ansiRoot, MAX_PATH, nullptr, nullptr);

    // The timed sleeps use the same lengths as the program's four pauses. Their measured sum is
    // taken off each outside run, because the pauses can't be seen from outside.
    if (std::getenv("OVA_BENCH_OUTSIDE")) {
        // The real program would take a main window of this process for a first copy of itself
        // and end: this mode runs alone.
        double pauses = 0;
        for (DWORD ms : {250u, 250u, 500u, 500u}) {
            const double start = Seconds();
            ::Sleep(ms);
            pauses += Seconds() - start;
        }
        (void)Floor(root, true);
        OutsideRounds(root, ansiRoot, rounds, pauses);
        return 0;
    }

    // Static, so the program outlives main's locals. SetTaskVisible(false) is set at once, right
    // after the window is created.
    static shell::Program program;
    if (!program.Create() || !program.CreateMainWindow()) return 1;
    program.application.SetTaskVisible(false);
    frmMain& main = program.main;
    main.Show();
    main.txtLocation.SetText(ansiRoot);
    main.chkScanMem.SetValue(false);
    main.chkSound.SetValue(false);
    // A database of realistic size that lists none of the files.
    std::string database = "title\r\n";
    for (int i = 0; i < 5000; ++i) database += "W32.BENCH." + std::to_string(i) + ";" + std::to_string(10000000 + i) + "\r\n";
    ProgramVirusDatabase().Load(database);

    // The thread id is set before patching, so the first calls already go through the patched
    // entries filtered to the window thread.
    g_watch.guiThread = ::GetCurrentThreadId();
    g_watch.main = &main;
    // Each entry is replaced only when found; otherwise the pointer keeps calling the function
    // directly.
    if (void* f = PatchImport("kernel32.dll", "Sleep", reinterpret_cast<void*>(&WatchedSleep))) g_sleep = SleepFn(f);
    if (void* f = PatchImport("user32.dll", "KillTimer", reinterpret_cast<void*>(&WatchedKillTimer))) g_killTimer = KillTimerFn(f);
    if (void* f = PatchImport("kernel32.dll", "FindFirstFileW", reinterpret_cast<void*>(&WatchedFindFirst))) g_findFirst = FindFirstFn(f);
    // The original procedures are saved, and each subclass passes every message on to them.
    g_statusProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(main.lblStatus.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchStatus)));
    g_barProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(main.prgScan.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchBar)));
    g_cbt = ::SetWindowsHookExA(WH_CBT, &WatchWindows, nullptr, ::GetCurrentThreadId());
    // The busy ticks, timed.
    std::function<void()> tick = main.tmrScan.onTick;
    main.tmrScan.onTick = [tick] {
        const double start = Seconds();
        tick();
        ++g_watch.ticks;
        g_watch.tickSeconds += Seconds() - start;
    };

    std::printf("tree: %d files in %d folders below %s\n", shape.files, shape.folders, ansiRoot);
    (void)Floor(root, true);  // warms the file system's caches for both
    ScanValues& state = program.scan;
    {
        // The warm run's marks are printed when it can't be followed, as a first sign of a missing
        // hook.
        const RunFigures warm = RunOnce(main, state);  // and the program's first run
        if (!warm.complete) std::printf("the run could not be followed: %zu marks\n", g_watch.marks.size());
    }

    std::vector<double> ratios, countRatios, cpuRatios;
    double enumerateSeconds = 1e9;
    // lastFloorFiles starts at 1 so the probe's line still divides by a non-zero count when no
    // round completed.
    double lastFloorSeconds = 0, lastFloorCpu = 0;  // for the probe's run
    int lastFloorFiles = 1;
    if (Part('r')) {
    std::printf("\nwhole run (click on Scan to the finish window) against the floor, seconds:\n");
    std::printf("%-5s %7s %8s %7s %6s %17s %7s %7s %7s %7s %7s %7s %5s  %5s\n", "round", "floor", "run", "net", "ratio",
                "cpu floor/run=rt", kPhaseNames[0], "prepare", kPhaseNames[2], "walk", kPhaseNames[4], "count*", "cpu", "pause");
    // Each round times the floor (wall time and CPU), then enumeration alone, then a whole run,
    // and compares the counts.
    for (int round = 0; round < rounds; ++round) {
        double start = Seconds();
        const Cpu floorCpu = Cpu::Now();
        const int floorFiles = Floor(root, true);
        const double floorSeconds = Seconds() - start;
        const double floorCpuSeconds = Cpu::Now().Since(floorCpu);
        start = Seconds();
        (void)Floor(root, false);
        enumerateSeconds = std::min(enumerateSeconds, Seconds() - start);
        const RunFigures f = RunOnce(main, state);
        if (!f.complete) {
            std::printf("round %d: the run could not be followed\n", round);
            continue;
        }
        if (f.files != floorFiles || f.total != floorFiles)
            std::printf("counts differ: floor %d, walked %d, counted %d\n", floorFiles, f.files, f.total);
        PrintRunLine(round, floorSeconds, floorFiles, f, floorCpuSeconds);
        lastFloorSeconds = floorSeconds, lastFloorCpu = floorCpuSeconds, lastFloorFiles = floorFiles;
        ratios.push_back((f.files / (f.whole - f.pauses)) / (floorFiles / floorSeconds));
        if (f.cpuWhole > 0) cpuRatios.push_back(floorCpuSeconds / f.cpuWhole);
        countRatios.push_back(f.countByLabel);
    }
    std::printf("  (net: the run less its pauses; ratio: net files/s over floor files/s; count*: the count as the status\n"
                "   label times it, \"Preparing To Scan\" to \"Scanning File\" less the pause; pause: the four pauses, ms)\n");
    // The median is the element at size / 2, the upper middle one for an even count.
    std::sort(ratios.begin(), ratios.end());
    std::sort(countRatios.begin(), countRatios.end());
    if (!ratios.empty())
        std::printf("run/floor files per second: min %.2f, median %.2f, max %.2f (target >= 0.8)\n", ratios.front(),
                    ratios[ratios.size() / 2], ratios.back());
    std::sort(cpuRatios.begin(), cpuRatios.end());
    if (!cpuRatios.empty())
        std::printf("the same in CPU time (this process and the wineserver): min %.2f, median %.2f, max %.2f\n",
                    cpuRatios.front(), cpuRatios[cpuRatios.size() / 2], cpuRatios.back());
    }

    // The count on its own, through the main window as the run calls it, against enumeration alone.
    if (Part('c')) {
    // CountFiles is called twice per turn: alone, then with the counting style and the busy timer
    // on, so busy ticks fall into it. The timer is switched off again afterwards.
    std::printf("\ncount pass against an enumeration-only pass (best of 3), seconds:\n");
    double countAlone = 1e9, countBusy = 1e9, enumerate = 1e9;
    for (int r = 0; r < 3; ++r) {
        double start = Seconds();
        (void)Floor(root, false);
        enumerate = std::min(enumerate, Seconds() - start);
        ScanValues counted;
        start = Seconds();
        main.CountFiles(counted);
        countAlone = std::min(countAlone, Seconds() - start);
        main.prgScan.SetScrolling(2);
        main.tmrScan.SetEnabled(true);
        start = Seconds();
        main.CountFiles(counted);
        countBusy = std::min(countBusy, Seconds() - start);
        main.tmrScan.SetEnabled(false);
    }
    // The figures from the runs exist only when part r ran; otherwise "-" is printed.
    std::printf("  enumeration only %.3f; CountFiles %.3f (%.2fx); with the busy timer on %.3f (%.2fx); in the runs: %s\n",
                enumerate, countAlone, countAlone / enumerate, countBusy, countBusy / enumerate,
                countRatios.empty() ? "-" : (std::to_string(countRatios.front()) + " to " + std::to_string(countRatios.back()) +
                                             " (" + std::to_string(countRatios.front() / enumerate).substr(0, 4) + "x to " +
                                             std::to_string(countRatios.back() / enumerate).substr(0, 4) + "x)").c_str());
    (void)enumerateSeconds;
    }

    // A run with the probe: the window's answer times per phase, and the private memory.
    if (Part('p')) {
    // The probe starts before the click and runs 200 ms past the run's end, so the last answers
    // are in before Finish.
    std::printf("\nrun with a probe thread sending the main window a message every ~4 ms:\n");
    Probe probe;
    const double memoryBefore = PrivateMiB();
    probe.Start(main.hwnd());
    const RunFigures f = RunOnce(main, state);
    g_sleep(200);
    probe.Finish();
    if (f.complete) {
        std::printf("  %-16s %8s %8s %10s %6s %6s %12s\n", "phase", "seconds", "probes", "longest ms", ">20ms", ">50ms",
                    "memory MiB");
        for (int i = 0; i < 5; ++i) {
            const Interval& phase = Phase(f, i);
            double longest = 0;
            int probes = 0, over20 = 0, over50 = 0;
            for (const ProbeAnswer& a : probe.answers) {
                // Answers are grouped by when they were sent. Time spent in the fixed pauses is
                // taken off each wait, as the window thread can't answer while paused.
                if (a.sent < phase.from || a.sent >= phase.to) continue;
                ++probes;
                const double waited = (a.answered - a.sent) - PausedWithin(f, a.sent, a.answered);
                longest = std::max(longest, waited);
                over20 += waited > 0.020;
                over50 += waited > 0.050;
            }
            double low = 1e9, high = 0;
            for (const MemorySample& m : probe.memory)
                if (m.at >= phase.from && m.at < phase.to) low = std::min(low, m.mib), high = std::max(high, m.mib);
            std::printf("  %-16s %8.3f %8d %10.1f %6d %6d", kPhaseNames[i], phase.seconds(), probes, 1000 * longest, over20,
                        over50);
            if (high > 0) std::printf("   %.1f-%.1f", low, high);
            std::printf("\n");
        }
        double longestPause = 0;
        for (const ProbeAnswer& a : probe.answers)
            longestPause = std::max(longestPause, PausedWithin(f, a.sent, a.answered) > 0 ? a.answered - a.sent : 0.0);
        std::printf("  (longest ms: the longest a message waited for an answer, time in the fixed pauses taken off;\n"
                    "   a message that met a pause waited up to %.0f ms)\n", 1000 * longestPause);
        std::printf("  the probe's run against the last round's floor:\n");
        // Round -1 marks the probe's run in the table.
        PrintRunLine(-1, lastFloorSeconds, lastFloorFiles, f, lastFloorCpu);
    }
    std::printf("  private memory: %.1f MiB before the run, %.1f MiB after\n", memoryBefore, PrivateMiB());
    }

    // The exact-line rounds run before the others and restore the two-field database on return.
    if (Part('x')) ExactLineRounds(main, state, root, rounds, database, 5000);
    if (Part('w')) WalkBreakdown(main, root, ansiRoot, rounds);
    if (Part('s')) StepCosts(main);
    if (Part('e')) EnumerationKinds(root);
    // The hook is removed only when it was set.
    if (g_cbt) ::UnhookWindowsHookEx(g_cbt);
    return 0;
}
