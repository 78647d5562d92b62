// The process walk against a recorded system: which processes are examined, what happens to each
// and in which order, and that every snapshot is let go.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "remedies/process_walk.h"

using namespace std::string_literals;

namespace {

// A recorded process. Its id is what the system snapshot lists, and moduleReadable decides whether
// FirstModule and FirstModuleWide on its own snapshot succeed.
struct FakeProcess {
    std::uint32_t id;
    std::int32_t handle;  // what a snapshot of this process returns; 0 or below: none was taken
    bool moduleReadable;
    std::string exePath;  // the raw szExePath field
    std::wstring wideExePath = {};  // the field of the wide record; empty: it can't be read
};

// A 260-character szExePath field: the path, its NUL, and whatever the rest of the field held.
std::string Field(const std::string& path, const std::string& rest = "") {
    // Everything after the first NUL is noise the walk must ignore. resize pads with NULs up to
    // 260 and would cut a longer path plus rest down to 260. Example: "C:\A.exe" with a
    // 25-character rest fills 8 + 1 + 25 bytes, followed by 226 NULs.
    std::string field = path + '\0' + rest;
    field.resize(260, '\0');
    return field;
}

class FakeSystem;

// A snapshot that lists processes when processId_ is 0 and describes one process otherwise.
// Construction and destruction adjust system_.openSnapshots, and the destructor logs "close <id>",
// so tests can see when each snapshot is let go.
class FakeSnapshot final : public ProcessSnapshot {
public:
    FakeSnapshot(FakeSystem& system, std::uint32_t processId);
    ~FakeSnapshot() override;
    bool IsOpen() const override;
    bool FirstProcess(std::uint32_t& processId) override;
    bool NextProcess(std::uint32_t& processId) override;
    bool FirstModule(std::string& exePath) override;
    bool FirstModuleWide(std::wstring& exePath) override;

private:
    FakeSystem& system_;
    std::uint32_t processId_;
    // Index into system_.processes of the entry NextProcess reports next. FirstProcess rewinds it
    // to 0, and each successful call moves it on by one.
    std::size_t next_ = 0;
};

class FakeSystem final : public ProcessSystem {
public:
    // The handle that the system snapshot (id 0) reports. Tests set it to 0 or -1 so that the
    // whole walk lists nothing.
    std::int32_t systemHandle = 4;
    std::vector<FakeProcess> processes;
    // Every call the walk makes, in order: "snapshot N", "end N", "close N", plus the lines
    // RecordedSteps adds. Ended reads the ids back out of it.
    std::vector<std::string> log;
    // Snapshots alive right now. Each test expects 0 after the walk, so a snapshot the walk keeps
    // alive shows up here.
    int openSnapshots = 0;

    std::unique_ptr<ProcessSnapshot> Snapshot(std::uint32_t processId) override {
        log.push_back("snapshot " + std::to_string(processId));
        return std::make_unique<FakeSnapshot>(*this, processId);
    }
    void EndProcess(std::uint32_t processId) override { log.push_back("end " + std::to_string(processId)); }

