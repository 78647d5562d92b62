// The main window of ovanantimal: the scanner panel and the settings panel in one place, the menu
// bar and the row of image buttons that switch between them, hide the program and end it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scan/scan_state.h"
#include "report/frmFinish.h"
#include "report/frmReport.h"
#include "report/results_list.h"
#include "scan/scan_run.h"
#include "shell/program_control.h"
#include "shell/systray.h"
#include "ui/chameleon_button.h"
#include "ui/controls.h"
#include "ui/fast_label.h"
#include "ui/gdi.h"
#include "ui/images.h"
#include "ui/pace.h"
#include "ui/picture_box.h"
#include "ui/progress_bar.h"
#include "ui/timer.h"
#include "ui/virtual_list_box.h"
#include "ui/window.h"

// It is also the scan run's view (shell/frmMain_scan.cpp).
class frmMain : public ui::Window, private ScanView {
    // Declared before the controls that use them, so they outlive the controls.
    ui::Font font_;          // Tahoma 8.25 pt bold: the window's own
    ui::Font plainFont_;     // Tahoma 8.25 pt
    ui::Font locationFont_;  // Tahoma 9 pt
    ui::Icon versionIcons_[6];  // the pictures before the version box's labels
    shell::ProgramControl& program_;

public:
    explicit frmMain(shell::ProgramControl& program) : program_(program) {}
    ~frmMain() override { Destroy(); }

    // Control and menu ids, for the window's own dispatch and for tests that drive it from outside.
    enum Id {
        IdPanel0 = 100,  // picGeneral(i): IdPanel0 + i
        IdGeneral0 = 110,  // cmdGeneral(i): IdGeneral0 + i
        IdHide = 112,
        IdExit = 113,
        IdPicMenu0 = 115,  // picMenu(i): IdPicMenu0 + i
        IdLocation = 200,
        IdBrowse,
        IdVirFound,
        IdScan,
        IdStop,
        IdReport,
        IdDelete,
        IdProgress,
        IdLblScan,
        IdLblStatus,
        IdLblAnim,
        IdAllFiles = 300,
        IdExt,
        IdCboExt,
        IdFixReg,
        IdRep,
        IdHidden,
        IdScanMem,
        IdSound,
        IdOnTop,
        IdTrans,
        IdHideTitle,
        IdReportDefault,
        IdFullReport,
        IdOffReport,
        IdVirList,
        IdExtGroup,
        IdReportGroup,
        IdQuarantine,
        IdLabel0 = 400,  // lblEmpty(i): IdLabel0 + i
        IdFrame0 = 450,  // fraBox(i): IdFrame0 + i
        IdMnuScanner = 500,
        IdMnuSettings,
        IdMnuDownload,
        IdMnuAbout,  // kept for its number; the item is never in the menu
        IdMnuQuarantine,
        IdMnuUpdate,
    };
    static constexpr int kLabelCount = 34;
    static constexpr int kFrameCount = 9;

    // Creates the window hidden, owned by `owner` (so it has no taskbar button of its own).
    bool Create(HWND owner);

    // The small pictures of the results list (0: infected); before the list, which uses them.
    UniqueImageList ilsGlobal;

    // Bottom row, below the panels.
    ui::ChameleonButton cmdGeneral[2];
    ui::ChameleonButton cmdHide;
    ui::ChameleonButton cmdExit;
    // Only element 2 exists; the lower indexes name no control.
    ui::PictureBox picMenu[3];

    // The two panels: 0 the scanner, 1 the settings.
    ui::PictureBox picGeneral[2];
    // Titles of the boxes (0 to 8), the version box's tree (9 to 13) and the signature count (33).
    ui::Label lblEmpty[kLabelCount];
    // The lines of the boxes, in the order of their titles.
    ui::Frame fraBox[kFrameCount];

    // Scanner panel.
    ui::TextBox txtLocation;
    ui::ChameleonButton cmdBrowse;
    ui::ListView lvwVirFound;
    ui::ChameleonButton cmdScan, cmdStop, cmdReport, cmdDelete;
    ui::XPProgressBar prgScan;
    // The file or process being examined: its text changes far more often than it is painted.
    ui::FastLabel lblScan;
    ui::Label lblStatus, lblAnim;
    ui::Timer tmrScan;
    // The behaviour of lvwVirFound and cmdDelete around a scan.
    ResultsList results{lvwVirFound, cmdDelete, lblStatus};

    // Settings panel.
    ui::PictureBox picExtGroup, picReportGroup;  // each option group in a borderless box of its own
    ui::OptionButton optAllFiles, optExt;
    ui::ComboBox cboExt;
    ui::CheckBox chkFixReg, chkRep, chkHidden, chkScanMem, chkSound, chkQuarantine;
    ui::CheckBox chkOnTop, chkTrans, chkHideTitle;
    ui::OptionButton optReport, optFullReport, optOffReport;
    // The names of the signature database, kept by the database itself (shell/detection_list.h).
    ui::VirtualListBox lstVirList;

