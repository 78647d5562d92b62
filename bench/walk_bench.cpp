// The file walk through the main window's own code (count + walk, as a scan runs them) against a
// floor that only does what any walk must: enumerate the tree once and open, read the first 23000
// bytes of and close each file. Both run in this process, alternately, over a generated tree of
// 20,000 files in nested folders. Also: how often the current-file label and the bar are painted,
// the private memory while the walk passes 100,000 files, and how soon Stop takes effect.
// Run: bench/run.sh walk (pinned to one CPU, the wineserver too). The tree is kept in the prefix's
// temporary folder between runs.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/walk_tree.h"
#include "engine/database.h"
#include "engine/database_win32.h"
#include "scan/scan_state.h"
#include "engine/signature.h"
#include "shell/program.h"

namespace {

using bench::Seconds;
using namespace bench;

// Paints of the current-file label and the bar, counted in their window procedures. The label
// of Wine's static control paints inside WM_SETTEXT when visible, so that counts as well.
WNDPROC g_labelProc = nullptr, g_barProc = nullptr;
long g_labelPaints = 0, g_barPaints = 0, g_labelTexts = 0;
LRESULT CALLBACK CountLabel(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) ++g_labelPaints;
    if (msg == WM_SETTEXT) {
        ++g_labelTexts;
        if (::IsWindowVisible(w)) ++g_labelPaints;
    }
    return ::CallWindowProcA(g_labelProc, w, msg, wp, lp);
}
LRESULT CALLBACK CountBar(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) ++g_barPaints;
    return ::CallWindowProcA(g_barProc, w, msg, wp, lp);
}

// Private memory (Wine reports it as the page-file usage; PrivateUsage stays 0 there).
double PrivateMiB() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    return double(std::max(counters.PrivateUsage, counters.PagefileUsage)) / (1024.0 * 1024.0);
}

// What the steps of one examined file cost, each repeated over the tree's first folder.
void StepCosts(frmMain& main, const std::wstring& root) {
    const std::wstring folder = root + L"\\dir0\\sub0\\";
    std::vector<std::wstring> paths;
    for (int f = 0; f < kFilesPerFolder; ++f) paths.push_back(folder + L"file" + std::to_wstring(f) + L".bin");
    constexpr int kRepeat = 50;
    auto per = [&](const char* what, auto&& step) {
        const double start = Seconds();
        for (int r = 0; r < kRepeat; ++r)
            for (const std::wstring& p : paths) step(p);
        std::printf("  %-44s %7.1f us\n", what, (Seconds() - start) * 1e6 / (kRepeat * paths.size()));
    };
    static char buffer[kSampleSpan];
    std::printf("cost of one step per file:\n");
    per("open, read 23000 bytes, close (the floor)", [](const std::wstring& p) {
        HANDLE file = ::CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    0, nullptr);
        DWORD got = 0;
        ::ReadFile(file, buffer, sizeof buffer, &got, nullptr);
        ::CloseHandle(file);
    });
    per("FileSignature", [](const std::wstring& p) { (void)FileSignature(p); });
    per("GetFileAttributesW", [](const std::wstring& p) { (void)::GetFileAttributesW(p.c_str()); });
    per("let messages run (empty queue)", [](const std::wstring&) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
    });
    per("GetQueueStatus (is anything pending?)", [](const std::wstring&) { (void)::GetQueueStatus(QS_ALLINPUT); });
    HWND label = main.lblScan.hwnd();
    per("caption text (DefWindowProcW WM_SETTEXT)", [label](const std::wstring& p) {
        (void)::DefWindowProcW(label, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(p.c_str()));
    });
    per("caption text (SetWindowTextW)", [label](const std::wstring& p) { (void)::SetWindowTextW(label, p.c_str()); });
}

// Samples of the private memory, taken by a timer while the walk lets messages run.
std::vector<double> g_memory;
void CALLBACK SampleMemory(HWND, UINT, UINT_PTR, DWORD) { g_memory.push_back(PrivateMiB()); }

// Stop pressed by a timer during a walk: the files examined when it was pressed.
ScanValues* g_stopState = nullptr;
std::int32_t g_scannedAtStop = -1;
void CALLBACK PressStop(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    g_scannedAtStop = g_stopState->FilesScanned;
    g_stopState->StopRequested = true;
}

