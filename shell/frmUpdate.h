// The Update Database window: the source of updates (remembered in HVX.UPD beside the program),
// the download's progress and the outcome. The update runs on a thread of its own, which posts
// its progress and its result to this window; the window never waits for it. A new database
// goes to the program (onUpdated), which takes it in between scans.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/handles.h"
#include "shell/detection_list.h"
#include "ui/chameleon_button.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "ui/progress_bar.h"
#include "ui/window.h"
#include "update/updater.h"

class frmUpdate : public ui::Window {
    // Declared before the controls that use them, so they outlive the controls.
    ui::Font font_;      // Tahoma 8.25 pt
    ui::Font boldFont_;  // Tahoma 8.25 pt bold: the buttons

public:
    enum Id { IdPrompt = 100, IdSource, IdProgress, IdStatus, IdUpdate, IdClose };

    // What the updating thread hands over: the outcome and, with a new database, its names
    // already put into the detection list's order (nameAt reads outcome.database).
    struct Result {
        update::UpdateOutcome outcome;
        shell::DetectionListOrder order;
    };

    frmUpdate() = default;
    ~frmUpdate() override { Destroy(); }

    // Creates the window hidden and centred, owned by `owner`; `folder` holds HVX.EVD (with a
    // trailing backslash).
    bool Create(HWND owner, const std::wstring& folder);
    // The menu's "Update" and the tray's "Update Database": shows the window; with a remembered
    // source the update starts at once, else the window asks for one.
    void Open();
    bool Running() const { return running_; }

    // Called on the window thread with every finished update that installed a new database.
    std::function<void(std::unique_ptr<Result>)> onUpdated;
    // Called on the window thread when an update found the installed database up to date (which
    // another program may have installed meanwhile).
    std::function<void()> onUpToDate;
    // The progress as a short text, for the tray icon's tooltip; empty when the update is over.
    std::function<void(const std::string&)> showProgress;
    // The download gives up when no data comes for this long.
    std::uint32_t stallMilliseconds = 60000;

    ui::Label lblPrompt;
    ui::TextBox txtSource;
    ui::XPProgressBar prgUpdate;
    ui::Label lblStatus;
    ui::ChameleonButton cmdUpdate, cmdClose;

    void cmdUpdate_Click();
    void cmdClose_Click() { Hide(); }

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;
    void OnCommand(int id, int code, HWND control) override;
    bool OnClose() override;

private:
    void Finished(std::unique_ptr<Result> result);
    std::wstring SourceText() const;

    std::wstring folder_;
    bool running_ = false;
    UniqueKernelHandle thread_;
};
