// The main window's side of the scan run: frmMain as the run's view, and the phases of a scan
// wired to the program's parts.
#include <windows.h>

#include "remedies/hidden_recovery_win32.h"
#include "remedies/memory_scan.h"
#include "remedies/registry.h"
#include "report/report_file.h"
#include "report/report_text.h"
#include "shell/frmMain.h"
#include "ui/message_pump.h"
#include "ui/msgbox.h"

// Sets the scanner panel's pointer to the wait cursor while busy; passing nullptr for not busy
// gives the panel back its ordinary pointer.
void frmMain::SetBusyPointer(bool busy) {
    picGeneral[0].SetMousePointer(busy ? ::LoadCursor(nullptr, IDC_WAIT) : nullptr);
    // Show the new pointer at once when the mouse rests over the panel, not at its next move.
    POINT at{};
    if (::GetCursorPos(&at)) {
        HWND under = ::WindowFromPoint(at);
        // WindowFromPoint gives the deepest window under the mouse, so the test takes the panel
        // and every control on it; a pointer resting over any other window is left alone.
        if (under && (under == picGeneral[0].hwnd() || ::IsChild(picGeneral[0].hwnd(), under)))
            (void)::SendMessageA(under, WM_SETCURSOR, WPARAM(under), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    }
}

void frmMain::FocusHideButton() { cmdHide.Focus(); }

void frmMain::FocusScannerButton() { cmdGeneral[0].Focus(); }

void frmMain::EnableControl(ScanControl control, bool enabled) {
    switch (control) {
        case ScanControl::Scan: cmdScan.Enable(enabled); break;
        case ScanControl::Stop: cmdStop.Enable(enabled); break;
        case ScanControl::Browse: cmdBrowse.Enable(enabled); break;
        case ScanControl::Report: cmdReport.Enable(enabled); break;
        case ScanControl::Delete: cmdDelete.Enable(enabled); break;
        case ScanControl::MenuPictures:
            // Only picMenu[2] is ever created, so exists() skips the lower elements, which have no
            // window to enable.
            for (ui::PictureBox& box : picMenu)
                if (box.exists()) box.Enable(enabled);
            break;
    }
}

void frmMain::SetStatus(const std::string& text) { lblStatus.SetText(text); }

void frmMain::SetCurrentItem(const std::string& text) { lblScan.SetText(text); }

int frmMain::Progress() const { return prgScan.Value(); }

// The value is stored at every call, but while the busy timer holds a paint deferral the bar is
// painted only when the pace is due. With kBusyPaintInterval at 50 ms and ticks about every 10 ms,
// roughly one tick in five paints.
void frmMain::SetProgress(int value) {
    prgScan.SetValue(value);
    // The busy ticks move the value at every tick; the bar shows it at the pace of a paint.
    if (busyPaint_ && busyPaints_.Due()) prgScan.PaintPending();
}

// Resets the bar before a phase; the Counting style gets scrolling mode 2 and every other style
// mode 1. The deferral ends as the function returns, so the four changes paint once.
void frmMain::PrepareProgress(ProgressStyle style) {
    ui::XPProgressBar& bar = prgScan;
    const ui::XPProgressBar::PaintDeferral once(bar);  // four changes, one paint
    bar.SetValue(0);
    bar.SetShowText(true);
    bar.SetOrientation(0);
    bar.SetScrolling(style == ProgressStyle::Counting ? 2 : 1);
}

// A second enable keeps the deferral already held and does not restart the pace. Disabling drops
// the deferral, so the bar paints the value the last tick left.
void frmMain::SetBusyTimer(bool enabled) {
    tmrScan.SetEnabled(enabled);
    if (enabled && !busyPaint_) {
        busyPaint_.emplace(prgScan);
        busyPaints_ = ui::Pace(kBusyPaintInterval);
    }
    if (!enabled) busyPaint_.reset();  // the bar as the last tick left it
}

void frmMain::ShowSpinner(bool visible) { lblAnim.SetVisible(visible); }

// Each option is read from its box at the moment the run asks, so a change made during the run is
// seen by later phases. The final false covers a value outside the enum.
bool frmMain::Option(ScanOption option) const {
    switch (option) {
        case ScanOption::ScanMemory: return chkScanMem.Value();
        case ScanOption::FixRegistry: return chkFixReg.Value();
        case ScanOption::HiddenRecovery: return chkHidden.Value();
        case ScanOption::ReportingOff: return optOffReport.Value();
    }
    return false;
}

std::string frmMain::Location() const { return txtLocation.Text(); }

// noIsDefault puts the default on No, so Enter answers No; any result other than IDYES counts as
// No.
Answer frmMain::Ask(const std::string& text, const std::string& title, bool noIsDefault) {
    const UINT flags = MB_YESNO | MB_ICONQUESTION | (noIsDefault ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
    return ui::MsgBox(hwnd(), text, title, flags) == IDYES ? Answer::Yes : Answer::No;
}

void frmMain::LetMessagesRun() { ui::DoEvents(); }

// Blocks the window's own thread: no messages, timer ticks or paints run until it returns.
void frmMain::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

void frmMain::ShowMainWindow() { Show(); }

void frmMain::ShowError(const std::string& text) {
    (void)ui::MsgBox(hwnd(), text, "Ovan Antimalware", MB_OK | MB_ICONEXCLAMATION);  // only OK to answer
}


namespace {

// The animation label of the hidden-file recovery.
class LabelSpinner final : public SpinnerLabel {
public:
    // Adapts a Label to SpinnerLabel by reading and writing its text; it holds only a reference,
    // so the label must outlive it.
    explicit LabelSpinner(ui::Label& label) : label_(label) {}
    std::string Caption() const override { return label_.Text(); }
    void SetCaption(const std::string& caption) override { label_.SetText(caption); }

private:
    ui::Label& label_;
};

// A snapshot of the settings as the header is written; the extension is the combo's item at its
// current index, and the signature count is the number of entries in lstVirList.
report::ReportHeaderFacts HeaderFacts(frmMain& form) {
    report::ReportHeaderFacts facts;
    facts.date = report::ReportDate();
    facts.startTime = report::ReportTime();
    facts.location = form.txtLocation.Text();
    facts.allFiles = form.optAllFiles.Value();
    facts.chosenExtension = form.cboExt.ItemText(form.cboExt.ListIndex());
    facts.fullReport = form.optFullReport.Value();
    facts.signatureCount = form.lstVirList.ListCount();
    facts.fixRegistry = form.chkFixReg.Value();
    facts.repairData = form.chkRep.Value();
    facts.hiddenRecovery = form.chkHidden.Value();
    facts.scanMemory = form.chkScanMem.Value();
    facts.warningSound = form.chkSound.Value();
    return facts;
}

// The end time is taken when the summary is built, not when the walk stopped.
report::ReportSummaryFacts SummaryFacts(frmMain& form, const ScanValues& state) {
    report::ReportSummaryFacts facts;
    facts.scanMemory = form.chkScanMem.Value();
    facts.processesScanned = state.ProcessesScanned;
    facts.filesScanned = state.FilesScanned;
    facts.filesInfected = state.FilesInfected;
    facts.filesRepaired = state.FilesRepaired;
    facts.filesDetected = form.results.RunRowCount();  // the guard's rows are not the scan's
    facts.filesNotExamined = state.FilesNotExamined;
    facts.foldersNotExamined = state.FoldersNotExamined;
    facts.endTime = report::ReportTime();
    facts.stopRequested = state.StopRequested;
    facts.fullReport = form.optFullReport.Value();
    return facts;
}

}  // namespace

// Runs while scanRun_ is being initialized, the last member, after scan_. The lambdas capture
// references to this window and to scan_, so they are valid only while the window lives.
ScanPhases frmMain::ScanRunPhases() {
    frmMain& form = *this;
    ScanValues& state = scan_;
    ScanPhases phases;
    phases.clearResults = [&form] { form.ClearResults(); };
    phases.countFiles = [&form, &state] { form.CountFiles(state); };
    phases.scanFolder = [&form, &state](const std::string& location) { form.ScanFolder(state, location); };
    phases.presentResults = [&form] { form.PresentResults(); };
    // DoEvents lets the window's messages run during the memory scan, and each examined path is
    // shown in lblScan.
    phases.scanMemory = [&form, &state] {
        ScanMemory(true, state.ProcessesScanned, ui::DoEvents, [&form](const std::string& path) { form.lblScan.SetText(path); },
                   &form.program_.AllowedFiles());
    };
    phases.fixRegistry = [] { FixRegistry(); };
    phases.writeReportHeader = [&form, &state] {
        report::WriteReportHeader(HeaderFacts(form), state.ReportText, state.ReportBody);
        form.SetReportText(state.ReportText);
    };
    // Takes the target from TargetPath so a handed-over path the code page can't spell is still
    // reached; the box's text passed in is not used.
    phases.recoverHidden = [&form, &state](const std::string& /*location: the box's text*/) {
        LabelSpinner spinner(form.lblAnim);
        WindowsRecoveryFiles files;
        const std::wstring target = form.TargetPath();  // the path handed over, whatever the code page spells
        if (form.TargetIsFile()) {
            // The tree of a file is the file.
            std::uint32_t attributes = 0;
            if (files.GetAttributes(target, attributes) && (attributes & (recovery::kHidden | recovery::kSystem)))
                files.SetAttributes(target, recovery::kRecoveredAttributes);
            AdvanceSpinner(spinner);
            form.results.AttributesReset();
            return;
        }
        // Walks the whole tree, checking StopRequested and letting messages run as it goes.
        RecoverHidden(files, target, spinner, state.StopRequested, [] { ui::DoEvents(); });
        form.results.AttributesReset();  // the run's own change to the files it listed
    };
    phases.writeReportSummary = [&form, &state] {
        report::WriteReportSummary(SummaryFacts(form, state), state.ReportBody, state.ReportText);
        form.SetReportText(state.ReportText);
    };
    // Passes the results list's run-row count as detections, the same count the summary uses, so
    // guard rows are left out of both.
    phases.showFinishWindow = [&form, &state] {
        form.ShowFinishWindow(state.FilesScanned, state.FilesInfected, state.FilesRepaired, form.results.RunRowCount());
    };
    phases.writeReportLog = [&state] {
        // Silent by design: a log that can't be written leaves the previous one as it was.
        (void)report::WriteTextFile(report::ReportLogPath(), state.ReportText);
    };
    return phases;
}

