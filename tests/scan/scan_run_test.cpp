// A whole scan run played against a recording view and recording phases: the order of its steps,
// the state of the controls in each phase, the options read when needed, the pauses, Stop, the
// busy tick and a Scan click that arrives while a run is still going.
#include "scan/scan_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* Name(ScanControl c) {
    switch (c) {
    case ScanControl::Scan: return "Scan";
    case ScanControl::Stop: return "Stop";
    case ScanControl::Browse: return "Browse";
    case ScanControl::Report: return "Report";
    case ScanControl::Delete: return "Delete";
    case ScanControl::MenuPictures: return "Menu";
    }
    return "?";
}

// The main window as the run sees it: keeps what the run sets and writes every call to `log`.
class RecordingView final : public ScanView {
public:
    RecordingView() {
        // Idle, as a first run finds it: Scan and Browse enabled, the rest disabled.
        for (ScanControl c : {ScanControl::Scan, ScanControl::Browse, ScanControl::MenuPictures}) enabled[c] = true;
        for (ScanControl c : {ScanControl::Stop, ScanControl::Report, ScanControl::Delete}) enabled[c] = false;
    }

    void SetBusyPointer(bool busy) override { Log(busy ? "pointer busy" : "pointer default"), this->busy = busy; }
    void FocusHideButton() override { Log("focus Hide"); }
    void FocusScannerButton() override { Log("focus Scanner"); }
    void EnableControl(ScanControl c, bool on) override {
        Log(std::string(on ? "enable " : "disable ") + Name(c));
        enabled[c] = on;
    }
    void SetStatus(const std::string& text) override { Log("status " + text), status = text; }
    void SetCurrentItem(const std::string& text) override { Log("item " + text), item = text; }
    int Progress() const override { return progress; }
    void SetProgress(int value) override { Log("progress " + std::to_string(value)), progress = value; }
    void PrepareProgress(ProgressStyle s) override {
        Log(s == ProgressStyle::Counting ? "bar counting" : "bar walking");
        style = s;
        progress = 0;
    }
    void SetBusyTimer(bool on) override { Log(on ? "timer on" : "timer off"), timer = on; }
    void ShowSpinner(bool visible) override { Log(visible ? "spinner shown" : "spinner hidden"), spinner = visible; }
    bool Option(ScanOption o) const override { return options.count(o) > 0; }
    std::string Location() const override { return "C:\\Data"; }
    Answer Ask(const std::string& text, const std::string& title, bool noIsDefault) override {
        Log("ask " + title + ": " + text + (noIsDefault ? " [No]" : " [Yes]"));
        return answer;
    }
    void LetMessagesRun() override {
        Log("messages");
        if (onMessages) onMessages();
    }
    void Sleep(std::uint32_t ms) override {
        Log("sleep " + std::to_string(ms));
        sleeps.push_back(ms);
    }
    void ShowMainWindow() override { Log("show main"); }
    void ShowError(const std::string& text) override {
        Log("error " + text);
        if (onError) onError(text);
    }

    void Log(const std::string& line) { log.push_back(line); }

    std::vector<std::string> log;
    std::map<ScanControl, bool> enabled;
    std::set<ScanOption> options;
    std::string status = "Waiting For Instruction", item;
    int progress = 0;
    ProgressStyle style = ProgressStyle::Walking;
    bool timer = false, spinner = false, busy = false;
    Answer answer = Answer::No;
    std::vector<std::uint32_t> sleeps;
    std::function<void()> onMessages;
    std::function<void(const std::string&)> onError;
};

// What the window shows while a phase runs, as the state table of the run describes it.
struct Snapshot {
    std::set<std::string> enabled;  // of Scan, Stop, Browse, Report, Delete
    int progress;
    bool timer;
    bool operator==(const Snapshot& o) const {
        return enabled == o.enabled && progress == o.progress && timer == o.timer;
    }
};

std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
    os << "{";
    for (const std::string& e : s.enabled) os << e << " ";
    return os << "} progress " << s.progress << (s.timer ? " timer" : "");
}

// A run with every phase recorded: each phase logs its name and remembers the window's state.
struct Fixture {
    ScanValues state;
    RecordingView view;
    std::map<std::string, Snapshot> seen;
    std::map<std::string, std::function<void()>> during;  // extra action inside a phase
    std::unique_ptr<ScanRun> run;

