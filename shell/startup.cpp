#include "shell/startup.h"

#include <windows.h>
#include <commctrl.h>

#include "shell/app.h"
#include "shell/frmLoading.h"
#include "shell/title.h"
#include "ui/message_pump.h"

namespace shell {

int Main() {
    // The classes of the extended combo box; the main window registers the rest when it is made.
    // With the manifest's common controls 6 the standard controls take the system's visual style.
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_USEREX_CLASSES;
    static_assert(sizeof icc == 8 && ICC_USEREX_CLASSES == 0x200, "the structure and class set of the first version");
    (void)::InitCommonControlsEx(&icc);  // without it the windows still come up in the classic style

    // Out of the task list, under a random title: the default of "Hide Window Title".
    ApplicationWindow& app = Application();
    app.SetTaskVisible(false);
    app.SetTitle(RandomTitle());

    frmLoading& splash = LoadingForm();
    if (!splash.Load(app.hwnd())) return 1;
    splash.Show(SW_SHOW);
    return ui::RunMessageLoop();
}

}  // namespace shell
