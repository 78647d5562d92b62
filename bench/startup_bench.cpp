// Start-up of ovanantimal.exe with the shipped sample database and with a generated database of
// 1,000,000 entries: the time from the process start to the main window with its count, when each
// splash caption appeared, and the process's peak memory; then the difference between the two.
// A second part fills the detection list in process: the program's fill (the order made once, a
// box without data of its own) against adding the names one by one to a sorted box of strings in
// file order, whose cost grows with the square of their number.
// Run: bench/run.sh startup (or the .exe under Wine, beside ovanantimal.exe and HVX.EVD).
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "shell/detection_list.h"
#include "shell/frmLoading.h"
#include "shell/frmMain.h"

namespace {

// Entry count of the generated database; it is also the count the main window must show before
// that start-up counts as done.
constexpr int kBigDatabase = 1000000;

using bench::Seconds;


using bench::XorShift;

// MakeNames picks a prefix with Next() % 10, so this array must keep exactly ten entries: fewer
// would index past its end and more would leave some unused.
const char* const kKinds[] = {"WORM", "TH", "VGEN", "W32", "BDS", "WGEN", "SPYWARE", "DR", "EXPLOIT", "MGEN"};

// Names like the real ones (10 to 25 characters), in no order, one in a hundred repeated.
std::vector<std::string> MakeNames(int count) {
    XorShift random;
    std::vector<std::string> names;
    names.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        // From the second name on, about one draw in a hundred copies an earlier name instead of
        // making a new one, so the fill and the order also meet duplicates; i > 0 keeps the modulo
        // off an empty vector.
        if (i > 0 && random.Next() % 100 == 0) {
            names.push_back(names[random.Next() % names.size()]);
            continue;
        }
        char name[64];
        // A new name is a prefix, four random capital letters and the index i, so new names never
        // collide with each other; 64 bytes hold the longest prefix plus ten digits.
        std::snprintf(name, sizeof name, "%s.%c%c%c%c.%u", kKinds[random.Next() % 10], 'A' + random.Next() % 26,
                      'A' + random.Next() % 26, 'A' + random.Next() % 26, 'A' + random.Next() % 26, unsigned(i));
        names.push_back(name);
    }
    return names;
}

// Writes a header line and then one "\r\n"-led name;signature line per entry, the signature a
// random number in uppercase hex; returns false if the file cannot be created or the final write
// fails.
bool WriteDatabase(const std::string& path, int entries) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    XorShift random;
    // The header is the first line; the count in main skips it and counts only the lines after it
    // that hold a ';'.
    std::string chunk = "Halvex - External Virus Database";
    for (const std::string& name : MakeNames(entries)) {
        char signature[16];
        std::snprintf(signature, sizeof signature, "%X", unsigned(random.Next()));
        chunk += "\r\n" + name + ";" + signature;
        // Flushes once the buffer passes 1 MiB, so a million lines never sit in memory at once;
        // the remainder, possibly empty, is written after the loop.
        if (chunk.size() > (1u << 20)) {
            DWORD written = 0;
            (void)::WriteFile(file, chunk.data(), DWORD(chunk.size()), &written, nullptr);
            chunk.clear();
        }
    }
    DWORD written = 0;
    const bool ok = ::WriteFile(file, chunk.data(), DWORD(chunk.size()), &written, nullptr) != FALSE;
    ::CloseHandle(file);
    return ok;
}

// Passed to EnumWindows through its LPARAM: the process and window class to match, and the first
// match (null if none).
struct WindowSearch {
    DWORD pid;
    const char* className;
    HWND found;
};

BOOL CALLBACK FindVisible(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<WindowSearch*>(p);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    char name[64] = "";
    ::GetClassNameA(w, name, sizeof name);
    // Skips windows of other processes, of other classes, or that are hidden; returning FALSE on a
    // match stops the enumeration, so only the first visible match is kept.
    if (pid != s->pid || std::string(name) != s->className || !::IsWindowVisible(w)) return TRUE;
    s->found = w;
    return FALSE;
}

