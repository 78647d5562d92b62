// The report window: the report of the last scan in a read-only box, with buttons to open the
// report log in Notepad, save the report under a chosen name, or close the window. It has no
// border or caption bar of its own: the picture across its top serves as the title bar and moves
// the window. Closing only hides it; the text stays until the next scan.
#pragma once

#include <string>

#include "ui/chameleon_button.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "ui/images.h"
#include "ui/window.h"

// A picture drawn by its window rather than a window of its own: only its place is kept; mouse
// events over it come to the window that draws it.
struct ImageControl {
    ui::Bounds place{};  // device pixels of the window's client area
    bool Contains(int x, int y) const {
        return x >= place.left && x < place.left + place.width && y >= place.top && y < place.top + place.height;
    }
};

class frmReport : public ui::Window {
public:
    enum Id { IdLog = 100, IdNotepad, IdSave, IdClose };

    frmReport() = default;
    ~frmReport() override { Destroy(); }

    // Creates the window hidden and centred, owned by `owner` (so it has no taskbar button).
    // `setTopMost` keeps it in front of all other windows (the program's SetTopMost); `logPath`
    // is where the Notepad button writes the report log.
    bool Create(HWND owner, void (*setTopMost)(HWND window, bool on), const std::string& logPath);

    ImageControl imgMove;
    ui::TextBox txtLog;
    ui::ChameleonButton cmdNotepad, cmdSave, cmdClose;

    // The report the window shows, saves and writes.
    void SetReportText(const std::string& text);
    const std::string& ReportText() const { return reportText_; }

    void Form_Activate();
    // `Button`: 1 left, 2 right, 4 middle.
    void imgMove_MouseUp(int Button);
    void cmdNotepad_Click();
    void cmdSave_Click();
    void cmdClose_Click();

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;
    void OnCommand(int id, int code, HWND control) override;
    bool OnClose() override;
    void OnPaint(HDC dc) override;

private:
    void (*setTopMost_)(HWND, bool) = nullptr;
    std::string logPath_;
    std::string reportText_;
    ui::Font font_;     // Tahoma 8.25
    ui::Font logFont_;  // Lucida Console 8.25
    ui::Font titleFont_;
    ui::Icon titleIcon_;
};

// Puts `window` into the system's move by its caption, as though its caption had been pressed.
void StartWindowDrag(HWND window);

// The system's Save dialog, owned by the active window, with one file type described by
// `filter`; the chosen path, or an empty text when the user cancelled or the dialog failed.
std::string AskSaveFileName(const std::string& title, const std::string& filter);
