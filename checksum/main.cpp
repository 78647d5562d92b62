// sumprobe: shows the whole-file CRC-32 and the file signature of a chosen or dropped file.
#include <windows.h>
#include <commctrl.h>

#include "checksum/frmChecksum.h"
#include "ui/dpi.h"
#include "ui/entry_guard.h"
#include "ui/message_pump.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
    return ui::RunGuarded("Sum Probe", [show] {
        ui::DeclareDpiAware();
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
        (void)::InitCommonControlsEx(&icc);  // without it the window still comes up in the classic style

        frmChecksum window;
        if (!window.Create()) return 1;
        window.Show(show == SW_HIDE ? SW_SHOWNORMAL : show);
        return ui::RunMessageLoop();
    });
}
