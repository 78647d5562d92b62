// The main window's side of the file walk (scan/walker.h): it reads the target and the options
// from the window's controls, shows the file being examined and the progress, lists each hit and
// calls the remedies.
//
// The current-file label and the bar take their new text and value for every file (as read from
// outside with WM_GETTEXT and PBM_GETPOS), but they are painted, and the label's text handed to
// the window system, at most 20 times a second (the bar only when its value changed); pending
// messages run at most every 10 ms. Each of those is a round trip to the window system, and a
// paint costs several: a walk costs what the file system costs, not what the window costs.
#pragma once

#include <windows.h>

#include "report/results_list.h"
#include "scan/walker.h"
#include "ui/controls.h"
#include "ui/fast_label.h"
#include "ui/pace.h"
#include "ui/progress_bar.h"

class MainWalkView final : public WalkView {
public:
    // The main window's controls the walk reads and shows on.
    struct Controls {
        ui::TextBox& txtLocation;
        ui::OptionButton& optAllFiles;
        ui::ComboBox& cboExt;
        ui::CheckBox& chkSound;
        ui::CheckBox& chkRep;
        ui::FastLabel& lblScan;
        ui::XPProgressBar& prgScan;
        ResultsList& results;
        std::wstring target;  // what the walk starts from (UTF-16: the path handed over, or the box's text)
    };

    explicit MainWalkView(const Controls& form) : form_(form), barPaint_(form.prgScan) {}
    // Paints the label and the bar as they were left.
    ~MainWalkView() override;
    MainWalkView(const MainWalkView&) = delete;
    MainWalkView& operator=(const MainWalkView&) = delete;

    std::wstring TargetText() override;
    bool AllFilesSelected() override;
    std::string ExtensionEntryText() override;
    bool WarningSoundTicked() override;
    bool RepairDataTicked() override;

    void ShowCurrentFile(const std::wstring& caption) override;
    void SetProgressValue(int value) override;
    void AddResultRow(const std::string& virusName, const std::wstring& path) override;
    void AddUntickedResultRow(const std::string& virusName, const std::wstring& path) override;
    void AddJudgedResultRow(const std::string& virusName, const std::wstring& path, bool matchesAnyFile,
                            const FileIdentity& identity) override;
    void FileJudged(const std::wstring& path) override;
    void Beep(std::uint32_t frequency, std::uint32_t milliseconds) override;
    void LetMessagesRun() override;
    void EndProcessByFile(const std::wstring& path) override;
    void RepairDocument(std::wstring& path, const std::string& family) override;

    // The shortest time between two paints of the label and the bar.
    static constexpr DWORD kPaintInterval = 50;
    // The longest time pending messages wait while the walk runs.
    static constexpr DWORD kMessageInterval = 10;

private:
    void PaintIfDue();
    void PaintNow();

    Controls form_;
    ui::XPProgressBar::PaintDeferral barPaint_;  // the bar's value is painted by PaintNow
    bool labelUnpainted_ = false;
    ui::Pace paints_{kPaintInterval};
    ui::Pace messages_{kMessageInterval};
};
