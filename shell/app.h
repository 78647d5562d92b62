// Program-wide state of ovanantimal: the application window that carries the application title
// and the listing among running applications, the windows (each created on first use and kept
// until the process ends), and the orderly end of the program.
#pragma once

#include <string>

#include "ui/window.h"

class frmMain;
class frmInfo;

namespace shell {

// A top-level window that is never seen: it owns the program's windows, so none of them has a
// taskbar button of its own, and it stands for the program in the task list. Shown (at size 0)
// the program is listed under its caption, the application title; hidden it is not listed.
class ApplicationWindow : public ui::Window {
public:
    bool Create();
    void SetTitle(const std::string& title) { SetCaption(title); }
    std::string Title() const { return Caption(); }
    void SetTaskVisible(bool listed);
    bool TaskVisible() const { return Visible(); }

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void KeepAtBottom();
};

ApplicationWindow& Application();
frmMain& MainForm();
frmInfo& InfoForm();

// Whether the shell lists this window among the running applications (task bar, Alt+Tab, the
// task manager's applications): a visible top-level window, unowned and not a tool window, or
// one that asks for a button with WS_EX_APPWINDOW.
bool IsListedAsApplication(HWND window);

// Closes the splash window when it is open (shell/frmLoading.cpp).
void CloseSplash();

// Hides the program, runs the "Closing Application" window and ends the process. Does not return
// (unless a test has replaced the end of the process).
void CloseApplication();

// The address of the maker's web site, without scheme or path.
extern const char* const kMakerSiteHost;

}  // namespace shell
