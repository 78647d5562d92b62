// The scan run: what the Scan button does, every phase of a scan strung together in one fixed
// order, with the main window's controls locked and unlocked around them, and the Stop button and
// the busy tick of the count. Free of Windows: the window is reached through ScanView, the phases
// are handed in, so a whole run can be played without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "scan/scan_state.h"

// The controls of the main window that the run enables and disables.
enum class ScanControl { Scan, Stop, Browse, Report, Delete, MenuPictures };

// The options the run reads, each at the moment a step needs it.
enum class ScanOption { ScanMemory, FixRegistry, HiddenRecovery, ReportingOff };

// How the progress bar is set up: cycling while the count runs, a percentage while the walk runs.
enum class ProgressStyle { Counting, Walking };

enum class Answer { Yes, No };

// What the run does to the main window. Calls arrive in the order the run makes them.
class ScanView {
public:
    virtual ~ScanView() = default;
    // The hourglass over the scanner panel (true) or its default pointer (false).
    virtual void SetBusyPointer(bool busy) = 0;
    virtual void FocusHideButton() = 0;
    virtual void FocusScannerButton() = 0;
    virtual void EnableControl(ScanControl control, bool enabled) = 0;
    virtual void SetStatus(const std::string& text) = 0;       // the phase label
    virtual void SetCurrentItem(const std::string& text) = 0;  // the current-item label
    virtual int Progress() const = 0;
    virtual void SetProgress(int value) = 0;
    // Value 0, text shown, horizontal, and the scrolling look of `style`.
    virtual void PrepareProgress(ProgressStyle style) = 0;
    virtual void SetBusyTimer(bool enabled) = 0;
    virtual void ShowSpinner(bool visible) = 0;  // the recovery's animation label
    virtual bool Option(ScanOption option) const = 0;
    virtual std::string Location() const = 0;
    // A Yes/No question with the question icon; `noIsDefault` makes No the default button.
    virtual Answer Ask(const std::string& text, const std::string& title, bool noIsDefault) = 0;
    // Lets pending window messages run once.
    virtual void LetMessagesRun() = 0;
    // A plain pause of the thread: no messages run.
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // Shows the main window (back from the tray when it was hidden there).
    virtual void ShowMainWindow() = 0;
    // Tells the user, once, that the run ended early because of an error.
    virtual void ShowError(const std::string& text) = 0;
};

// The phases of a scan, in the order the run calls them. Each may let messages run.
struct ScanPhases {
    std::function<void()> clearResults;
    std::function<void()> scanMemory;          // the memory scan, showing its progress
    std::function<void()> fixRegistry;
    std::function<void()> writeReportHeader;
    std::function<void()> countFiles;
    std::function<void(const std::string& location)> scanFolder;
    std::function<void(const std::string& location)> recoverHidden;
    std::function<void()> writeReportSummary;
    std::function<void()> showFinishWindow;    // modal: returns when the user has closed it
    std::function<void()> writeReportLog;      // HVX.LOG beside the program
    std::function<void()> presentResults;
};

// The run and the two handlers that act on it from inside its message pauses.
class ScanRun {
public:
    ScanRun(ScanValues& state, ScanView& view, ScanPhases phases);

    // The Scan button. A click that arrives while a run is still going (the Scan button is
    // enabled again during the hidden-file recovery) is ignored: no run nests in another. An
    // error that ends a phase early (out of memory) ends the run: the window is left as after a
    // run, ready for the next one, and the user is told what went wrong.
    void RunScan();
    // The Stop button: asks, with No as the default; Yes makes the walk end at its next file.
    void Stop();
    // One tick of the busy timer: the bar moves on by one and starts again after 100.
    void BusyTick();

    bool running() const { return running_; }

    // The next run writes HVX.LOG (unless reporting is off) also before its finish window: a scan
    // nobody watches, such as the guard's of a drive that arrived, leaves its log at once, while
    // the window waits for someone to close it. The log after the window is written as always.
    void LogBeforeFinishNextRun() { logBeforeFinish_ = true; }

private:
    void Run();
    // Every control, the pointer and the busy timer as a finished run leaves them.
    void RecoverFrom(const std::string& error);

    ScanValues& state_;
    ScanView& view_;
    ScanPhases phases_;
    bool running_ = false;
    bool logBeforeFinish_ = false;
};
