// ovanantimal: the anti-malware scanner.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "shell/app.h"
#include "shell/frmMain.h"
#include "shell/title.h"
#include "ui/dpi.h"
#include "ui/message_pump.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ui::DeclareDpiAware();
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_USEREX_CLASSES | ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    // The folder chooser's new style needs COM on this thread; without it the chooser still opens.
    (void)::OleInitialize(nullptr);

    // Out of the task list, under a random title: the default of "Hide Window Title".
    shell::ApplicationWindow& app = shell::Application();
    app.SetTaskVisible(false);
    app.SetTitle(shell::RandomTitle());

    frmMain& main = shell::MainForm();
    if (!main.exists()) return 1;
    main.Show(SW_SHOW);
    return ui::RunMessageLoop();
}