HWND VisibleWindow(DWORD pid, const char* className) {
    WindowSearch s{pid, className, nullptr};
    ::EnumWindows(&FindVisible, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// The buffer stays empty when the call fails, for example on a null handle, so a missing control
// reads as "".
std::string TextNow(HWND w) {
    char text[256] = "";
    ::GetWindowTextA(w, text, sizeof text);
    return text;
}

// Result of one start-up; the fields keep their zero and false defaults when the process cannot be
// started.
struct StartUp {
    bool ok = false;
    double seconds = 0;                 // process start to the main window with its count
    std::vector<std::pair<std::string, double>> captions;  // each splash caption, when it appeared
    double peakWorkingSetMiB = 0, peakPrivateMiB = 0;
};

// Starts the copy of the program in `folder` and waits for its main window with "Signature: N".
StartUp MeasureStartUp(const std::string& folder, std::size_t entries) {
    StartUp result;
    const std::string exe = folder + "\\ovanantimal.exe";
    std::string command = "\"" + exe + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Timing starts before CreateProcessA, so process creation counts toward every reported time.
    const double start = Seconds();
    if (!::CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi))
        return result;
    const std::string wanted = "Signature: " + std::to_string(entries);
    // Polls every 5 ms until the main window shows the wanted count, the process exits, or 600 s
    // pass; in the last two cases ok stays false and seconds stays 0.
    while (Seconds() - start < 600 && ::WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
        if (HWND splash = VisibleWindow(pi.dwProcessId, "OvaLoading")) {
            const std::string caption = TextNow(::GetDlgItem(splash, frmLoading::IdLoad));
            // A caption is recorded only when it differs from the last one recorded, so each
            // splash step appears once with the time it was first seen: A, A, B gives two entries.
            if (!caption.empty() && (result.captions.empty() || result.captions.back().first != caption))
                result.captions.emplace_back(caption, Seconds() - start);
        }
        if (HWND main = VisibleWindow(pi.dwProcessId, "OvaMainWindow")) {
            // The count label is reached by control ids inside panel IdPanel0 + 1; only exact
            // equality with "Signature: N" ends the wait, so a partial or other count keeps
            // polling.
            if (TextNow(::GetDlgItem(::GetDlgItem(main, frmMain::IdPanel0 + 1), frmMain::IdLabel0 + 33)) == wanted) {
                result.seconds = Seconds() - start;
                result.ok = true;
                break;
            }
        }
        ::Sleep(5);
    }
    // Peaks are read before TerminateProcess; if the call fails they stay at zero.
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof c;
    if (::GetProcessMemoryInfo(pi.hProcess, &c, sizeof c)) {
        result.peakWorkingSetMiB = c.PeakWorkingSetSize / 1048576.0;
        result.peakPrivateMiB = c.PeakPagefileUsage / 1048576.0;
    }
    ::TerminateProcess(pi.hProcess, 0);
    ::WaitForSingleObject(pi.hProcess, 10000);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    return result;
}

void Report(const char* what, const StartUp& s) {
    std::printf("%s: %s\n", what, s.ok ? "main window with its count" : "FAILED");
    // The first caption's gap is measured from process start, each later one from the caption
    // before it.
    double previous = 0;
    for (const auto& caption : s.captions) {
        std::printf("    %6.2f s  %s (%.2f s after the previous)\n", caption.second, caption.first.c_str(),
                    caption.second - previous);
        previous = caption.second;
    }
    std::printf("    %6.2f s  main window, \"Signature: \" filled\n", s.seconds);
    std::printf("    peak working set %.1f MiB, peak private memory %.1f MiB\n", s.peakWorkingSetMiB, s.peakPrivateMiB);
}

// LBS_SORT makes the box insert each added string at its sorted place; the popup is never shown.
HWND MakeSortedBox() {
    return ::CreateWindowExA(0, "LISTBOX", "", WS_POPUP | WS_VSCROLL | LBS_SORT | LBS_NOINTEGRALHEIGHT, 0, 0, 200, 200,
                             nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
}

// Only the filling is timed; creating and destroying the windows stays outside the measured span.
double TimeFill(const std::vector<std::string>& names, bool oneByOne) {
    if (oneByOne) {
        HWND box = MakeSortedBox();
        const double start = Seconds();
        ::SendMessageA(box, WM_SETREDRAW, FALSE, 0);
        // With redraw turned off just above, the time measured is the sorted insertion of each
        // string.
        for (const std::string& name : names) ::SendMessageA(box, LB_ADDSTRING, 0, LPARAM(name.c_str()));
        const double took = Seconds() - start;
        ::DestroyWindow(box);
        return took;
    }
    // The program's list: the order made once, the names shown from where they are.
    HWND parent = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr,
                                    ::GetModuleHandleA(nullptr), nullptr);
    // The list is made inside a hidden STATIC popup so that it has a parent window, and destroying
    // the parent afterwards also destroys the list.
    ui::VirtualListBox list;
    list.Create(parent, 1, ui::Bounds{0, 0, 200, 200}, nullptr);
    const double start = Seconds();
    // The callback returns views into names, which stays alive for the whole call.
    shell::FillDetectionList(list, names.size(), [&](std::size_t i) { return std::string_view(names[i]); });
    const double took = Seconds() - start;
    ::DestroyWindow(parent);
    return took;
}

}  // namespace

