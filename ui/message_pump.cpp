/*
 * Runs the GUI thread's messages in a main loop, a drain of what is pending and a loop bounded by
 * a caller's condition. Each passes every message through Dispatch, which offers keystrokes to the
 * root window's dialog handling before translating and dispatching.
 */
#include "ui/message_pump.h"

#include <windows.h>

namespace ui {

namespace {

// Dialog-style keyboard handling (Tab between controls) for the top-level window of a message.
bool IsDialogKey(MSG& msg) {
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
    return root && ::IsDialogMessageA(root, &msg);
}

void Dispatch(MSG& msg) {
    if (IsDialogKey(msg)) return;
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
}

}  // namespace

int RunMessageLoop() {
    MSG msg;
    for (;;) {
        const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) return int(msg.wParam);
        // GetMessage gives -1 on failure; returning ends the loop instead of spinning on it.
        if (got == -1) return 1;
        Dispatch(msg);
    }
}

void DoEvents() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(int(msg.wParam));
            return;
        }
        Dispatch(msg);
    }
}

void RunModalLoop(const std::function<bool()>& keepRunning) {
    MSG msg;
    // Tested before the first wait too, so a condition already false returns at once.
    while (keepRunning()) {
        const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            ::PostQuitMessage(int(msg.wParam));
            return;
        }
        if (got == -1) return;
        Dispatch(msg);
    }
}

}  // namespace ui
