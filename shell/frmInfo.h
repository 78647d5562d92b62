// The small "Information" window. At the end of the program it runs as "Closing Application": a
// bar that fills in about a tenth of a second while the process prepares to end.
#pragma once

#include "shell/program_control.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "ui/progress_bar.h"
#include "ui/window.h"

class frmInfo : public ui::Window {
    ui::Font font_;  // before the controls that use it
    shell::ProgramControl& program_;

public:
    enum Id { IdInfoBar = 101, IdInfoLabel = 102 };

    explicit frmInfo(shell::ProgramControl& program) : program_(program) {}
    ~frmInfo() override { Destroy(); }

    bool Create(HWND owner);

    ui::XPProgressBar prgInfo;
    ui::Label lblInfo;
    // The tray menu, never shown in the window itself (shell/tray_menu.h).
    UniqueMenu mnuSystray;

    // Runs each time the window is shown: colours, topmost, the hourglass, the bar to 100, then
    // the window closes itself (which ends a modal show).
    void Form_Activate();

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;
    void OnCommand(int id, int code, HWND control) override;
    bool OnClose() override;

private:
    bool running_ = false;
};