    Fixture() {
        auto phase = [this](const std::string& name) {
            return [this, name] {
                view.Log("phase " + name);
                std::set<std::string> on;
                for (const auto& [c, e] : view.enabled)
                    if (e && c != ScanControl::MenuPictures) on.insert(Name(c));
                seen[name] = Snapshot{on, view.progress, view.timer};
                if (during.count(name)) during[name]();
            };
        };
        auto located = [this, phase](const std::string& name) {
            return [this, name, phase](const std::string& location) {
                view.Log("location " + location);
                phase(name)();
            };
        };
        ScanPhases p;
        p.clearResults = phase("clear");
        p.scanMemory = phase("memory");
        p.fixRegistry = phase("registry");
        p.writeReportHeader = phase("header");
        p.countFiles = phase("count");
        p.scanFolder = located("walk");
        p.recoverHidden = located("recover");
        p.writeReportSummary = phase("summary");
        p.showFinishWindow = phase("finish");
        p.writeReportLog = phase("log");
        p.presentResults = phase("present");
        run = std::make_unique<ScanRun>(state, view, p);
    }

    std::vector<std::string> Phases() const {
        std::vector<std::string> names;
        for (const std::string& line : view.log)
            if (line.rfind("phase ", 0) == 0) names.push_back(line.substr(6));
        return names;
    }
};

}  // namespace

TEST(ScanRun, EveryStepInOrder) {
    Fixture f;
    f.view.options = {ScanOption::ScanMemory, ScanOption::FixRegistry, ScanOption::HiddenRecovery};
    f.run->RunScan();
    const std::vector<std::string> expected = {
        "pointer busy", "focus Hide",
        "disable Browse", "disable Scan", "disable Report", "disable Delete", "disable Menu",
        "phase clear",
        "status Scanning Memory", "messages", "phase memory", "sleep 250",
        "status Repairing Registry", "messages", "phase registry", "sleep 250",
        "bar counting", "timer on",
        "status Preparing To Scan", "item Please wait and do not open any application.", "messages",
        "phase header", "phase count", "timer off", "sleep 500",
        "bar walking", "enable Stop", "status Scanning File", "messages",
        "location C:\\Data", "phase walk",
        "enable Scan", "disable Stop",
        "spinner shown", "status Applying Attributes", "messages", "location C:\\Data", "phase recover",
        "spinner hidden",
        "enable Report", "phase summary", "progress 100", "status Scan Progress Finished", "item ", "sleep 500",
        "phase finish", "show main", "phase log", "phase present",
        "enable Menu", "pointer default", "focus Scanner", "enable Browse",
    };
    EXPECT_EQ(f.view.log, expected);
}

