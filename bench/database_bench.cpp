// Loading and indexing a generated database of 1,000,000 entries (time and memory), and lookups
// per second through the index against a plain walk over the same lists, in one run. Then the
// same 1,000,000 lines as exact lines (NAME;SIGNATURE;SIZE;CRC32) against their two-field form,
// load time and memory side by side.
// Run: bench/run.sh database (on every processor, unlike the other benchmarks: the load uses
// two), or the .exe under Wine.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "engine/crc32.h"
#include "base/work_beside_win32.h"
#include "engine/database_win32.h"

namespace {

using bench::Seconds;
using bench::XorShift;

struct Memory {
    double privateMiB, peakPrivateMiB, workingSetMiB, peakWorkingSetMiB;
};

Memory MemoryNow() {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof c;
    (void)::GetProcessMemoryInfo(::GetCurrentProcess(), &c, sizeof c);  // zeros if unsupported
    const double mib = 1024.0 * 1024.0;
    return {c.PagefileUsage / mib, c.PeakPagefileUsage / mib, c.WorkingSetSize / mib, c.PeakWorkingSetSize / mib};
}

const char* const kKinds[] = {"WORM", "TH", "VGEN", "W32", "BDS", "WGEN", "SPYWARE", "DR", "EXPLOIT", "MGEN"};

// Writes the database in pieces, so that making it costs the process no memory to speak of.
// Names look like the real ones (10 to 25 characters); one signature in a hundred repeats an
// earlier one. Returns the signatures for the lookups.
std::vector<std::string> WriteDatabase(const std::string& path, int entries, bool exact = false) {
    std::vector<std::string> signatures;
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return signatures;
    XorShift random;
    XorShift facts(0x5EED);
    std::string chunk = "Halvex - External Virus Database";
    for (int i = 0; i < entries; ++i) {
        std::string signature = (i > 0 && random.Next() % 100 == 0) ? signatures[random.Next() % signatures.size()]
                                                                    : SignatureText(random.Next());
        char line[80];
        std::snprintf(line, sizeof line, "\r\n%s.%c%c%c%c.%u;%s", kKinds[random.Next() % 10],
                      'A' + random.Next() % 26, 'A' + random.Next() % 26, 'A' + random.Next() % 26,
                      'A' + random.Next() % 26, unsigned(i), signature.c_str());
        chunk += line;
        if (exact) {
            // The size of a program (1 KiB to 16 MiB) and its CRC, from a generator of their own, so
            // that the names and signatures are those of the two-field form.
            chunk += ";" + std::to_string(1024 + facts.Next() % (16u << 20)) + ";" + SignatureText(facts.Next());
        }
        if (i % 4 == 0) signatures.push_back(signature);  // a sample of the listed signatures
        if (chunk.size() > (1u << 20)) {
            DWORD written = 0;
            (void)::WriteFile(file, chunk.data(), DWORD(chunk.size()), &written, nullptr);
            chunk.clear();
        }
    }
    DWORD written = 0;
    (void)::WriteFile(file, chunk.data(), DWORD(chunk.size()), &written, nullptr);
    ::CloseHandle(file);
    return signatures;
}

// Half of the keys listed, half not (random texts of the same form).
std::vector<std::string> LookupKeys(const std::vector<std::string>& listed, std::size_t count) {
    XorShift random;
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back(i % 2 ? listed[random.Next() % listed.size()] : SignatureText(random.Next() | 1u));
    return keys;
}

std::size_t LinearIndexOf(const VirusDatabase::TextList& signatures, const std::string& key) {
    for (std::size_t i = 0; i < signatures.size(); ++i)
        if (signatures[i] == key) return i;
    return VirusDatabase::npos;
}

// Lookups per second through the index, over the keys repeated to `total` lookups.
double IndexRate(const VirusDatabase& db, const std::vector<std::string>& keys, std::size_t total, std::size_t& hits) {
    hits = 0;
    const double t0 = Seconds();
    for (std::size_t i = 0; i < total; ++i) hits += db.IndexOf(keys[i % keys.size()]) != VirusDatabase::npos;
    return double(total) / (Seconds() - t0);
}

struct LoadFigures {
    double seconds = 1e9;
    double heldMiB = 0, privateMiB = 0;
    std::size_t entries = 0, exact = 0;
};

// The best of a few loads of the file: time, bytes the database holds, private memory it added.
LoadFigures MeasureLoad(const std::string& path, int rounds) {
    LoadFigures best;
    MissingDatabaseActions quiet;
    quiet.showMessage = [](const std::string&, const std::string&, unsigned) {};
    quiet.endProgram = [] {};
    for (int round = 0; round < rounds; ++round) {
        const Memory before = MemoryNow();
        VirusDatabase db;
        const double t0 = Seconds();
        (void)LoadVirusDatabaseFile(path, db, quiet);
        const double seconds = Seconds() - t0;
        const Memory after = MemoryNow();
        if (seconds < best.seconds) best.seconds = seconds;
        best.heldMiB = db.HeldBytes() / (1024.0 * 1024.0);
        best.privateMiB = after.privateMiB - before.privateMiB;
        best.entries = db.size();
        best.exact = db.ExactCount();
    }
    return best;
}

// The same lines in both forms, loaded in turn, three times each, as the programs load them: on
// the processors the process may use (with two or more, the file is read in halves and the index
// built beside the reading), then on one processor only.
bool CompareExactLines(int entries, const char* temp) {
    const std::string base = std::string(temp) + "ova-bench-" + std::to_string(::GetCurrentProcessId());
    const std::string twoField = base + "-2.evd", exact = base + "-4.evd";
    (void)WriteDatabase(twoField, entries, false);
    (void)WriteDatabase(exact, entries, true);
    WIN32_FILE_ATTRIBUTE_DATA a{}, b{};
    (void)::GetFileAttributesExA(twoField.c_str(), GetFileExInfoStandard, &a);
    (void)::GetFileAttributesExA(exact.c_str(), GetFileExInfoStandard, &b);

    DWORD_PTR processMask = 0, systemMask = 0;
    (void)::GetProcessAffinityMask(::GetCurrentProcess(), &processMask, &systemMask);  // zeros if refused
    unsigned processors = 0;
    for (DWORD_PTR m = processMask; m != 0; m &= m - 1) ++processors;
    bool sound = true;
    for (const bool oneProcessor : {false, true}) {
        if (oneProcessor) {
            if (processors < 2) break;  // the first table was one processor's already
            (void)::SetProcessAffinityMask(::GetCurrentProcess(), processMask & (~processMask + 1));  // lowest
        }
        LoadFigures sampled, exactFigures;
        for (int round = 0; round < 3; ++round) {
            const LoadFigures one = MeasureLoad(twoField, 1), two = MeasureLoad(exact, 1);
            if (one.seconds < sampled.seconds) sampled = one;
            if (two.seconds < exactFigures.seconds) exactFigures = two;
        }
        std::printf("\nexact lines against two-field lines (%d lines each, best of 3 loads), %s:\n", entries,
                    ThreadBeside::Worthwhile() ? "two processors or more (read in halves, index built beside the reading)"
                                               : "one processor");
        std::printf("  %-22s %10s %10s %12s %12s %10s\n", "", "file MiB", "load s", "held MiB", "private MiB", "exact");
        std::printf("  %-22s %10.1f %10.3f %12.1f %12.1f %10u\n", "NAME;SIGNATURE", a.nFileSizeLow / 1048576.0,
                    sampled.seconds, sampled.heldMiB, sampled.privateMiB, unsigned(sampled.exact));
        std::printf("  %-22s %10.1f %10.3f %12.1f %12.1f %10u\n", "NAME;SIGNATURE;SIZE;CRC", b.nFileSizeLow / 1048576.0,
                    exactFigures.seconds, exactFigures.heldMiB, exactFigures.privateMiB, unsigned(exactFigures.exact));
        std::printf("  ratio exact / two-field: load time %.2fx, held memory %.2fx, private memory %.2fx (goal: at most 1.25x)\n",
                    exactFigures.seconds / sampled.seconds, exactFigures.heldMiB / sampled.heldMiB,
                    exactFigures.privateMiB / sampled.privateMiB);
        sound = sound && sampled.entries == std::size_t(entries) && exactFigures.entries == std::size_t(entries) &&
                exactFigures.exact == std::size_t(entries);
    }
    if (processors >= 2) (void)::SetProcessAffinityMask(::GetCurrentProcess(), processMask);
    (void)::DeleteFileA(twoField.c_str());
    (void)::DeleteFileA(exact.c_str());
    return sound;
}

}  // namespace

