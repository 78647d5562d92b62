// ovanscan.exe over the generated tree of 20,000 files against the floor (enumerate the tree,
// open each file, read its first 23000 bytes, close it), alternately in one run; and
// ovanscan --signature over 10,000 of those files against the floor over the same files. ovanscan
// runs as it ships: a process of its own with its output redirected to a file, so its start and
// the loading of its database are part of its time.
// Run: bench/run.sh console (pinned to one CPU, the wineserver too).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/walk_tree.h"

namespace {

using namespace bench;

std::wstring BenchFolder() {
    wchar_t exe[MAX_PATH];
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder = exe;
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// Runs ovanscan with `arguments`, its output into a temporary file; the seconds it took, or -1.
double RunOvanscan(const std::wstring& arguments, DWORD* exitCode, std::string* firstLine = nullptr) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring outPath = std::wstring(temp) + L"ova-console-bench.out";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = ::CreateFileW(outPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (out == INVALID_HANDLE_VALUE) return -1;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    std::wstring command = L"\"" + BenchFolder() + L"ovanscan.exe\" " + arguments;
    PROCESS_INFORMATION process{};
    const double start = Seconds();
    if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                          &process)) {
        ::CloseHandle(out);
        return -1;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    const double seconds = Seconds() - start;
    ::GetExitCodeProcess(process.hProcess, exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    if (firstLine) {
        char buffer[512] = "";
        DWORD got = 0;
        ::SetFilePointer(out, 0, nullptr, FILE_BEGIN);
        ::ReadFile(out, buffer, sizeof buffer - 1, &got, nullptr);
        *firstLine = std::string(buffer, got).substr(0, std::string(buffer, got).find('\r'));
    }
    ::CloseHandle(out);
    return seconds;
}

struct Figures {
    std::vector<double> ratios;
    double floorRate = 0, scanRate = 0;
};

void Compare(const char* what, int files, const std::vector<std::wstring>& folders, const std::wstring& arguments) {
    std::printf("%s: %d files\n", what, files);
    std::printf("  %-6s %9s %11s %10s %10s %8s\n", "round", "floor s", "ovanscan s", "floor f/s", "scan f/s", "ratio");
    std::vector<double> ratios;
    for (int round = 0; round < 3; ++round) {
        const double start = Seconds();
        int floorFiles = 0;
        for (const std::wstring& folder : folders) floorFiles += Floor(folder);
        const double floorSeconds = Seconds() - start;
        DWORD exitCode = 99;
        const double scanSeconds = RunOvanscan(arguments, &exitCode);
        if (floorFiles != files) std::printf("  the floor saw %d files\n", floorFiles);
        const double ratio = (files / scanSeconds) / (floorFiles / floorSeconds);
        ratios.push_back(ratio);
        std::printf("  %-6d %9.2f %11.2f %10.0f %10.0f %8.2f   (exit code %lu)\n", round, floorSeconds, scanSeconds,
                    floorFiles / floorSeconds, files / scanSeconds, ratio, exitCode);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("  ovanscan/floor files per second: min %.2f, median %.2f, max %.2f (target >= 0.9)\n", ratios.front(),
                ratios[1], ratios.back());
}

}  // namespace

int main() {
    const std::wstring root = TreeRoot();
    MakeTree(root);
    (void)Floor(root);  // warms the file system's caches for both

    // The scan over the whole tree (the marker file at its root included): the shipped sample
    // database beside ovanscan, which lists none of the files.
    Compare("ovanscan PATH", kFiles + 1, {root}, L"--quiet \"" + root + L"\"");

    // --signature over the first ten top folders: 10 x 10 x 100 files.
    std::vector<std::wstring> half;
    std::wstring arguments = L"--signature";
    for (int t = 0; t < kTopFolders / 2; ++t) {
        half.push_back(root + L"\\dir" + std::to_wstring(t));
        arguments += L" \"" + half.back() + L"\"";
    }
    Compare("ovanscan --signature", kFiles / 2, half, arguments);
    return 0;
}
