// ovanantimal: the anti-malware scanner.
#include <windows.h>
#include <objbase.h>

#include "shell/program.h"
#include "ui/dpi.h"
#include "ui/entry_guard.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return ui::RunGuarded("Ovan Antimalware", [] {
        ui::DeclareDpiAware();
        // The folder chooser's new style needs COM on this thread; without it the chooser still opens.
        (void)::OleInitialize(nullptr);
        shell::Program program;
        return program.Run(::GetCommandLineW());
    });
}
