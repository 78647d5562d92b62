#include "ui/dpi.h"

#include <cmath>

#include "base/gui_handles.h"

namespace ui {

int SystemDpi() {
    static const int dpi = [] {
        const WindowDc screen(nullptr);
        const int value = screen ? ::GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
        return value > 0 ? value : 96;
    }();
    return dpi;
}

int Scale(int pixelsAt96) { return ::MulDiv(pixelsAt96, SystemDpi(), 96); }

int TwipsToPixels(int twips) { return ::MulDiv(twips, SystemDpi(), 1440); }

int PointsToFontHeight(double points) { return -int(std::lround(points * SystemDpi() / 72.0)); }

void DeclareDpiAware() {
    // SetProcessDPIAware exists from Vista on; look it up so the program still starts on older systems.
    using SetAwareFn = BOOL(WINAPI*)();
    HMODULE user32 = ::GetModuleHandleA("user32.dll");
    auto setAware = user32 ? reinterpret_cast<SetAwareFn>(
                                 reinterpret_cast<void*>(::GetProcAddress(user32, "SetProcessDPIAware")))
                           : nullptr;
    if (setAware) (void)setAware();  // failure leaves the system's scaling: nothing else to do
}

}  // namespace ui