TEST(ScanRun, OptionalPhasesAndTheFourPauses) {
    using O = ScanOption;
    const struct {
        std::set<ScanOption> options;
        std::vector<std::string> phases;
        bool reportEnabled;
    } cases[] = {
        {{}, {"clear", "header", "count", "walk", "summary", "finish", "log", "present"}, true},
        {{O::ScanMemory}, {"clear", "memory", "header", "count", "walk", "summary", "finish", "log", "present"}, true},
        {{O::FixRegistry}, {"clear", "registry", "header", "count", "walk", "summary", "finish", "log", "present"}, true},
        {{O::HiddenRecovery}, {"clear", "header", "count", "walk", "recover", "summary", "finish", "log", "present"}, true},
        {{O::ReportingOff}, {"clear", "header", "count", "walk", "summary", "finish", "present"}, false},
        {{O::ScanMemory, O::FixRegistry, O::HiddenRecovery, O::ReportingOff},
         {"clear", "memory", "registry", "header", "count", "walk", "recover", "summary", "finish", "present"}, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.view.options = c.options;
        f.run->RunScan();
        EXPECT_EQ(f.Phases(), c.phases);
        // Both 250 ms pauses are waited whether their phase ran or not.
        EXPECT_EQ(f.view.sleeps, (std::vector<std::uint32_t>{250, 250, 500, 500}));
        EXPECT_EQ(f.view.enabled[ScanControl::Report], c.reportEnabled);
        EXPECT_FALSE(f.view.spinner);
    }
}

TEST(ScanRun, ControlsAndBarInEachPhase) {
    for (bool reportingOff : {false, true}) {
        Fixture f;
        f.view.options = {ScanOption::ScanMemory, ScanOption::FixRegistry, ScanOption::HiddenRecovery};
        if (reportingOff) f.view.options.insert(ScanOption::ReportingOff);
        f.view.progress = 63;  // as the last run left it
        f.during["walk"] = [&] { f.view.SetProgress(41); };
        f.run->RunScan();

        using S = std::set<std::string>;
        const S afterWalk = reportingOff ? S{"Scan"} : S{"Scan", "Report"};
        const std::map<std::string, Snapshot> expected = {
            {"memory", {{}, 63, false}},
            {"registry", {{}, 63, false}},
            {"count", {{}, 0, true}},
            {"walk", {{"Stop"}, 0, false}},
            {"recover", {{"Scan"}, 41, false}},
            {"summary", {afterWalk, 41, false}},
            {"finish", {afterWalk, 100, false}},
            {"present", {afterWalk, 100, false}},
        };
        for (const auto& [phase, snapshot] : expected) EXPECT_EQ(f.seen[phase], snapshot) << phase;
        EXPECT_EQ(f.seen["count"].timer, true);
        EXPECT_EQ(f.view.style, ProgressStyle::Walking);

        // Idle after: Scan, Browse, the menu pictures; Report unless reporting is off; Stop off.
        EXPECT_TRUE(f.view.enabled[ScanControl::Scan]);
        EXPECT_TRUE(f.view.enabled[ScanControl::Browse]);
        EXPECT_TRUE(f.view.enabled[ScanControl::MenuPictures]);
        EXPECT_FALSE(f.view.enabled[ScanControl::Stop]);
        EXPECT_EQ(f.view.enabled[ScanControl::Report], !reportingOff);
        EXPECT_FALSE(f.view.enabled[ScanControl::Delete]) << "the results list's own step enables it";
        EXPECT_FALSE(f.view.busy);
        EXPECT_EQ(f.view.progress, 100);
        EXPECT_EQ(f.view.status, "Scan Progress Finished");
        EXPECT_EQ(f.view.item, "");
    }
}

TEST(ScanRun, OptionsAreReadWhenTheirStepComes) {
    // Changed during the memory scan: the later steps follow the new values.
    Fixture f;
    f.view.options = {ScanOption::ScanMemory};
    f.during["memory"] = [&] {
        f.view.options.insert(ScanOption::FixRegistry);
        f.view.options.insert(ScanOption::HiddenRecovery);
    };
    // Turned off only after the Report button was set: the log is still left out.
    f.during["finish"] = [&] { f.view.options.insert(ScanOption::ReportingOff); };
    f.run->RunScan();
    EXPECT_EQ(f.Phases(), (std::vector<std::string>{"clear", "memory", "registry", "header", "count", "walk",
                                                     "recover", "summary", "finish", "present"}));
    EXPECT_TRUE(f.view.enabled[ScanControl::Report]);

    // Unticked while the walk runs: no recovery.
    Fixture g;
    g.view.options = {ScanOption::HiddenRecovery};
    g.during["walk"] = [&] { g.view.options.clear(); };
    g.run->RunScan();
    EXPECT_EQ(std::count(g.view.log.begin(), g.view.log.end(), "phase recover"), 0);
}

TEST(ScanRun, StateIsResetAfterTheResultsAreCleared) {
    Fixture f;
    f.state.StopRequested = true;  // left set by the last run's Stop
    f.state.ProcessesScanned = 12;
    bool stopSeenByClear = false;
    f.during["clear"] = [&] { stopSeenByClear = f.state.StopRequested; };
    bool stopSeenByWalk = true;
    f.during["walk"] = [&] { stopSeenByWalk = f.state.StopRequested; };
    f.run->RunScan();  // memory scan off: the count is reset all the same
    EXPECT_TRUE(stopSeenByClear);
    EXPECT_FALSE(stopSeenByWalk);
    EXPECT_EQ(f.state.ProcessesScanned, 0);
}

TEST(ScanRun, StopAsksWithNoAsDefault) {
    for (Answer answer : {Answer::No, Answer::Yes}) {
        Fixture f;
        f.view.answer = answer;
        f.view.options = {ScanOption::HiddenRecovery};
        // The click arrives inside the walk's message pump, after a third of the files.
        f.during["walk"] = [&] {
            f.view.SetProgress(33);
            f.run->Stop();
        };
        bool stopSeenByRecovery = false;
        f.during["recover"] = [&] { stopSeenByRecovery = f.state.StopRequested; };
        f.run->RunScan();
        EXPECT_EQ(std::count(f.view.log.begin(), f.view.log.end(),
                             "ask Confirmation: Are you sure you want to stop scan progress? [No]"), 1);
        EXPECT_EQ(f.state.StopRequested, answer == Answer::Yes) << "and it stays so after the run";
        EXPECT_EQ(stopSeenByRecovery, answer == Answer::Yes);
        EXPECT_EQ(f.view.progress, 100) << "the bar ends full, stopped or not";
        EXPECT_EQ(f.Phases().back(), "present") << "a stopped run goes through every remaining step";
    }
}

TEST(ScanRun, ScanClickDuringARunIsIgnored) {
    // Scan is enabled again from the end of the walk; clicks in the recovery's and the finish
    // window's message pauses must not start a second run inside the first.
    Fixture f;
    f.view.options = {ScanOption::HiddenRecovery};
    int clicks = 0;
    f.during["recover"] = [&] { ++clicks, f.run->RunScan(); };
    f.during["finish"] = [&] { ++clicks, f.run->RunScan(); };
    f.run->RunScan();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(std::count(f.view.log.begin(), f.view.log.end(), "phase clear"), 1);
    EXPECT_FALSE(f.run->running());

    // Once the run is over, Scan starts the next one.
    f.during.clear();
    f.run->RunScan();
    EXPECT_EQ(std::count(f.view.log.begin(), f.view.log.end(), "phase clear"), 2);
}

TEST(ScanRun, BusyTickCyclesTheBar) {
    const struct {
        int before, after;
    } cases[] = {{0, 1}, {1, 2}, {57, 58}, {99, 100}, {100, 0}};
    for (const auto& c : cases) {
        Fixture f;
        f.view.progress = c.before;
        f.run->BusyTick();
        EXPECT_EQ(f.view.progress, c.after) << c.before;
    }
}

// An error escaping a phase must not leave the window locked, the pointer busy or the timer on:
// the next scan can start at once, and the user is told once.
TEST(ScanRun, AnErrorInAPhaseLeavesTheWindowReadyForTheNextRun) {
    const std::vector<std::string> phases = {"clear", "memory", "registry", "header", "count", "walk",
                                             "recover", "summary", "finish", "log"};
    for (const std::string& failing : phases) {
        for (const bool outOfMemory : {true, false}) {
            SCOPED_TRACE(failing + (outOfMemory ? ", out of memory" : ", another error"));
            Fixture f;
            f.view.options = {ScanOption::ScanMemory, ScanOption::FixRegistry, ScanOption::HiddenRecovery};
            std::vector<std::string> errors;
            f.view.onError = [&](const std::string& text) { errors.push_back(text); };
            f.during[failing] = [outOfMemory] {
                if (outOfMemory) throw std::bad_alloc();
                throw std::runtime_error("the disk went away");
            };
            f.run->RunScan();
            EXPECT_FALSE(f.run->running());
            EXPECT_FALSE(f.view.timer);
            EXPECT_FALSE(f.view.spinner);
            EXPECT_FALSE(f.view.busy) << "the pointer is the default again";
            for (ScanControl c : {ScanControl::Scan, ScanControl::Browse, ScanControl::MenuPictures, ScanControl::Report})
                EXPECT_TRUE(f.view.enabled[c]) << Name(c);
            EXPECT_FALSE(f.view.enabled[ScanControl::Stop]);
            EXPECT_EQ(f.Phases().back(), "present") << "the list shows what was found so far";
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(outOfMemory ? "not enough memory" : "the disk went away"), std::string::npos);

            f.during.clear();
            f.run->RunScan();
            EXPECT_EQ(std::count(f.view.log.begin(), f.view.log.end(), "phase clear"), 2) << "the next run starts";
        }
    }
}

// A scan nobody watches writes its log before the finish window as well, once: the run after it
// is an ordinary one again. Reporting off writes none.
TEST(ScanRun, UnattendedRunLogsBeforeTheFinishWindowToo) {
    for (bool reportingOff : {false, true}) {
        Fixture f;
        if (reportingOff) f.view.options = {ScanOption::ReportingOff};
        f.run->LogBeforeFinishNextRun();
        f.run->RunScan();
        const std::vector<std::string> unattended =
            reportingOff ? std::vector<std::string>{"clear", "header", "count", "walk", "summary", "finish", "present"}
                         : std::vector<std::string>{"clear", "header", "count", "walk", "summary", "log", "finish", "log",
                                                    "present"};
        EXPECT_EQ(f.Phases(), unattended);
        f.view.log.clear();
        f.run->RunScan();
        const std::vector<std::string> ordinary =
            reportingOff ? std::vector<std::string>{"clear", "header", "count", "walk", "summary", "finish", "present"}
                         : std::vector<std::string>{"clear", "header", "count", "walk", "summary", "finish", "log", "present"};
        EXPECT_EQ(f.Phases(), ordinary);
    }
}
