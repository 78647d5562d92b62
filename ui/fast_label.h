#pragma once

#include <windows.h>

#include <string>

#include "ui/controls.h"

namespace ui {

// A label whose text changes faster than it is worth painting (the file a scan is examining).
// SetTextLater keeps the text in the program, where WM_GETTEXT, from this program or another,
// reads it at once; the window's own copy, which it paints and which GetWindowText of another
// process reads, follows when ShowText is called, as often as the caller chooses. WM_SETTEXT
// (SetText) drops a text not yet shown.
class FastLabel : public Label {
public:
    FastLabel() = default;
    FastLabel(const FastLabel&) = delete;
    FastLabel& operator=(const FastLabel&) = delete;
    ~FastLabel();

    bool Create(HWND parent, int id, const std::string& caption, const Bounds& at, HFONT font = nullptr,
                bool autoSize = false, DWORD style = SS_LEFT);
    void SetTextLater(const std::wstring& text);
    // Hands a text kept by SetTextLater to the window; nothing when there is none.
    void ShowText();

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Release();

    WNDPROC original_ = nullptr;
    std::wstring later_;
    bool hasLater_ = false;
};

}  // namespace ui
