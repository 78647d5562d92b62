// The guard: idle cost of three watched folders, a burst of 10,000 new files against the floor
// (bench/floor.h) with the window's answer time, and the time from a drive's arrival to the start
// of its scan in the real program (Wine's mount manager defines the drive; elsewhere that part is
// passed over). Figures side by side in one run. OVA_GUARD_IDLE_SECONDS shortens the idle part.
#include <windows.h>
#include <psapi.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/floor.h"
#include "data/samples.h"
#include "engine/database.h"
#include "guard/folder_watch_win32.h"

namespace {

constexpr UINT kExamined = WM_APP + 10;

using bench::LinuxCpuSeconds;

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto seconds = [](const FILETIME& t) { return double(std::uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
    return seconds(kernel) + seconds(user);
}

double ServerCpu() {
    static const char* server = std::getenv("OVA_WINESERVER_PID");
    return server ? LinuxCpuSeconds(server) : 0;
}

std::size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters) ? counters.PagefileUsage : 0;
}

std::wstring Temp(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + name;
}

void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}

// ---------------------------------------------------------------------------------------------
// Idle: three watched folders, no change; the drive letters looked at every 2 s as the window does.

void Idle() {
    const char* given = std::getenv("OVA_GUARD_IDLE_SECONDS");
    const int seconds = given ? std::max(1, std::atoi(given)) : 60;
    std::vector<std::wstring> folders;
    for (int i = 0; i < 3; ++i) {
        folders.push_back(Temp(L"ova-guard-idle-" + std::to_wstring(i)));
        ::CreateDirectoryW(folders.back().c_str(), nullptr);
        // Not empty: an empty watched folder is also let go of for a moment at each check.
        HANDLE f = ::CreateFileW((folders.back() + L"\\kept.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ::CloseHandle(f);
    }
    guard::FolderWatch watch([] {});
    watch.SetFolders(folders);
    ::Sleep(500);
    const double cpu0 = ProcessCpuSeconds(), server0 = ServerCpu();
    const std::uint64_t wake0 = watch.Wakeups();
    int polls = 0;
    const double start = bench::Seconds();
    while (bench::Seconds() - start < seconds) {
        ::Sleep(2000);
        (void)::GetLogicalDrives();
        ++polls;
    }
    const double elapsed = bench::Seconds() - start;
    const double cpu = ProcessCpuSeconds() - cpu0, server = ServerCpu() - server0;
    const std::uint64_t wakes = watch.Wakeups() - wake0;
    std::printf("idle, 3 folders, %.0f s: CPU %.3f s (%.3f s per minute; wineserver %.3f s per minute), "
                "watch thread woke %llu times, drive look %d times: %.2f wakeups per second\n",
                elapsed, cpu, cpu * 60 / elapsed, server * 60 / elapsed, (unsigned long long)wakes, polls,
                double(wakes + std::uint64_t(polls)) / elapsed);
    for (const auto& folder : folders) RemoveTree(folder);
}

// ---------------------------------------------------------------------------------------------
// Burst: 10,000 files written into a watched folder; a window thread judges them as the main
// window does, a probe measures how long it takes to answer.

struct Judge {
    guard::FolderWatch* watch = nullptr;
    VirusDatabase* database = nullptr;
    HWND window = nullptr;
    std::atomic<int> judged{0};
    std::atomic<int> detections{0};
    double firstAt = 0, lastAt = 0;
};

LRESULT CALLBACK JudgeProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* judge = reinterpret_cast<Judge*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (msg == kExamined && judge) {
        for (const auto& file : judge->watch->Take(128)) {
            if (judge->database->FindSignatureText(file.signature)) ++judge->detections;
            if (judge->judged++ == 0) judge->firstAt = bench::Seconds();
            judge->lastAt = bench::Seconds();
        }
        if (judge->watch->Waiting() > 0) ::PostMessageW(window, kExamined, 0, 0);
        return 0;
    }
    return ::DefWindowProcW(window, msg, wParam, lParam);
}

struct ProbeResult {
    std::atomic<bool> stop{false};
    double worst = 0;
    int probes = 0;
    HWND window = nullptr;
};

DWORD WINAPI Probe(void* p) {
    auto* probe = static_cast<ProbeResult*>(p);
    while (!probe->stop) {
        const double start = bench::Seconds();
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(probe->window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
        probe->worst = std::max(probe->worst, bench::Seconds() - start);
        ++probe->probes;
        ::Sleep(10);
    }
    return 0;
}

// `movedIn`: the files are written into a folder elsewhere and moved in at once (an archive
// unpacked beside, a folder copied in), so the guard's own pace shows; otherwise one by one into
// the watched folder, where the writer sets the pace.
void Burst(bool movedIn) {
    constexpr int kFiles = 10000;
    const std::wstring watched = Temp(L"ova-guard-burst");
    RemoveTree(watched);
    ::CreateDirectoryW(watched.c_str(), nullptr);
    const std::wstring outside = Temp(L"ova-guard-burst-outside");
    RemoveTree(outside);
    const std::wstring folder = movedIn ? outside : watched;
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // The same files once more, outside the watch: the floor's files, as new as the guard's. A
    // file's first read after it was written costs more than any later one (the file system
    // records the access then), so a floor over the guard's own files, read again, would be
    // faster than any reader of new files can be.
    const std::wstring twin = Temp(L"ova-guard-burst-twin");
    RemoveTree(twin);
    ::CreateDirectoryW(twin.c_str(), nullptr);
    const auto samples = HarmlessSamples();
    VirusDatabase database(SampleDatabaseText(samples));

    Judge judge;
    WNDCLASSW cls{};
    cls.lpfnWndProc = &JudgeProc;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.lpszClassName = L"OvaGuardBench";
    ::RegisterClassW(&cls);
    judge.window = ::CreateWindowW(L"OvaGuardBench", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance, nullptr);
    ::SetWindowLongPtrW(judge.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&judge));
    judge.database = &database;
    HWND window = judge.window;
    guard::FolderWatch watch([window] { ::PostMessageW(window, kExamined, 0, 0); });
    judge.watch = &watch;
    watch.SetFolders({watched});
    ::Sleep(500);

    ProbeResult probe;
    probe.window = window;
    HANDLE prober = ::CreateThread(nullptr, 0, &Probe, &probe, 0, nullptr);
    const std::size_t memoryBefore = PrivateBytes();
    std::size_t memoryMost = memoryBefore;

    // Files of 2 to 30 KB, one in a hundred a sample, written while messages run.
    std::vector<char> content(30000);
    bench::XorShift random;
    for (char& c : content) c = char(random.Next());
    const double writeStart = bench::Seconds();
    int samplesWritten = 0;
    auto write = [&](const std::wstring& path, int i) {
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD done = 0;
        if (i % 100 == 0) {
            const auto& bytes = samples[std::size_t(i / 100) % samples.size()].bytes;
            ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &done, nullptr);
        } else {
            content[0] = char(i);
            content[1] = char(i >> 8);
            ::WriteFile(file, content.data(), DWORD(2000 + (i * 7919) % 28000), &done, nullptr);
        }
        ::CloseHandle(file);
    };
    auto name = [](int i) { return L"\\f" + std::to_wstring(i) + L".bin"; };
    // Files moved in have their twins written beside them, as old as they are; files written into
    // the watched folder, where the writer sets the pace, have theirs written after the guard's run.
    double twinWriting = 0;
    for (int i = 0; i < kFiles; ++i) {
        write(folder + name(i), i);
        if (i % 100 == 0) ++samplesWritten;
        const double twinStart = bench::Seconds();
        if (movedIn) write(twin + name(i), i);
        twinWriting += bench::Seconds() - twinStart;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    }
    const std::wstring examinedFolder = movedIn ? watched + L"\\in" : watched;
    if (movedIn) ::MoveFileW(outside.c_str(), examinedFolder.c_str());
    const double writeEnd = bench::Seconds();
    while (judge.judged < kFiles && bench::Seconds() - writeEnd < 120) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        memoryMost = std::max(memoryMost, PrivateBytes());
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    const double done = bench::Seconds();
    probe.stop = true;
    while (::MsgWaitForMultipleObjects(1, &prober, FALSE, 50, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    }
    ::CloseHandle(prober);
    const std::size_t memoryAfter = PrivateBytes();

    if (!movedIn) {
        for (int i = 0; i < kFiles; ++i) write(twin + name(i), i);
    }
    // The floor over the twin files, read for the first time as the guard read its own; then over
    // the guard's files, read again, for comparison.
    double floorStart = bench::Seconds();
    const int floorFiles = bench::Floor(twin);
    const double floorSeconds = bench::Seconds() - floorStart;
    floorStart = bench::Seconds();
    const int againFiles = bench::Floor(examinedFolder);
    const double againSeconds = bench::Seconds() - floorStart;

    const double guardSeconds = judge.lastAt - judge.firstAt;
    const double guardPace = guardSeconds > 0 ? judge.judged / guardSeconds : 0;
    const double floorPace = floorSeconds > 0 ? floorFiles / floorSeconds : 0;
    std::printf("burst of %d files %s: written in %.2f s (%.0f files/s); all examined %.2f s after the last write\n",
                kFiles, movedIn ? "moved in at once" : "written one by one into the folder", writeEnd - writeStart - twinWriting,
                kFiles / (writeEnd - writeStart - twinWriting), done - writeEnd);
    std::printf("  guard: %d examined once each (%d detections of %d samples) in %.2f s from first to last: %.0f files/s\n",
                judge.judged.load(), judge.detections.load(), samplesWritten, guardSeconds, guardPace);
    std::printf("  floor: %d files in %.2f s: %.0f files/s; guard / floor = %.2f\n", floorFiles, floorSeconds, floorPace,
                floorPace > 0 ? guardPace / floorPace : 0);
    const double againPace = againSeconds > 0 ? againFiles / againSeconds : 0;
    std::printf("  (the floor over the guard's own files, read again: %d files in %.2f s: %.0f files/s; guard / that = %.2f)\n",
                againFiles, againSeconds, againPace, againPace > 0 ? guardPace / againPace : 0);
    std::printf("  window answered %d probes, slowest %.1f ms\n", probe.probes, probe.worst * 1000);
    std::printf("  memory (private bytes): %.1f MB before, %.1f MB at most, %.1f MB after\n", memoryBefore / 1048576.0,
                memoryMost / 1048576.0, memoryAfter / 1048576.0);
    watch.SetFolders({});
    ::DestroyWindow(window);
    RemoveTree(watched);
    RemoveTree(outside);
    RemoveTree(twin);
}

// ---------------------------------------------------------------------------------------------
// A drive's arrival: the real program in guard mode; a removable drive defined through Wine's
// mount manager; the time until its main window comes up for the scan.

struct MountRequest {
    ULONG size;
    ULONG type;
    ULONG fs_type;
    DWORD serial;
    ULONGLONG unix_dev;
    WCHAR letter;
    USHORT mount_point_offset;
    USHORT device_offset;
    USHORT label_offset;
};

bool DefineDrive(wchar_t letter, const std::string& unixFolder) {
    std::vector<char> buffer(sizeof(MountRequest) + unixFolder.size() + 1 + 8, 0);
    auto* request = reinterpret_cast<MountRequest*>(buffer.data());
    request->type = DRIVE_REMOVABLE;
    request->serial = 0x0BA2D;
    request->letter = wchar_t(letter | 0x20);
    ULONG size = sizeof(MountRequest);
    if (!unixFolder.empty()) {
        request->mount_point_offset = USHORT(size);
        std::memcpy(buffer.data() + size, unixFolder.c_str(), unixFolder.size() + 1);
        size += ULONG(unixFolder.size() + 1);
    }
    request->size = size;
    HANDLE manager = ::CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE) return false;
    DWORD got = 0;
    const BOOL ok = ::DeviceIoControl(manager, CTL_CODE(0x6D, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS),
                                      request, size, nullptr, 0, &got, nullptr);
    ::CloseHandle(manager);
    return ok != FALSE;
}

