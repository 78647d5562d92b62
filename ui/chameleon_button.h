// The push button of both programs: a caption or a picture, a tooltip, an enabled state, a look
// in grey tones, the keyboard focus, and its click as BN_CLICKED to the parent. It is the
// system's own button, so it takes the desktop's visual style (XP to 10) or the classic look.
#pragma once

#include <string>

#include "ui/controls.h"
#include "ui/images.h"

namespace ui {

class ChameleonButton : public Control {
public:
    bool Create(HWND parent, int id, const std::string& caption, const Bounds& at, HFONT font = nullptr);
    // An image button: the icon resource `iconId` at `sizeAt96` pixels, scaled for the DPI.
    bool CreateImage(HWND parent, int id, int iconId, int sizeAt96, const Bounds& at);

    void SetToolTip(const std::string& text);
    const std::string& ToolTipText() const { return tip_; }

    // Shows the picture in grey tones instead of its colours.
    void SetGreyscale(bool on);
    bool UseGreyscale() const { return greyscale_; }
    // The icon on view now (the grey copy while UseGreyscale is set).
    HICON CurrentPicture() const;

    // The same as a click by the user: BN_CLICKED reaches the parent, unless the button is disabled.
    void Click() {
        if (Enabled()) ::SendMessageA(hwnd_, BM_CLICK, 0, 0);
    }

private:
    Icon colour_, grey_;
    std::string tip_;
    UniqueWindow tooltip_;  // the tip window, destroyed with the button object
    bool greyscale_ = false;
};

}  // namespace ui
