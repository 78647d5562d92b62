// sumprobe: shows the whole-file CRC-32 and the file signature of a chosen or dropped file.
#include <windows.h>
#include <commctrl.h>

#include "checksum/frmChecksum.h"
#include "ui/dpi.h"
#include "ui/message_pump.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
    ui::DeclareDpiAware();
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);

    frmChecksum window;
    if (!window.Create()) return 1;
    window.Show(show == SW_HIDE ? SW_SHOWNORMAL : show);
    return ui::RunMessageLoop();
}
