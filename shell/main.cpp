// ovanantimal: the anti-malware scanner.
#include <windows.h>
#include <objbase.h>

#include "shell/startup.h"
#include "ui/dpi.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ui::DeclareDpiAware();
    // The folder chooser's new style needs COM on this thread; without it the chooser still opens.
    (void)::OleInitialize(nullptr);
    return shell::Main();
}
