// The quarantine against a plain copy, side by side in one run: 1,000 files of 1 MiB moved into
// the store and restored (written, flushed, read back and checked each way) against CopyFileW of
// the same files, and against CopyFileW followed by FlushFileBuffers (what the store's flush alone
// costs), and once more without any flush; the private memory while it runs; and the time the
// Quarantine window takes to list a store of 10,000 entries, first without the store's index. Run: bench/run.sh quarantine (pinned to one CPU, the wineserver too).
// The files are kept in the prefix's temporary folder between runs.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "engine/crc32.h"
#include "remedies/quarantine.h"
#include "remedies/quarantine_win32.h"
#include "shell/frmQuarantine.h"
#include "ui/message_pump.h"

namespace {

using bench::Seconds;

constexpr int kFiles = 1000;
constexpr DWORD kFileSize = 1 << 20;
constexpr int kListEntries = 10000;
double g_deleteSeconds = 0;  // of the last CopyAll's copies, for reference

std::wstring BenchRoot() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"ova-quarantine-bench";
}

std::wstring FileName(int i) { return L"\\file" + std::to_wstring(i) + L".bin"; }

double PrivateMiB() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    return double(std::max(counters.PrivateUsage, counters.PagefileUsage)) / (1024.0 * 1024.0);
}

void MakeFiles(const std::wstring& folder) {
    ::CreateDirectoryW(folder.c_str(), nullptr);
    std::vector<std::uint32_t> bytes(kFileSize / 4);
    bench::XorShift random;
    int made = 0;
    for (int i = 0; i < kFiles; ++i) {
        const std::wstring path = folder + FileName(i);
        if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        for (std::uint32_t& b : bytes) b = random.Next();
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        DWORD written = 0;
        ::WriteFile(file, bytes.data(), kFileSize, &written, nullptr);
        ::CloseHandle(file);
        ++made;
    }
    if (made) std::printf("made %d files of 1 MiB\n", made);
}

