// The application window of ovanantimal, which carries the application title and the listing
// among running applications, and what tells a listed window.
#pragma once

#include <functional>
#include <string>

#include "ui/window.h"

namespace shell {

// A top-level window that is never seen: it owns the program's windows, so none of them has a
// taskbar button of its own, and it stands for the program in the task list. Shown (at size 0)
// the program is listed under its caption, the application title; hidden it is not listed.
class ApplicationWindow : public ui::Window {
public:
    ApplicationWindow() = default;
    ~ApplicationWindow() override { Destroy(); }

    bool Create();
    void SetTitle(const std::string& title) { SetCaption(title); }
    std::string Title() const { return Caption(); }
    void SetTaskVisible(bool listed);
    bool TaskVisible() const { return Visible(); }

    // Closing the program from the task list (WM_CLOSE): the program closes its main window.
    std::function<void()> onClose;

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void KeepAtBottom();
};

// Whether the shell lists this window among the running applications (task bar, Alt+Tab, the
// task manager's applications): a visible top-level window, unowned and not a tool window, or
// one that asks for a button with WS_EX_APPWINDOW.
bool IsListedAsApplication(HWND window);

// The address of the maker's web site, without scheme or path.
extern const char* const kMakerSiteHost;

}  // namespace shell
