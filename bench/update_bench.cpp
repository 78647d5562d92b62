// An update of a 1,000,000-line database from a folder source, through the Update Database window
// of a running program (download to a temporary file, signature check, loading, detection-list
// order, backup, renames, and the swap into the program's database), against what start-up does
// with that database (reading, loading, the detection list's order) plus a copy of the file, side
// by side in one run. Meanwhile another thread asks the main window for an answer every 20 ms and
// keeps the longest wait. The source is made and signed at build time (bin/update_bench).
// Run: bench/run.sh update (or the .exe under Wine, beside update_bench\).
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "base/code_page.h"
#include "bench/bench_util.h"
#include "engine/database_win32.h"
#include "shell/detection_list.h"
#include "shell/program.h"
#include "ui/message_pump.h"
#include "ui/msgbox.h"

namespace {

using bench::Seconds;


std::atomic<bool> g_probing{false};
std::atomic<double> g_longest{0};
std::atomic<double> g_longestAt{0};  // when the longest wait began
std::atomic<double> g_after{1e300};   // waits that begin from this moment on are kept apart
std::atomic<double> g_longestAfter{0};
HWND g_main = nullptr;

DWORD WINAPI Probe(void*) {
    while (g_probing) {
        const double start = Seconds();
        DWORD_PTR ignored = 0;
        (void)::SendMessageTimeoutA(g_main, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);  // a timeout shows as the wait
        const double waited = Seconds() - start;
        if (start >= g_after && waited > g_longestAfter) g_longestAfter = waited;
        if (waited > g_longest) {
            g_longest = waited;
            g_longestAt = start;
        }
        ::Sleep(20);  // often enough to see a wait of 50 ms, seldom enough to leave the CPU to the update
    }
    return 0;
}

}  // namespace

int main() {
    const std::string root = bench::ExeFolder() + "update_bench\\";
    const std::string source = root + "source\\";
    const std::string program = root + "program\\";
    ::CreateDirectoryA(program.c_str(), nullptr);  // there already from an earlier run
    for (const char* name : {"HVX.EVD", "HVX.EVD.sig", "HVX.EVD.bak", "HVX.EVD.bak.sig", "HVX.UPD", "copy.tmp"})
        ::DeleteFileA((program + name).c_str());  // missing is as good
    if (!::CopyFileA((source + "HVX.EVD").c_str(), (program + "HVX.EVD").c_str(), FALSE) ||
        !::CopyFileA((root + "HVX.KEY").c_str(), (program + "HVX.KEY").c_str(), FALSE)) {
        std::printf("update_bench: the source made at build time is missing (%s)\n", source.c_str());
        return 1;
    }
    const std::string upd = source + "\r\n";
    HANDLE file = ::CreateFileA((program + "HVX.UPD").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, upd.data(), DWORD(upd.size()), &written, nullptr);
    ::CloseHandle(file);

    // What start-up does with the database, plus a copy of it.
    MissingDatabaseActions none;
    none.showMessage = [](const std::string&, const std::string&, unsigned) {};
    none.endProgram = [] {};
    double t0 = Seconds();
    VirusDatabase loaded;
    (void)LoadVirusDatabaseFile(program + "HVX.EVD", loaded, none);
    const double load = Seconds() - t0;
    t0 = Seconds();
    const VirusDatabase::TextList names = loaded.VirusNames();
    shell::DetectionListOrder order(names.size(), [names](std::size_t i) { return names[i]; });
    order.MakeKeys();
    order.MakeOrder();
    const double ordering = Seconds() - t0;
    t0 = Seconds();
    (void)::CopyFileA((program + "HVX.EVD").c_str(), (program + "copy.tmp").c_str(), FALSE);  // timed either way
    const double copy = Seconds() - t0;
    ::DeleteFileA((program + "copy.tmp").c_str());  // as above
    const double baseline = load + ordering + copy;

    // The running program with the same database, as after start-up.
    shell::Program app;
    if (!app.Create() || !app.CreateMainWindow()) return 1;
    ProgramVirusDatabase().SwapEntries(loaded);
    shell::FillDetectionList(app.main.lstVirList, order);
    app.main.Show(SW_SHOW);
    if (!app.updater.Create(app.main.hwnd(), WidenAnsi(program))) return 1;
    double boxAt = 0;
    std::string box;
    ui::SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT) {
        boxAt = Seconds();
        box = text;
        return IDOK;
    });
    ui::DoEvents();

    g_main = app.main.hwnd();
    g_probing = true;
    HANDLE prober = ::CreateThread(nullptr, 0, &Probe, nullptr, 0, nullptr);
    t0 = Seconds();
    app.ShowUpdate();
    const double opened = Seconds() - t0;
    g_after = Seconds();
    while (boxAt == 0 && Seconds() - t0 < 600) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        ui::DoEvents();
    }
    const double update = boxAt - t0;
    g_probing = false;
    ::WaitForSingleObject(prober, 20000);
    ::CloseHandle(prober);

    std::printf("update_bench: %zu entries\n", ProgramVirusDatabase().size());
    std::printf("  %s\n", box.c_str());
    std::printf("  start-up's part:  load %.3f s + detection-list order %.3f s + copy %.3f s = %.3f s\n", load, ordering,
                copy, baseline);
    std::printf("  update in the running window (folder source, check, load, order, backup, swap): %.3f s\n", update);
    std::printf("  the click's own handler (the window shown, the update started): %.1f ms\n", opened * 1000);
    std::printf("  longest answer after the click's handler (the download, check, load and swap): %.1f ms\n",
                g_longestAfter * 1000);
    std::printf("  ratio %.2f (limit 2.00): %s\n", update / baseline, update <= 2 * baseline ? "ok" : "OVER");
    std::printf("  longest answer of the main window during the update: %.1f ms (limit 50): %s, %.3f s after the start, "
                "%.3f s before the message\n",
                g_longest * 1000, g_longest <= 0.050 ? "ok" : "OVER", g_longestAt - t0, boxAt - g_longestAt);
    return 0;
}