// A store of small entries written straight in the store's format (no flush, no verify): the list
// only reads their records.
void MakeListStore(const std::wstring& folder) {
    const std::wstring done = folder + L"\\..\\list-complete";
    if (::GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    ::CreateDirectoryW(folder.c_str(), nullptr);
    std::printf("making a store of %d entries...\n", kListEntries);
    for (int i = 0; i < kListEntries; ++i) {
        QuarantineRecord record;
        record.originalPath = L"C:\\Users\\someone\\Documents\\folder " + std::to_wstring(i % 97) + L"\\file" +
                              std::to_wstring(i) + L".txt";
        record.virusName = "W32.BENCH." + std::to_string(i % 13);
        record.size = 0;
        record.time = 133000000000000000ull + std::uint64_t(i) * 10000000ull;
        std::vector<std::uint8_t> bytes = quarantine_format::Header(record, 0x1234567 + i);
        // The trailer of empty content: CRC 0 and its complement.
        for (std::uint8_t b : {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}) bytes.push_back(b);
        wchar_t name[32];
        std::swprintf(name, 32, L"\\%016X.qtn", unsigned(i));
        HANDLE file = ::CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        ::CloseHandle(file);
    }
    ::CloseHandle(::CreateFileW(done.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

double CopyAll(const std::wstring& from, const std::wstring& to, bool flush) {
    ::CreateDirectoryW(to.c_str(), nullptr);
    const double start = Seconds();
    for (int i = 0; i < kFiles; ++i) {
        const std::wstring target = to + FileName(i);
        ::CopyFileW((from + FileName(i)).c_str(), target.c_str(), FALSE);
        if (flush) {
            HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ::FlushFileBuffers(file);
            ::CloseHandle(file);
        }
    }
    const double seconds = Seconds() - start;
    const double deleteStart = Seconds();
    for (int i = 0; i < kFiles; ++i) ::DeleteFileW((to + FileName(i)).c_str());
    g_deleteSeconds = Seconds() - deleteStart;
    return seconds;
}

// Every file read once in chunks of the store's size: what a pass of reading alone costs.
double ReadAllFiles(const std::wstring& from) {
    std::vector<std::uint8_t> buffer(QuarantineStore::kChunk);
    const double start = Seconds();
    for (int i = 0; i < kFiles; ++i) {
        HANDLE file = ::CreateFileW((from + FileName(i)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        DWORD got = 0;
        while (::ReadFile(file, buffer.data(), DWORD(buffer.size()), &got, nullptr) && got > 0) {
        }
        ::CloseHandle(file);
    }
    return Seconds() - start;
}

struct RoundTrip {
    double quarantine = 0, restore = 0;
    int failed = 0;
    double lowMiB = 1e9, highMiB = 0;
};

RoundTrip QuarantineAndRestore(const std::wstring& files, const std::wstring& store, bool flush = true) {
    RoundTrip r;
    Win32QuarantineFileSystem fs;
    fs.flush = flush;
    QuarantineStore quarantine(fs, store);
    double start = Seconds();
    for (int i = 0; i < kFiles; ++i) {
        if (quarantine.Add(files + FileName(i), "W32.BENCH") != QuarantineFailure::None) ++r.failed;
        if (i % 50 == 0) {
            const double m = PrivateMiB();
            r.lowMiB = std::min(r.lowMiB, m);
            r.highMiB = std::max(r.highMiB, m);
        }
    }
    r.quarantine = Seconds() - start;
    start = Seconds();
    int i = 0;
    for (const QuarantineEntry& entry : quarantine.List()) {
        if (quarantine.Restore(entry, entry.record.originalPath) != RestoreResult::Restored) ++r.failed;
        if (i++ % 50 == 0) {
            const double m = PrivateMiB();
            r.lowMiB = std::min(r.lowMiB, m);
            r.highMiB = std::max(r.highMiB, m);
        }
    }
    r.restore = Seconds() - start;
    return r;
}

// CRC-32 and size of a whole file, read in chunks.
bool Checksum(const std::wstring& path, std::uint32_t& crc, std::uint64_t& size) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    static const clsGetCRC32 engine;
    CrcStream stream(engine);
    std::vector<std::uint8_t> buffer(1 << 20);
    size = 0;
    DWORD got = 0;
    while (::ReadFile(file, buffer.data(), DWORD(buffer.size()), &got, nullptr) && got > 0) {
        stream.Update(buffer.data(), got);
        size += got;
    }
    ::CloseHandle(file);
    crc = stream.Value();
    return true;
}

// One file just over 4 GiB (sparse, with bytes of its own at both ends) moved in and back.
int BigFile(const std::wstring& root) {
    const std::wstring path = root + L"\\big.bin", store = root + L"\\BigStore";
    const std::uint64_t size = (std::uint64_t(1) << 32) + 5;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(size);
    ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    ::SetEndOfFile(file);
    DWORD written = 0;
    for (LONGLONG where : {LONGLONG(0), LONGLONG(size) - 100}) {
        at.QuadPart = where;
        ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
        ::WriteFile(file, "bytes of its own at this end of the file", 40, &written, nullptr);
    }
    ::CloseHandle(file);
    std::uint32_t before = 0, after = 0;
    std::uint64_t sizeBefore = 0, sizeAfter = 0;
    Checksum(path, before, sizeBefore);
    Win32QuarantineFileSystem fs;
    QuarantineStore quarantine(fs, store);
    const double m0 = PrivateMiB();
    double start = Seconds();
    const QuarantineFailure added = quarantine.Add(path, "W32.BIG");
    const double addSeconds = Seconds() - start;
    const double m1 = PrivateMiB();
    const std::vector<QuarantineEntry> entries = quarantine.List();
    start = Seconds();
    const RestoreResult restored = entries.size() == 1 ? quarantine.Restore(entries[0], path) : RestoreResult::Damaged;
    const double restoreSeconds = Seconds() - start;
    Checksum(path, after, sizeAfter);
    std::printf("file of %llu bytes: quarantine %s in %.1f s (record size %llu), restore %s in %.1f s; "
                "CRC %08X -> %08X, size %llu -> %llu; private memory %.1f -> %.1f -> %.1f MiB\n",
                (unsigned long long)size, added == QuarantineFailure::None ? "ok" : "FAILED", addSeconds,
                entries.empty() ? 0ull : (unsigned long long)entries[0].record.size,
                restored == RestoreResult::Restored ? "ok" : "FAILED", restoreSeconds, unsigned(before), unsigned(after),
                (unsigned long long)sizeBefore, (unsigned long long)sizeAfter, m0, m1, PrivateMiB());
    ::DeleteFileW(path.c_str());
    return added == QuarantineFailure::None && restored == RestoreResult::Restored && before == after ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::wstring root = BenchRoot();
    ::CreateDirectoryW(root.c_str(), nullptr);
    // bench/run.sh quarantine runs the main figures; the file over 4 GiB only when asked for
    // (quarantine_bench.exe 4gib): it writes and reads some 16 GiB.
    if (argc > 1 && std::string(argv[1]) == "4gib") return BigFile(root);
    const std::wstring files = root + L"\\files", copies = root + L"\\copies", store = root + L"\\Quarantine";
    const std::wstring listStore = root + L"\\ListStore";
    MakeFiles(files);
    MakeListStore(listStore);

    (void)CopyAll(files, copies, false);  // warms the caches for both
    std::printf("%d files of 1 MiB\n", kFiles);
    std::printf("%-6s %7s %13s %13s %10s %11s %19s %20s\n", "round", "copy s", "copy+flush s", "quarantine s",
                "restore s", "(q+r)/copy", "(q+r)/(copy+flush)", "q+r without flush s");
    const double before = PrivateMiB();
    double low = 1e9, high = 0;
    std::vector<double> ratios;
    for (int round = 0; round < 3; ++round) {
        const double copy = CopyAll(files, copies, false);
        const double copyFlush = CopyAll(files, copies, true);
        const RoundTrip trip = QuarantineAndRestore(files, store);
        const RoundTrip unflushed = QuarantineAndRestore(files, store, false);
        low = std::min(low, trip.lowMiB);
        high = std::max(high, trip.highMiB);
        const double ratio = (trip.quarantine + trip.restore) / copy;
        ratios.push_back(ratio);
        std::printf("%-6d %7.2f %13.2f %13.2f %10.2f %11.2f %19.2f %20.2f%s\n", round, copy, copyFlush, trip.quarantine,
                    trip.restore, ratio, (trip.quarantine + trip.restore) / copyFlush,
                    unflushed.quarantine + unflushed.restore, trip.failed + unflushed.failed ? "  (some failed!)" : "");
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("(quarantine + restore) / copy: median %.2f (target <= 2)\n", ratios[ratios.size() / 2]);
    (void)CopyAll(files, copies, false);
    std::printf("for reference: one pass reading every file %.2f s; deleting the 1,000 copies %.2f s\n",
                ReadAllFiles(files), g_deleteSeconds);
    std::printf("private memory: before %.1f MiB, during %.1f to %.1f MiB, after %.1f MiB\n", before, low, high,
                PrivateMiB());

    // The list of a store of 10,000 entries: the records alone, then the window up to its first
    // paint. The first round is without the store's index (as after an older version's adds).
    Win32QuarantineFileSystem fs;
    ::DeleteFileW((listStore + L"\\" + QuarantineStore::kIndexName).c_str());
    for (int round = 0; round < 3; ++round) {
        double start = Seconds();
        const std::size_t entries = QuarantineStore(fs, listStore).List().size();
        const double records = Seconds() - start;
        frmQuarantine form;
        start = Seconds();
        form.Create(nullptr, listStore);
        form.Refresh();
        form.Show(SW_SHOW);
        ::UpdateWindow(form.hwnd());
        const double window = Seconds() - start;
        ui::DoEvents();
        std::printf("list of %zu entries: records %.3f s, window opened and painted %.3f s (target < 1 s)\n", entries,
                    records, window);
    }
    return 0;
}