    // The tray icon control: "Hide" shows its icon, a double-click or "Restore" takes it away.
    shell::OnSystray systray;

    enum class Fade { ToTransparent, ToOpaque };

    // Hands an address to the shell (the default browser for a web address).
    void OpenURL(const std::string& urlADD, HWND sourceHWND);
    void FadeWindow(Fade direction);
    // Where the tray icon control is switched on and off.
    void SetTrayIconVisible(bool visible);

    // The report of the scan: the report window is made, hidden, the first time a report is set,
    // and keeps the text until the next one. "Report" shows it.
    void SetReportText(const std::string& text);
    frmReport& ReportWindow() { return report_; }
    // The finish window of a scan, modal and owned by this window, with the run's four counts;
    // "Warning Sound" is read as it loads. Returns when it has been closed.
    void ShowFinishWindow(std::int32_t FilesScanned, std::int32_t FilesInfected, std::int32_t FilesRepaired,
                          std::int32_t FilesDetected);
    // Closes the finish window when one is open (the tray's restore actions).
    void CloseFinishWindow();
    frmFinish* OpenFinishWindow() const { return finish_; }

    // The parts of a scan run that live on this window: the results list before and after the
    // run, and the file walk over the target and options set here (shell/walk_view.h).
    void ClearResults() { results.ClearResults(); }
    void PresentResults() { results.PresentResults(); }
    void CountFiles(ScanValues& state);
    void ScanFolder(ScanValues& state, const std::string& folder);

    // Event handlers.
    void Form_Load();
    void Form_Activate();
    void Form_MouseMove();
    void cmdGeneral_Click(int index);
    void cmdHide_Click();
    void cmdExit_Click();
    void cmdBrowse_Click();
    void cmdReport_Click();
    void txtLocation_Change();
    void optAllFiles_Click();
    void optExt_Click();
    void chkOnTop_Click();
    void chkTrans_Click();
    void chkHideTitle_Click();
    void mnuScanner_Click();
    void mnuSettings_Click();
    void mnuDownload_Click();
    void mnuQuarantine_Click();
    void mnuUpdate_Click() { program_.ShowUpdate(); }
    // True from the click of Scan to the end of its run (the finish window and the results included).
    bool ScanRunning() const { return scanRun_.running(); }
    // A folder or drive to scan as Browse and Scan would, handed over on the command line or by
    // a second start: the window shows itself and scans it once no run is going on and start-up
    // has shown the window (SetReady).
    void QueueScan(const std::wstring& path);
    void SetReady();
    // The scan run (scan/scan_run.h) and the two handlers that reach it while it runs.
    void cmdScan_Click();
    void cmdStop_Click() { scanRun_.Stop(); }
    void tmrScan_Timer() { scanRun_.BusyTick(); }
    void cmdDelete_Click() { results.cmdDelete_Click(); }
    void systray_DoubleClick();
    void systray_ButtonUp(std::int16_t Button);
    void systray_TaskbarCreated();

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;
    void OnCommand(int id, int code, HWND control) override;

private:
    void CreateScannerPanel();
    void CreateSettingsPanel();
    void CreateBox(HWND panel, int index, const std::string& title, int left, int top, int width, int height,
                   COLORREF titleColor);
    void PaintScannerPanel(HDC dc);
    void PaintSettingsPanel(HDC dc);

    bool justShown_ = false;
    void RunQueuedScan();
    bool ready_ = false;          // start-up has shown the window
    std::wstring queuedTarget_;   // a path waiting for its scan
    frmReport report_;
    frmFinish* finish_ = nullptr;  // the finish window while it is shown

    // The scan run's view of this window.
    void SetBusyPointer(bool busy) override;
    void FocusHideButton() override;
    void FocusScannerButton() override;
    void EnableControl(ScanControl control, bool enabled) override;
    void SetStatus(const std::string& text) override;
    void SetCurrentItem(const std::string& text) override;
    int Progress() const override;
    void SetProgress(int value) override;
    void PrepareProgress(ProgressStyle style) override;
    void SetBusyTimer(bool enabled) override;
    void ShowSpinner(bool visible) override;
    bool Option(ScanOption option) const override;
    std::string Location() const override;
    Answer Ask(const std::string& text, const std::string& title, bool noIsDefault) override;
    void LetMessagesRun() override;
    void Sleep(std::uint32_t milliseconds) override;
    void ShowMainWindow() override;
    void ShowError(const std::string& text) override;
    // The phases of a scan, wired to the program's parts.
    ScanPhases ScanRunPhases();

    // While the busy timer runs: its ticks move the bar's value, a paint shows it at most every
    // kBusyPaintInterval ms (each paint is a round trip to the window system; the ticks come
    // whenever the count lets messages run).
    static constexpr DWORD kBusyPaintInterval = 50;
    std::optional<ui::XPProgressBar::PaintDeferral> busyPaint_;
    ui::Pace busyPaints_{kBusyPaintInterval};

    ScanValues& scan_ = program_.Scan();
    ScanRun scanRun_{scan_, *this, ScanRunPhases()};
};
