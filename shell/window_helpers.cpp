#include "shell/window_helpers.h"

namespace shell {

void SetTopMost(HWND window, bool on) {
    // Called on every mouse move over some windows: activating the window would take the keyboard
    // from whatever program the user is typing in.
    (void)::SetWindowPos(window, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void SetWindowOpacity(HWND window, std::int16_t level) {
    if (level < 0 || level > 255) return;
    // Each step is tried whatever the one before gave: a failed read counts as no extended style.
    const LONG style = ::GetWindowLongA(window, GWL_EXSTYLE);
    (void)::SetWindowLongA(window, GWL_EXSTYLE, style | WS_EX_LAYERED);
    (void)::SetLayeredWindowAttributes(window, 0, BYTE(level), LWA_ALPHA);
}

}  // namespace shell