    const FakeProcess* Find(std::uint32_t id) const {
        for (const FakeProcess& p : processes)
            if (p.id == id) return &p;
        return nullptr;
    }
    // Ids taken from the lines that begin with "end ". Because the result is a set, a log holding
    // "end 8", "close 8", "end 8" gives {8}.
    std::set<std::uint32_t> Ended() const {
        std::set<std::uint32_t> ended;
        for (const std::string& line : log)
            if (line.rfind("end ", 0) == 0) ended.insert(std::uint32_t(std::stoul(line.substr(4))));
        return ended;
    }
};

FakeSnapshot::FakeSnapshot(FakeSystem& system, std::uint32_t processId) : system_(system), processId_(processId) {
    ++system_.openSnapshots;
}
FakeSnapshot::~FakeSnapshot() {
    --system_.openSnapshots;
    system_.log.push_back("close " + std::to_string(processId_));
}
bool FakeSnapshot::IsOpen() const {
    // The system snapshot's usability comes from systemHandle, not from a listed entry with id 0.
    if (processId_ == 0) return system_.systemHandle > 0;
    const FakeProcess* p = system_.Find(processId_);
    return p && p->handle > 0;
}
bool FakeSnapshot::FirstProcess(std::uint32_t& processId) {
    next_ = 0;
    return NextProcess(processId);
}
bool FakeSnapshot::NextProcess(std::uint32_t& processId) {
    // Like Tool Help: only the system snapshot lists processes, and only through a usable handle.
    if (processId_ != 0 || !IsOpen() || next_ >= system_.processes.size()) return false;
    processId = system_.processes[next_++].id;
    return true;
}
bool FakeSnapshot::FirstModule(std::string& exePath) {
    const FakeProcess* p = system_.Find(processId_);
    // The system snapshot has no module to report. An unreadable module makes the walk drop the
    // process before any pause or lookup, as the expected logs show.
    if (processId_ == 0 || !p || !p->moduleReadable) return false;
    exePath = p->exePath;
    return true;
}

bool FakeSnapshot::FirstModuleWide(std::wstring& exePath) {
    const FakeProcess* p = system_.Find(processId_);
    // An empty wideExePath makes this fail, so a process with only an ANSI path gives no wide path
    // even when its module is readable.
    if (processId_ == 0 || !p || !p->moduleReadable || p->wideExePath.empty()) return false;
    exePath = p->wideExePath;
    return true;
}

// The scan's other steps, recorded into the same log.
struct RecordedSteps {
    // Paths findSignature reports as infected. The set compares whole strings, so each entry must
    // match the path as the walk passes it, cut at the NUL.
    std::set<std::string> infected;
    // The lambdas keep references to system and to this object, so both must outlive the
    // ScanProcesses call that uses the returned steps.
    MemoryScanSteps Steps(FakeSystem& system, bool withLabel = true) {
        MemoryScanSteps s;
        s.letMessagesRun = [&system] { system.log.push_back("messages"); };
        s.sleep = [&system](std::uint32_t ms) { system.log.push_back("sleep " + std::to_string(ms)); };
        s.findSignature = [&system, this](const std::string& path) {
            system.log.push_back("lookup " + path);
            return infected.count(path) > 0;
        };
        s.longPath = [&system](const std::string& path) {
            system.log.push_back("long " + path);
            // The "LONG " prefix lets the log show that the label gets the long form while the
            // lookup still gets the path as read.
            return "LONG " + path;
        };
        if (withLabel) s.showCurrentItem = [&system](const std::string& text) { system.log.push_back("show " + text); };
        return s;
    }
};

// Expected lines for one process that passes every check, in this order: snapshot, message pump,
// 10 ms pause, long path and label (only with progress), lookup, end (only when infected), close.
// For id 8 without progress: snapshot 8, messages, sleep 10, lookup C:\A.exe, close 8.
std::vector<std::string> Examined(bool showProgress, const std::string& id, const std::string& path, bool infected) {
    std::vector<std::string> lines = {"snapshot " + id, "messages", "sleep 10"};
    if (showProgress) {
        lines.push_back("long " + path);
        lines.push_back("show LONG " + path);
    }
    lines.push_back("lookup " + path);
    if (infected) lines.push_back("end " + id);
    lines.push_back("close " + id);
    return lines;
}

// One entry for each way the walk treats a process. Id 0 is skipped without a snapshot, 12 and 16
// get a snapshot that is closed at once, 8 is examined and kept, and 20 is examined and ended.
FakeSystem MixedSystem() {
    FakeSystem system;
    system.processes = {
        {0, 40, true, Field("C:\\Idle.exe")},  // the system's idle entry: never examined
        {8, 44, true, Field("C:\\A.exe", "leftover of a longer path")},
        {12, -1, true, Field("C:\\Denied.exe")},   // its snapshot can't be taken
        {16, 48, false, Field("C:\\NoModule.exe")},  // its first module can't be read
        {20, 52, true, Field("C:\\B.exe")},
    };
    return system;
}

}  // namespace

