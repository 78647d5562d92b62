// ovanscan.exe over the generated tree of 20,000 files against the floor program (enumerate the
// tree, open each file, read its first 23000 bytes, close it), alternately in one run; and
// ovanscan --signature over 10,000 of those files against the floor over the same files. Both run
// as programs of their own (the floor is this benchmark started again with --floor), with their
// output redirected to a file: each pays for its start, ovanscan also for loading its database.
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

constexpr int kRounds = 5;

std::wstring BenchFolder() {
    wchar_t exe[MAX_PATH];
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder = exe;
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// Runs `program` (beside this one) with `arguments`, its output into a temporary file; the
// seconds it took, or -1.
double RunProgram(const wchar_t* program, const std::wstring& arguments, DWORD* exitCode, std::string* firstLine = nullptr) {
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
    std::wstring command = Quoted(BenchFolder() + program) + L" " + arguments;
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
    std::wstring floorArguments = L"--floor";
    for (const std::wstring& folder : folders) floorArguments += L" " + Quoted(folder);
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        // Taking turns at going first, so that neither always finds the caches as the other left them.
        DWORD floorFiles = 0, exitCode = 99;
        double floorSeconds = 0, scanSeconds = 0;
        if (round % 2 == 0) {
            floorSeconds = RunProgram(L"console_bench.exe", floorArguments, &floorFiles);
            scanSeconds = RunProgram(L"ovanscan.exe", arguments, &exitCode);
        } else {
            scanSeconds = RunProgram(L"ovanscan.exe", arguments, &exitCode);
            floorSeconds = RunProgram(L"console_bench.exe", floorArguments, &floorFiles);
        }
        if (int(floorFiles) != files) std::printf("  the floor saw %lu files\n", floorFiles);
        const double ratio = (files / scanSeconds) / (floorFiles / floorSeconds);
        ratios.push_back(ratio);
        std::printf("  %-6d %9.2f %11.2f %10.0f %10.0f %8.2f   (exit code %lu)\n", round, floorSeconds, scanSeconds,
                    floorFiles / floorSeconds, files / scanSeconds, ratio, exitCode);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("  ovanscan/floor files per second: min %.2f, median %.2f, max %.2f (target >= 0.9)\n", ratios.front(),
                ratios[ratios.size() / 2], ratios.back());
}

}  // namespace

int main() {
    // The floor program: the files below each folder named, counted in the exit code.
    int files = 0;
    const std::wstring line = ::GetCommandLineW();
    if (line.find(L" --floor") != std::wstring::npos) {
        std::vector<std::wstring> folders;
        std::size_t at = line.find(L" --floor") + 8;
        while ((at = line.find(L'"', at)) != std::wstring::npos) {
            const std::size_t end = line.find(L'"', at + 1);
            folders.push_back(line.substr(at + 1, end - at - 1));
            at = end + 1;
        }
        for (const std::wstring& folder : folders) files += Floor(folder);
        return files;
    }

    const std::wstring root = TreeRoot();
    MakeTree(root);
    (void)Floor(root);  // warms the file system's caches for both
    DWORD code = 0;
    std::string version;
    std::printf("ovanscan --version alone (start, no database): %.2f s\n", RunProgram(L"ovanscan.exe", L"--version", &code, &version));
    std::printf("the floor program over nothing (start alone): %.2f s\n", RunProgram(L"console_bench.exe", L"--floor", &code));

    // The scan over the whole tree (the marker file at its root included): the shipped sample
    // database beside ovanscan, which lists none of the files.
    Compare("ovanscan PATH", kFiles + 1, {root}, L"--quiet " + Quoted(root));

    // --signature over the first ten top folders: 10 x 10 x 100 files.
    std::vector<std::wstring> half;
    std::wstring arguments = L"--signature";
    for (int t = 0; t < kTopFolders / 2; ++t) {
        half.push_back(root + L"\\dir" + std::to_wstring(t));
        arguments += L" " + Quoted(half.back());
    }
    Compare("ovanscan --signature", kFiles / 2, half, arguments);
    return 0;
}