int main() {
    const int entries = 1000000;
    char temp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, temp);
    const std::string path = std::string(temp) + "ova-bench-" + std::to_string(::GetCurrentProcessId()) + ".evd";
    const std::vector<std::string> listed = WriteDatabase(path, entries);
    if (listed.empty()) {
        std::printf("cannot write %s\n", path.c_str());
        return 1;
    }
    WIN32_FILE_ATTRIBUTE_DATA info{};
    (void)::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info);

    const Memory before = MemoryNow();
    VirusDatabase db;
    MissingDatabaseActions quiet;
    quiet.showMessage = [](const std::string&, const std::string&, unsigned) {};
    quiet.endProgram = [] {};
    const double t0 = Seconds();
    const DatabaseLoad loaded = LoadVirusDatabaseFile(path, db, quiet);
    const double loadSeconds = Seconds() - t0;
    const Memory after = MemoryNow();
    (void)::DeleteFileA(path.c_str());
    if (loaded != DatabaseLoad::Loaded || db.size() != std::size_t(entries)) {
        std::printf("load failed: %u entries\n", unsigned(db.size()));
        return 1;
    }

    // The same keys through the index and through a walk of the lists; the walk gets fewer
    // lookups, each of which compares up to a million texts.
    const std::vector<std::string> keys = LookupKeys(listed, 100000);
    std::size_t indexHits = 0, linearHits = 0, agree = 0;
    const double indexRate = IndexRate(db, keys, 4000000, indexHits);
    const std::size_t linearCount = 300;
    const double t1 = Seconds();
    for (std::size_t i = 0; i < linearCount; ++i) {
        const std::size_t at = LinearIndexOf(db.VirusSignatures(), keys[i]);
        linearHits += at != VirusDatabase::npos;
        agree += at == db.IndexOf(keys[i]);
    }
    const double linearRate = double(linearCount) / (Seconds() - t1);

    // The same index with the 611 entries of a database of the program's usual size, with as
    // many distinct keys, so that only the size of the database differs.
    std::string small = "Halvex - External Virus Database";
    for (std::size_t i = 0; i < 611; ++i) small += "\r\nSMALL." + std::to_string(i) + ";" + listed[i];
    const VirusDatabase smallDb(small);
    std::vector<std::string> smallKeys;
    for (std::size_t i = 0; i < keys.size(); ++i) smallKeys.push_back(i % 2 ? listed[i % 611] : keys[i]);
    std::size_t smallHits = 0;
    const double smallRate = IndexRate(smallDb, smallKeys, 4000000, smallHits);
    // Both again with a few keys only, all in the processor's cache: the cost of the lookup
    // itself, without memory latency.
    const std::vector<std::string> hotKeys(keys.begin(), keys.begin() + 64);
    std::vector<std::string> smallHotKeys(smallKeys.begin(), smallKeys.begin() + 64);
    std::size_t ignored = 0;
    const double hotRate = IndexRate(db, hotKeys, 4000000, ignored);
    const double smallHotRate = IndexRate(smallDb, smallHotKeys, 4000000, ignored);

    std::printf("database: %d entries, %.1f MiB of text\n", entries, info.nFileSizeLow / (1024.0 * 1024.0));
    std::printf("load (read, parse, index): %.3f s\n", loadSeconds);
    std::printf("private memory: %.1f MiB before the load, %.1f MiB after (+%.1f MiB held by the lists and index)\n",
                before.privateMiB, after.privateMiB, after.privateMiB - before.privateMiB);
    const double fileBytes = double(info.nFileSizeLow) + double(info.nFileSizeHigh) * 4294967296.0;
    std::printf("held by the database: %.1f MiB, %.2f times the file (private memory: %.2f times)\n",
                db.HeldBytes() / (1024.0 * 1024.0), db.HeldBytes() / fileBytes,
                (after.privateMiB - before.privateMiB) * 1024.0 * 1024.0 / fileBytes);
    std::printf("working set: %.1f MiB before, %.1f MiB after, peak %.1f MiB (+%.1f MiB at the peak of the load)\n",
                before.workingSetMiB, after.workingSetMiB, after.peakWorkingSetMiB,
                after.peakWorkingSetMiB - before.peakWorkingSetMiB);
    std::printf("index lookups:  %12.0f /s  (1,000,000 entries, %.0f ns each; %.0f ns with cached keys)\n", indexRate,
                1e9 / indexRate, 1e9 / hotRate);
    std::printf("index lookups:  %12.0f /s  (611 entries, %.0f ns each; %.0f ns with cached keys)\n", smallRate,
                1e9 / smallRate, 1e9 / smallHotRate);
    std::printf("linear search:  %12.1f /s  (1,000,000 entries)\n", linearRate);
    std::printf("ratio index / linear: %.0fx\n", indexRate / linearRate);
    std::printf("half the keys listed: index hits %u of 4000000, linear hits %u of %u, agreeing %u of %u\n",
                unsigned(indexHits), unsigned(linearHits), unsigned(linearCount), unsigned(agree), unsigned(linearCount));
    const bool exactSound = CompareExactLines(entries, temp);
    return agree == linearCount && exactSound ? 0 : 1;
}