void DriveArrival() {
    wchar_t module[MAX_PATH];
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring bin = module;
    bin.resize(bin.rfind(L'\\') + 1);
    const std::wstring folder = Temp(L"ova-guard-drive");
    RemoveTree(folder);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    HANDLE f = ::CreateFileW((folder + L"\\clean.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ::CloseHandle(f);
    char unixFolder[MAX_PATH * 3] = "";
    {
        // The Unix name of the folder, through Wine's own conversion.
        using UnixName = char*(CDECL*)(LPCWSTR);
        auto convert = reinterpret_cast<UnixName>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        if (!convert) {
            std::printf("drive arrival: not under Wine, passed over\n");
            return;
        }
        char* name = convert(folder.c_str());
        if (name) std::snprintf(unixFolder, sizeof unixFolder, "%s", name);
        if (name) ::HeapFree(::GetProcessHeap(), 0, name);
    }
    wchar_t letter = 0;
    const DWORD drives = ::GetLogicalDrives();
    for (int i = 25; i >= 3 && !letter; --i) {
        if (!(drives & (1u << i))) letter = wchar_t(L'A' + i);
    }
    std::wstring command = L"\"" + bin + L"ovanantimal.exe\" /guard /nofolders";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!letter || !::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, bin.c_str(), &startup, &process)) {
        std::printf("drive arrival: the program could not be started\n");
        return;
    }
    HWND main = nullptr;
    for (int i = 0; i < 600 && !main; ++i) {
        ::Sleep(50);
        main = ::FindWindowA("OvaMainWindow", nullptr);
    }
    ::Sleep(1000);  // start-up done (the tray icon shown)
    // One arrival: a second one would need the scan's finish window closed and the window sent
    // back to the tray from outside.
    double results[1] = {};
    for (double& result : results) {
        if (!main || ::IsWindowVisible(main) || !DefineDrive(letter, unixFolder)) {
            std::printf("drive arrival: the drive could not be defined\n");
            break;
        }
        const double arrived = bench::Seconds();
        while (!::IsWindowVisible(main) && bench::Seconds() - arrived < 10) ::Sleep(10);
        result = bench::Seconds() - arrived;
        ::Sleep(3000);  // the scan's run, then back to the tray for the next arrival
        (void)DefineDrive(letter, "");
        for (HWND finish; (finish = ::FindWindowA("OvaFinish", nullptr)) != nullptr;) {
            ::PostMessageA(finish, WM_CLOSE, 0, 0);
            ::Sleep(200);
        }
    }
    std::printf("drive arrival to scan start (the main window shown for it): %.2f s\n", results[0]);
    ::TerminateProcess(process.hProcess, 0);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    RemoveTree(folder);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "burst" || only == "movedin") Burst(true);
    if (only.empty() || only == "burst") Burst(false);
    if (only.empty() || only == "drive") DriveArrival();
    if (only.empty() || only == "idle") Idle();
    return 0;
}