int main() {
    const std::string bin = bench::ExeFolder();
    char temp[MAX_PATH] = "";
    ::GetTempPathA(MAX_PATH, temp);
    const std::string base = std::string(temp) + "ova_startup_bench";
    const std::string sample = base + "\\sample", big = base + "\\big";
    // Failures are ignored, since a folder that already exists makes CreateDirectoryA fail.
    for (const std::string& folder : {base, sample, big}) (void)::CreateDirectoryA(folder.c_str(), nullptr);
    for (const std::string& folder : {sample, big})
        (void)::CopyFileA((bin + "ovanantimal.exe").c_str(), (folder + "\\ovanantimal.exe").c_str(), FALSE);
    (void)::CopyFileA((bin + "HVX.EVD").c_str(), (sample + "\\HVX.EVD").c_str(), FALSE);

    // The sample database's count, as the program counts it: lines after the first with a ';'.
    std::size_t sampleEntries = 0;
    {
        HANDLE file = ::CreateFileA((sample + "\\HVX.EVD").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        // Only the first 1 MiB of the sample file is read; resizing to the bytes read drops the
        // unused tail, and a missing file gives a count of zero.
        std::string text(1 << 20, '\0');
        DWORD got = 0;
        if (file != INVALID_HANDLE_VALUE) {
            (void)::ReadFile(file, &text[0], DWORD(text.size()), &got, nullptr);
            ::CloseHandle(file);
        }
        text.resize(got);
        // Counts each segment after a CRLF, so the header is never counted: "H\r\na;1\r\nb\r\nc;2"
        // gives a;1 (counted), b (not counted) and c;2 (counted), 2 in all.
        std::size_t line = text.find("\r\n");
        while (line != std::string::npos) {
            const std::size_t next = text.find("\r\n", line + 2);
            const std::string entry = text.substr(line + 2, next == std::string::npos ? std::string::npos : next - line - 2);
            if (entry.find(';') != std::string::npos) ++sampleEntries;
            line = next;
        }
    }
    std::printf("generating a database of %d entries...\n", kBigDatabase);
    if (!WriteDatabase(big + "\\HVX.EVD", kBigDatabase)) {
        std::printf("cannot write the database\n");
        return 1;
    }

    std::printf("\n== Start-up of ovanantimal.exe (at least 2 s + 100 ticks of 10 ms + 3 x 1 s + 52 ticks of 20 ms)\n");
    // Each copy of the program runs from its own folder with its own database; the sample's
    // expected count comes from the scan above.
    const StartUp small = MeasureStartUp(sample, sampleEntries);
    Report(("sample database, " + std::to_string(sampleEntries) + " entries").c_str(), small);
    const StartUp large = MeasureStartUp(big, kBigDatabase);
    Report("generated database, 1,000,000 entries", large);
    // Positive differences mean the generated database costs more time or memory than the sample.
    std::printf("difference: %+.2f s start-up, %+.1f MiB peak working set, %+.1f MiB peak private memory\n",
                large.seconds - small.seconds, large.peakWorkingSetMiB - small.peakWorkingSetMiB,
                large.peakPrivateMiB - small.peakPrivateMiB);

    std::printf("\n== Filling a sorted list box in process\n");
    std::printf("%10s %16s %16s\n", "names", "one by one", "program's fill");
    // The count doubles on each row, so a column that grows with the square of the count takes
    // about four times the previous row's time.
    for (int count : {10000, 20000, 40000, 80000}) {
        const std::vector<std::string> names = MakeNames(count);
        std::printf("%10d %14.3f s %14.3f s\n", count, TimeFill(names, true), TimeFill(names, false));
    }
    const std::vector<std::string> names = MakeNames(kBigDatabase);
    // One by one is not run here: scaled by the square from 80,000 names, it would take about 156
    // times as long as that row.
    std::printf("%10d %16s %14.3f s\n", kBigDatabase, "(not run)", TimeFill(names, false));
    // The part of that spent on the sort keys alone, one call for each name.
    const double keysStart = Seconds();
    std::size_t keyBytes = 0;
    for (const std::string& name : names) {
        wchar_t wide[256];
        unsigned char key[1024];
        // Each name is widened with the ANSI code page into at most 256 wchar_t; the length
        // returned, 0 on failure, is what LCMapStringW maps.
        const int length = ::MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), wide, 256);
        // With LCMAP_SORTKEY the output is bytes despite the LPWSTR cast and its size is given in
        // bytes; the summed lengths give the average key size printed below.
        keyBytes += std::size_t(::LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, wide, length,
                                                reinterpret_cast<LPWSTR>(key), sizeof key));
    }
    std::printf("%10zu sort keys alone (%.1f bytes each): %.3f s\n", names.size(), double(keyBytes) / names.size(),
                Seconds() - keysStart);
    const double orderStart = Seconds();
    // Times ListBoxOrder alone on the same million names, in the locale used for the keys above;
    // only the size of its result is used.
    const std::size_t ordered = shell::ListBoxOrder(names, LOCALE_USER_DEFAULT).size();
    std::printf("%10zu names put into the box's order (sort keys and sort, part of the fill): %.3f s\n", ordered,
                Seconds() - orderStart);

    // Files are deleted before their folders, since RemoveDirectoryA removes only empty folders.
    for (const std::string& folder : {sample, big}) {
        (void)::DeleteFileA((folder + "\\HVX.EVD").c_str());
        (void)::DeleteFileA((folder + "\\ovanantimal.exe").c_str());
        (void)::RemoveDirectoryA(folder.c_str());
    }
    (void)::RemoveDirectoryA(base.c_str());
    // Returns 0 only when both start-ups reached the main window with their count; the fill
    // timings do not affect it.
    return small.ok && large.ok ? 0 : 1;
}
