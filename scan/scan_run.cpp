/*
 * Drives one scan from start to finish. RunScan stops runs from nesting and catches anything Run
 * throws. Run locks the window's controls, calls each handed-in phase in a fixed order with status
 * texts and pauses between them, then unlocks the controls. When a phase throws, RecoverFrom
 * leaves the window as a finished run would. Stop and BusyTick act from inside the message pauses
 * of a run.
 */
#include "scan/scan_run.h"

#include <exception>
#include <new>
#include <utility>

namespace {

// Calls a phase that was handed in; a missing one is a step that does nothing.
template <typename Phase, typename... Args>
void Call(const Phase& phase, Args&&... args) {
    if (phase) phase(std::forward<Args>(args)...);
}

}  // namespace

ScanRun::ScanRun(ScanValues& state, ScanView& view, ScanPhases phases)
    : state_(state), view_(view), phases_(std::move(phases)) {}

void ScanRun::RunScan() {
    // running_ is set before Run and cleared by Done's destructor on every way out, including
    // after a catch, so a Scan click that reaches here during a run's message pauses returns at
    // once.
    if (running_) return;
    running_ = true;
    struct Done {
        bool& running;
        ~Done() { running = false; }
    } done{running_};
    try {
        Run();
    } catch (const std::bad_alloc&) {
        RecoverFrom("There is not enough memory to go on.");
    } catch (const std::exception& e) {
        RecoverFrom(e.what());
    } catch (...) {
        RecoverFrom("An unexpected error occurred.");
    }
}

void ScanRun::RecoverFrom(const std::string& error) {
    ScanView& v = view_;
    // Each step alone: one that fails again must not keep the others from the window.
    const auto step = [](const auto& action) {
        try {
            action();
        } catch (...) {
            // Nothing more can be done for this step; the next ones still run.
        }
    };
    step([&] { v.SetBusyTimer(false); });
    step([&] { v.ShowSpinner(false); });
    step([&] { v.EnableControl(ScanControl::Stop, false); });
    step([&] { v.EnableControl(ScanControl::Scan, true); });
    step([&] { v.EnableControl(ScanControl::Report, !v.Option(ScanOption::ReportingOff)); });
    // The results are still presented, so the list shows the rows the run had found before the
    // error.
    step([&] { Call(phases_.presentResults); });
    step([&] { v.EnableControl(ScanControl::MenuPictures, true); });
    step([&] { v.SetBusyPointer(false); });
    step([&] { v.EnableControl(ScanControl::Browse, true); });
    step([&] { v.SetStatus("Scan Progress Finished"); });
    step([&] { v.SetCurrentItem(""); });
    step([&] { v.ShowError("The scan ended early because of an error:\r\n" + error); });
}

void ScanRun::Run() {
    ScanView& v = view_;
    v.SetBusyPointer(true);
    v.FocusHideButton();
    for (ScanControl c : {ScanControl::Browse, ScanControl::Scan, ScanControl::Report, ScanControl::Delete,
                          ScanControl::MenuPictures})
        v.EnableControl(c, false);
    Call(phases_.clearResults);
    // This is cleared only after clearResults; a Stop left over from an earlier run would
    // otherwise end this walk at its first file.
    state_.StopRequested = false;
    state_.ProcessesScanned = 0;

    if (v.Option(ScanOption::ScanMemory)) {
        v.SetStatus("Scanning Memory");
        v.LetMessagesRun();
        Call(phases_.scanMemory);
    }
    // Sleep lets no messages run, so these pauses only delay the run.
    v.Sleep(250);
    if (v.Option(ScanOption::FixRegistry)) {
        v.SetStatus("Repairing Registry");
        v.LetMessagesRun();
        Call(phases_.fixRegistry);
    }
    v.Sleep(250);

    v.PrepareProgress(ProgressStyle::Counting);
    v.SetBusyTimer(true);
    v.SetStatus("Preparing To Scan");
    v.SetCurrentItem("Please wait and do not open any application.");
    v.LetMessagesRun();
    Call(phases_.writeReportHeader);
    Call(phases_.countFiles);
    v.SetBusyTimer(false);
    v.Sleep(500);

    v.PrepareProgress(ProgressStyle::Walking);
    v.EnableControl(ScanControl::Stop, true);
    v.SetStatus("Scanning File");
    v.LetMessagesRun();
    Call(phases_.scanFolder, v.Location());
    // From here on a Scan click can arrive during the recovery's LetMessagesRun; the running_
    // check in RunScan turns it away.
    v.EnableControl(ScanControl::Scan, true);
    v.EnableControl(ScanControl::Stop, false);

    if (v.Option(ScanOption::HiddenRecovery)) {
        v.ShowSpinner(true);
        v.SetStatus("Applying Attributes");
        v.LetMessagesRun();
        Call(phases_.recoverHidden, v.Location());
        v.ShowSpinner(false);
    }
    v.EnableControl(ScanControl::Report, !v.Option(ScanOption::ReportingOff));
    Call(phases_.writeReportSummary);
    v.SetProgress(100);
    v.SetStatus("Scan Progress Finished");
    v.SetCurrentItem("");
    v.Sleep(500);

    // The flag is cleared whether or not this log was written, so it applies to one run only. With
    // the flag set and reporting on, writeReportLog runs twice: before the finish window and after
    // it.
    if (logBeforeFinish_ && !v.Option(ScanOption::ReportingOff)) Call(phases_.writeReportLog);
    logBeforeFinish_ = false;
    Call(phases_.showFinishWindow);
    v.ShowMainWindow();
    if (!v.Option(ScanOption::ReportingOff)) Call(phases_.writeReportLog);
    Call(phases_.presentResults);

    v.EnableControl(ScanControl::MenuPictures, true);
    v.SetBusyPointer(false);
    v.FocusScannerButton();
    v.EnableControl(ScanControl::Browse, true);
}

void ScanRun::Stop() {
    if (view_.Ask("Are you sure you want to stop scan progress?", "Confirmation", true) == Answer::Yes)
        state_.StopRequested = true;
}

void ScanRun::BusyTick() {
    const int value = view_.Progress();
    // For example, 99 becomes 100 and 100 wraps to 0, so the counting bar keeps cycling.
    view_.SetProgress(value < 100 ? value + 1 : 0);
}
