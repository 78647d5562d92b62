// The tray icon control: one icon in the notification area, with a tip, that reports the user's
// mouse actions on it to its owner. It has a small hidden child window of its own in the owner,
// which receives the shell's notifications and goes away with the owner; the icon goes with it.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/window.h"

namespace shell {

// The notification record in the ANSI form of its first version, the one every Windows since
// Windows 95 and NT 4 understands: the same layout as the start of NOTIFYICONDATAA (88 bytes in
// the 32-bit build).
struct NotifyIconRecord {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    CHAR szTip[64];
};
#if !defined(_WIN64)
static_assert(sizeof(NotifyIconRecord) == 88, "the first version of the record is 88 bytes");
#endif
static_assert(sizeof(NotifyIconRecord) == NOTIFYICONDATAA_V1_SIZE, "the size the shell knows as version 1");
static_assert(offsetof(NotifyIconRecord, hWnd) == offsetof(NOTIFYICONDATAA, hWnd) &&
                  offsetof(NotifyIconRecord, uID) == offsetof(NOTIFYICONDATAA, uID) &&
                  offsetof(NotifyIconRecord, uFlags) == offsetof(NOTIFYICONDATAA, uFlags) &&
                  offsetof(NotifyIconRecord, uCallbackMessage) == offsetof(NOTIFYICONDATAA, uCallbackMessage) &&
                  offsetof(NotifyIconRecord, hIcon) == offsetof(NOTIFYICONDATAA, hIcon) &&
                  offsetof(NotifyIconRecord, szTip) == offsetof(NOTIFYICONDATAA, szTip),
              "every field where NOTIFYICONDATAA has it");

class OnSystray {
public:
    // The message the shell sends to the control's window; the mouse message of the user's action
    // comes in the low word of lParam.
    static constexpr UINT kCallbackMessage = WM_MOUSEMOVE;  // 512
    static constexpr char kWindowClass[] = "OvaSystray";

    OnSystray() = default;
    // Destroys the control's window, which removes a shown icon.
    ~OnSystray() { window_.Destroy(); }
    OnSystray(const OnSystray&) = delete;
    OnSystray& operator=(const OnSystray&) = delete;

    // Creates the control's window, a hidden child of `owner`: destroying the owner destroys it,
    // which takes the icon out of the notification area.
    bool Create(HWND owner);
    HWND hwnd() const { return window_.hwnd(); }

    bool Visible() const { return visible_; }
    // True adds the icon under a new random uID; False removes it. Setting the stored value again
    // does nothing. An icon the shell refuses isn't there: Visible stays False.
    void SetVisible(bool visible);
    // The shell has made the notification area anew (Explorer restarted) and forgotten the icon:
    // a shown icon is added again under its uID. False when that is refused (Visible is then
    // False); true otherwise, also when no icon was shown.
    bool AddAgain();
    HICON Icon() const { return icon_; }
    // nullptr takes the icon away (Visible becomes False); a picture replaces the shown one.
    void SetIcon(HICON icon);
    const std::string& ToolTipText() const { return toolTipText_; }
    // Stored without leading and trailing spaces.
    void SetToolTipText(const std::string& text);

    // Raised to the owner.
    std::function<void()> DoubleClick;                  // left button double-clicked on the icon
    std::function<void(std::int16_t Button)> ButtonUp;  // right button released on it: Button 2
    std::function<void()> PointerMove;                  // pointer moved over it
    std::function<void()> BalloonClick;                 // the balloon of ShowBalloon clicked
    std::function<void()> BalloonGone;                  // the balloon closed or timed out unclicked

    // A notification balloon from the shown icon (false when there is no icon or the shell refuses
    // it): a title and a text, at most 63 and 255 characters, with the warning picture.
    bool ShowBalloon(const std::string& title, const std::string& text);

    // The record as last filled (what the last call to the shell carried).
    const NotifyIconRecord& Record() const { return record_; }

    // Reacts to one notification: `mouseMessage` is the low word of its lParam.
    void Notify(UINT mouseMessage);

private:
    class NotifyWindow : public ui::Window {
    public:
        explicit NotifyWindow(OnSystray& control) : control_(control) {}
        bool Create(HWND owner);

    protected:
        LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    private:
        OnSystray& control_;
    };

    bool Call(DWORD message);
    bool Add(UINT id);
    void FillTip();

    NotifyWindow window_{*this};
    NotifyIconRecord record_{};
    bool visible_ = false;
    HICON icon_ = nullptr;
    std::string toolTipText_ = "Halvex";
};

// The message the shell sends to every top-level window when it has made a new taskbar (and
// notification area), e.g. after Explorer restarted; 0 if it can't be registered.
UINT TaskbarCreatedMessage();

// Leading and trailing spaces removed (other white space stays, as in a tip it is shown).
std::string TrimSpaces(const std::string& text);

// The whole part of r * 65535 + 1 for a uniform r from [0, 1): 1 to 65535.
UINT IconIdFor(double r);

}  // namespace shell