// The first call gets a 260-byte buffer. A result above that size leads to exactly one retry with
// that size as the buffer. A zero result, or a second result that is too long, gives NULs the
// length of the last buffer instead of whatever the call wrote.
TEST(LongPathWith, BufferSizesAndFailures) {
    struct Call {
        std::uint32_t size;
        std::string path;
    };
    // Each answer: what is written into the buffer (up to its size) and the value returned.
    struct Answer {
        std::string written;
        std::uint32_t result;
    };
    const std::string p300(300, 'p');
    const std::string p260(260, 'q');
    // In "exactly 260 returned", a result equal to the buffer size is taken as the path's length
    // and not as a request for more room. "too long twice" shows there is no third call after 400
    // comes back for a 301-byte buffer.
    const struct {
        const char* name;
        std::vector<Answer> answers;
        std::vector<std::uint32_t> sizes;
        std::string expected;
    } cases[] = {
        {"fails", {{"", 0}}, {260}, std::string(260, '\0')},
        {"fails after writing", {{"C:\\junk", 0}}, {260}, std::string(260, '\0')},
        {"fits", {{"C:\\Program Files\\X.EXE", 22}}, {260}, "C:\\Program Files\\X.EXE"},
        {"exactly 260 returned", {{p260, 260}}, {260}, p260},
        {"too long, then fits", {{"", 301}, {p300, 300}}, {260, 301}, p300},
        {"too long, then fails", {{"", 301}, {"", 0}}, {260, 301}, std::string(301, '\0')},
        {"too long, then fails after writing", {{"", 301}, {p300, 0}}, {260, 301}, std::string(301, '\0')},
        {"too long twice", {{"", 301}, {"", 400}}, {260, 301}, std::string(301, '\0')},
    };
    for (const auto& c : cases) {
        std::vector<Call> calls;
        // Records each call and answers from the case's list in order. answers.at throws if the
        // helper makes more calls than the case provides.
        const LongPathCall call = [&](const char* path, char* buffer, std::uint32_t size) -> std::uint32_t {
            const bool allNul = std::string(buffer, size) == std::string(size, '\0');
            EXPECT_TRUE(allNul) << c.name << ": every call gets a buffer of NULs";
            const Answer& a = c.answers.at(calls.size());
            calls.push_back({size, path});
            std::copy(a.written.begin(), a.written.begin() + std::min<std::size_t>(a.written.size(), size), buffer);
            return a.result;
        };
        EXPECT_EQ(LongPathWith("C:\\PROGRA~1\\X.EXE", call), c.expected) << c.name;
        ASSERT_EQ(calls.size(), c.sizes.size()) << c.name;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].size, c.sizes[i]) << c.name;
            EXPECT_EQ(calls[i].path, "C:\\PROGRA~1\\X.EXE") << c.name;
        }
    }
}

// Every step of a scan, in order, with and without progress.
TEST(ScanProcesses, ExaminesEachProcessInOrder) {
    for (const bool showProgress : {true, false}) {
        SCOPED_TRACE(showProgress ? "ShowProgress True" : "ShowProgress False");
        FakeSystem system = MixedSystem();
        RecordedSteps steps;
        steps.infected = {"C:\\B.exe"};
        // The count starts at 5 to show it is added to, not reset. With progress, the examined
        // processes 8 and 20 raise it to 7. Without progress it stays 5, and 12 and 16 never
        // count.
        std::int32_t scanned = 5;
        ScanProcesses(system, showProgress, steps.Steps(system), scanned);

        std::vector<std::string> expected = {"snapshot 0"};
        for (const auto& line : Examined(showProgress, "8", "C:\\A.exe", false)) expected.push_back(line);
        for (const char* line : {"snapshot 12", "close 12", "snapshot 16", "close 16"}) expected.push_back(line);
        for (const auto& line : Examined(showProgress, "20", "C:\\B.exe", true)) expected.push_back(line);
        expected.push_back("close 0");
        EXPECT_EQ(system.log, expected);
        EXPECT_EQ(scanned, showProgress ? 7 : 5);
        EXPECT_EQ(system.openSnapshots, 0);
    }
}

// Handles are signed. Every value at or below zero, down to INT_MIN, leaves the process unexamined
// and not ended. Every positive value up to INT_MAX lets it be examined.
TEST(ScanProcesses, SnapshotHandlesAboveZeroAreUsable) {
    const struct {
        std::int32_t handle;
        bool examined;
    } cases[] = {
        {-1, false}, {0, false}, {-2, false}, {INT_MIN, false}, {1, true}, {4, true}, {INT_MAX, true},
    };
    for (const auto& c : cases) {
        FakeSystem system;
        system.processes = {{8, c.handle, true, Field("C:\\A.exe")}};
        RecordedSteps steps;
        steps.infected = {"C:\\A.exe"};
        std::int32_t scanned = 0;
        ScanProcesses(system, true, steps.Steps(system), scanned);
        EXPECT_EQ(scanned, c.examined ? 1 : 0) << c.handle;
        EXPECT_EQ(system.Ended(), c.examined ? std::set<std::uint32_t>{8} : std::set<std::uint32_t>{}) << c.handle;
        EXPECT_EQ(system.openSnapshots, 0) << c.handle;
    }
}