struct WalkFigures {
    double seconds;       // count + walk
    double countSeconds;  // the count alone
    std::int32_t files;
};

WalkFigures Walk(frmMain& main, ScanValues& state, const std::string& target) {
    const double start = Seconds();
    main.CountFiles(state);
    const double counted = Seconds();
    main.ScanFolder(state, target);
    return {Seconds() - start, counted - start, state.FilesScanned};
}

}  // namespace

int main() {
    const std::wstring root = TreeRoot();
    MakeTree(root);
    char ansiRoot[MAX_PATH];
    ::WideCharToMultiByte(CP_ACP, 0, root.c_str(), -1, ansiRoot, MAX_PATH, nullptr, nullptr);

    static shell::Program program;
    if (!program.Create() || !program.CreateMainWindow()) return 1;
    program.application.SetTaskVisible(false);
    frmMain& main = program.main;
    main.Show();
    main.txtLocation.SetText(ansiRoot);
    main.chkSound.SetValue(false);
    // A database of realistic size that lists none of the files.
    std::string database = "title\r\n";
    for (int i = 0; i < 5000; ++i) database += "W32.BENCH." + std::to_string(i) + ";" + std::to_string(10000000 + i) + "\r\n";
    ProgramVirusDatabase().Load(database);
    g_labelProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(main.lblScan.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountLabel)));
    g_barProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(main.prgScan.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountBar)));

    (void)Floor(root);  // warms the file system's caches for both
    StepCosts(main, root);
    std::printf("%-6s %8s %16s %12s %14s\n", "round", "floor s", "walk s (count)", "walk/floor", "paints/s l+b");
    std::vector<double> ratios;
    for (int round = 0; round < 3; ++round) {
        double start = Seconds();
        const int floorFiles = Floor(root);
        const double floorSeconds = Seconds() - start;

        ScanValues state;
        g_labelPaints = g_barPaints = g_labelTexts = 0;
        const WalkFigures walk = Walk(main, state, ansiRoot);
        if (walk.files != floorFiles || state.TotalFiles != floorFiles)
            std::printf("counts differ: floor %d, walk %d, total %d\n", floorFiles, walk.files, state.TotalFiles);
        const double ratio = (walk.files / walk.seconds) / (floorFiles / floorSeconds);
        ratios.push_back(ratio);
        std::printf("%-6d %8.2f %9.2f (%.2f) %12.2f %9.1f+%.1f   (%d files, %.0f vs %.0f files/s, WM_SETTEXT to the label %ld times)\n",
                    round, floorSeconds, walk.seconds, walk.countSeconds, ratio, g_labelPaints / walk.seconds,
                    g_barPaints / walk.seconds,
                    walk.files, walk.files / walk.seconds, floorFiles / floorSeconds, g_labelTexts);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("walk/floor files per second: min %.2f, median %.2f, max %.2f (target >= 0.75)\n", ratios.front(),
                ratios[ratios.size() / 2], ratios.back());

    // Memory over five walks of the tree without a break in between: 100,000 files.
    ScanValues state;
    const UINT_PTR sampler = ::SetTimer(nullptr, 0, 200, &SampleMemory);
    const double before = PrivateMiB();
    std::int32_t walked = 0;
    for (int pass = 0; pass < 5; ++pass) walked += Walk(main, state, ansiRoot).files;
    ::KillTimer(nullptr, sampler);
    const double low = g_memory.empty() ? before : *std::min_element(g_memory.begin(), g_memory.end());
    const double high = g_memory.empty() ? before : *std::max_element(g_memory.begin(), g_memory.end());
    std::printf("private memory over %d files walked: before %.1f MiB, during %.1f to %.1f MiB (%zu samples), after %.1f MiB\n",
                walked, before, low, high, g_memory.size(), PrivateMiB());

    // Stop: pressed by a timer during the walk; no file is examined after it.
    for (int delay : {150, 400, 900}) {
        ScanValues stopped;
        g_stopState = &stopped;
        g_scannedAtStop = -1;
        main.CountFiles(stopped);
        ::SetTimer(nullptr, 0, UINT(delay), &PressStop);
        main.ScanFolder(stopped, ansiRoot);
        std::printf("Stop after %d ms: %d files examined when pressed, %d at the end\n", delay, g_scannedAtStop,
                    stopped.FilesScanned);
    }
    return 0;
}
