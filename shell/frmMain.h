// The main window of ovanantimal: the scanner panel and the settings panel in one place, the menu
// bar and the row of image buttons that switch between them, hide the program and end it.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <optional>
#include <string>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "guard/folder_watch_win32.h"
#include "guard/guard_command.h"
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
        IdGuardPanel = 600,  // the guard's group (shell/frmMain_guard.cpp)
        IdGuardFrame,
        IdGuardTitle,
        IdGuardDrives,
        IdGuardStart,
        IdGuardFoldersTitle,
        IdGuardFolders,
        IdGuardAdd,
        IdGuardRemove,
        IdGuardRun,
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

    // The guard's group "Guard", below the row of buttons, shown with the settings panel (the
    // window grows to show it). Its choices are those of the value under the Run key while
    // "Start With Windows" is ticked (shell/frmMain_guard.cpp).
    ui::PictureBox picGuard;
    ui::Frame fraGuard;
    ui::Label lblGuard, lblGuardFolders, lblGuardRun;
    ui::CheckBox chkGuardDrives, chkGuardStart;
    ui::ListBox lstGuardFolders;
    ui::ChameleonButton cmdGuardAdd, cmdGuardRemove;
    ui::Timer tmrGuardDrives;  // looks at the set of drive letters

    // Starts the guard with these choices; `startWithWindows` ticks its box (the Run value was
    // read before). The program path and the default folder are those the Run value is made of.
    void StartGuard(const guard::GuardChoices& choices, bool startWithWindows, const std::wstring& programPath,
                    const std::wstring& defaultFolder);
    guard::GuardChoices CurrentGuardChoices() const;
    // How the guard judges an examined file: true, with the virus's name, for a detection;
    // `anyFile` when only a signature that every small or unreadable file has matched it. The one
    // place where the guard asks the database.
    // The file is judged on one open of its own; `identity` is what identifies the file judged.
    bool GuardVerdict(const guard::ExaminedFile& file, std::string& virusName, bool& anyFile, FileIdentity& identity);
    // Drives that arrived (a mask of letters, as GetLogicalDrives gives): the removable drives and
    // CD/DVD drives among them are scanned as a path handed over is.
    void GuardDrivesArrived(std::uint32_t letters);
    // Looks at the set of drive letters (tmrGuardDrives' tick, and at once on WM_DEVICECHANGE).
    void GuardLookAtDrives();
    // Takes the files the folder watch examined and reports each detection.
    void GuardTakeExamined();
    // A detection of the guard: a balloon from the tray icon, the file in the results list, ticked
    // (ResultsList::AddGuardRow). `identity`: what identifies the file that was judged.
    void GuardDetection(const std::string& virusName, const std::wstring& path, bool anyFile,
                        const FileIdentity& identity = FileIdentity());
    void chkGuardDrives_Click();
    void chkGuardStart_Click();
    void cmdGuardAdd_Click();
    void cmdGuardRemove_Click();
    guard::FolderWatch* GuardWatch() { return guardWatch_.get(); }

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
    // The results list's context menu ("Allow This File") at a screen point, or (-1) for the key.
    void lvwVirFound_ContextMenu(LPARAM at);
    void mnuUpdate_Click() { program_.ShowUpdate(); }
    // True from the click of Scan to the end of its run (the finish window and the results included).
    bool ScanRunning() const { return scanRun_.running(); }
    // A folder, drive or file to scan as Browse and Scan would, handed over on the command line, by
    // a second start or by another source of scans (a full path, UTF-16): the window shows itself
    // and scans it once start-up has shown the window (SetReady), no run is going on and no modal
    // step is open (a question, a message box, a modal window: it waits for them). Paths queued
    // together are scanned one after the other, in order. A file is scanned as that one file.
    void QueueScan(const std::wstring& path);
    // QueueScan for a scan nobody asked for (a drive that arrived): its HVX.LOG is written before
    // the finish window too, so the log is there while the window waits.
    void QueueUnattendedScan(const std::wstring& path);
    void SetReady();
    // A plain second start: the window (back from the tray when it was there) comes to the front.
    void BringToFront();
    // The target of the next scan as the walk takes it: the path handed over, whatever the code
    // page can spell, while the location box shows it; else the box's text.
    std::wstring TargetPath() const;
    bool TargetIsFile() const { return handed_ && handed_->file && LocationShowsHanded(); }
    // True while a modal step keeps a queued scan waiting.
    bool ModalStepOpen() const;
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
    void CreateGuardGroup();
    void GuardChoicesChanged();
    void ShowGuardRunValue();
    void FitToPanel(int index);
    bool GuardOnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void CreateBox(HWND panel, int index, const std::string& title, int left, int top, int width, int height,
                   COLORREF titleColor);
    void PaintScannerPanel(HDC dc);
    void PaintSettingsPanel(HDC dc);

    bool justShown_ = false;
    void RunQueuedScan();
    bool LocationShowsHanded() const;
    bool ready_ = false;                // start-up has shown the window
    std::deque<std::wstring> queued_;   // paths waiting for their scans, in order
    std::set<std::wstring> unattended_;  // those of them QueueUnattendedScan queued
    bool retrying_ = false;             // the retry timer runs while a modal step holds the queue
    // The path handed over whose scan the location box shows.
    struct HandedTarget {
        std::wstring path;  // UTF-16, as the walk takes it
        std::string shown;  // as the box shows it
        bool file = false;
    };
    std::optional<HandedTarget> handed_;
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

    // The guard's state.
    std::vector<std::wstring> guardFolders_;
    std::wstring guardProgramPath_, guardDefaultFolder_;
    std::unique_ptr<guard::FolderWatch> guardWatch_;
    std::uint32_t knownDrives_ = 0;
    bool guardStarted_ = false;
    bool balloonIconOnly_ = false;  // the icon was shown for a balloon alone (the window is shown)

    ScanValues& scan_ = program_.Scan();
    ScanRun scanRun_{scan_, *this, ScanRunPhases()};
};