TEST(ScanProcesses, UnusableSystemSnapshotExaminesNothing) {
    // With the system snapshot unusable, no process snapshot is taken at all and the count keeps
    // its starting 3.
    for (const std::int32_t handle : {-1, 0}) {
        FakeSystem system = MixedSystem();
        system.systemHandle = handle;
        RecordedSteps steps;
        std::int32_t scanned = 3;
        ScanProcesses(system, true, steps.Steps(system), scanned);
        EXPECT_EQ(system.log, (std::vector<std::string>{"snapshot 0", "close 0"})) << handle;
        EXPECT_EQ(scanned, 3);
    }
}

// Each process is looked up by itself: two started from one infected file are both ended, and
// every examined process counts, infected or not. Without a label the count still runs.
TEST(ScanProcesses, EndsEveryInfectedProcessAndCountsAll) {
    // Ids 8 and 16 share one infected path, and 8 has extra bytes after its NUL. Id 20 has a
    // second infected path. The count of 5 comes from showProgress being on, although the steps
    // have no label.
    FakeSystem system;
    system.processes = {
        {4, 4, true, Field("C:\\Windows\\explorer.exe")}, {8, 8, true, Field("C:\\Temp\\bad.exe", "x")},
        {12, 12, true, Field("C:\\Temp\\good.exe")},      {16, 16, true, Field("C:\\Temp\\bad.exe")},
        {20, 20, true, Field("C:\\Other\\bad.exe")},
    };
    RecordedSteps steps;
    steps.infected = {"C:\\Temp\\bad.exe", "C:\\Other\\bad.exe"};
    std::int32_t scanned = 0;
    ScanProcesses(system, true, steps.Steps(system, false), scanned);
    EXPECT_EQ(system.Ended(), (std::set<std::uint32_t>{8, 16, 20}));
    EXPECT_EQ(scanned, 5);
    EXPECT_EQ(system.openSnapshots, 0);
}

TEST(EndProcessesStartedFrom, ExactPathsOnly) {
    const std::string path = "C:\\Temp\\A.exe";
    FakeSystem system;
    system.processes = {
        {0, 4, true, Field(path)},
        {8, 8, true, Field(path)},
        {12, 12, true, Field("C:\\TEMP\\A.EXE")},
        {16, 16, true, Field(path, "C:\\Temp\\B.exe")},
        {20, 20, true, Field("C:\\Temp\\A.exe ")},
        {24, 24, true, Field("C:\\Temp\\A.ex")},
        {28, 28, true, Field("c:\\Temp\\A.exe")},
        {32, -1, true, Field(path)},
        {36, 36, false, Field(path)},
        {40, 40, true, Field("C:/Temp/A.exe")},
        {44, 44, true, Field("\\??\\C:\\Temp\\A.exe")},
        {48, 48, true, Field(path)},
    };
    EndProcessesStartedFrom(system, path);
    EXPECT_EQ(system.Ended(), (std::set<std::uint32_t>{8, 16, 48}));
    EXPECT_EQ(system.openSnapshots, 0);
    // Nothing but Tool Help and the ends: no pauses, no lookups.
    for (const std::string& line : system.log)
        EXPECT_TRUE(line.rfind("snapshot ", 0) == 0 || line.rfind("close ", 0) == 0 || line.rfind("end ", 0) == 0)
            << line;
}

// The wide overload uses only FirstModuleWide. Id 20 has a matching ANSI field but no readable
// wide record, so it is not ended. Text after the wide NUL (id 16) is ignored, just as in the ANSI
// walk.
TEST(EndProcessesStartedFrom, WidePathsCompareAsTheyAre) {
    // Two names the ANSI code page spells alike ("???.exe"): only the file's own copies end.
    const std::wstring beetle = L"C:\\T\\\x0416\x0443\x043A.exe";
    const std::wstring world = L"C:\\T\\\x041C\x0438\x0440.exe";
    auto wideField = [](const std::wstring& path, const std::wstring& rest = L"") {
        std::wstring field = path + L'\0' + rest;
        field.resize(260, L'\0');
        return field;
    };
    FakeSystem system;
    system.processes = {
        {8, 8, true, Field("C:\\T\\???.exe"), wideField(beetle)},
        {12, 12, true, Field("C:\\T\\???.exe"), wideField(world)},
        {16, 16, true, Field("C:\\T\\???.exe"), wideField(beetle, L"C:\\old.exe")},
        {20, 20, true, Field("C:\\T\\???.exe")},  // the wide record can't be read
        {24, 24, false, Field("C:\\T\\???.exe"), wideField(beetle)},
    };
    EndProcessesStartedFrom(system, beetle);
    EXPECT_EQ(system.Ended(), (std::set<std::uint32_t>{8, 16}));
    EXPECT_EQ(system.openSnapshots, 0);
}
