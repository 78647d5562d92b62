// The "Scan Finished" window: it comes up at the end of every scan with the four counts of the
// run, beeps twice when "Warning Sound" is ticked, and the scan goes on once it is closed. A new
// window is made for each run.
#pragma once

#include <cstdint>

#include "ui/chameleon_button.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "ui/images.h"
#include "ui/window.h"

// What the window shows and does when it loads, as it stands at the end of the run.
struct FinishFacts {
    std::int32_t FilesScanned = 0, FilesInfected = 0, FilesRepaired = 0;
    std::int32_t FilesDetected = 0;  // rows of the results list
    bool warningSound = false;       // "Warning Sound" ticked
    // Keeps the window in front of all others (the program's SetTopMost).
    void (*setTopMost)(HWND window, bool on) = nullptr;
};

class frmFinish : public ui::Window {
public:
    enum Id {
        IdLabel0 = 100,    // lblEmpty(i): IdLabel0 + i
        IdScanned0 = 110,  // lblScanned(i): IdScanned0 + i
        IdClose = 120,
    };

    frmFinish() = default;
    ~frmFinish() override { Destroy(); }

    // Creates the window hidden, centred and owned by `owner`, and loads it: topmost, the four
    // counts, FinishBeep.
    bool Create(HWND owner, const FinishFacts& facts);

    // "Scan Result", then the names of the four counts.
    ui::Label lblEmpty[5];
    // The four counts: scanned, infected, repaired, detected.
    ui::Label lblScanned[4];
    ui::ChameleonButton cmdClose;

    void Form_Load();
    void cmdClose_Click();
    // Closes the window for good, which ends a modal show; nothing happens when it isn't open.
    void Unload();

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;
    void OnCommand(int id, int code, HWND control) override;
    void OnPaint(HDC dc) override;

private:
    FinishFacts facts_;
    ui::Font font_;      // Tahoma 8.25
    ui::Font bold_;      // the same, bold
    ui::Font banner_;    // the name in the banner
    ui::Icon programIcon_, emblem_;
};

// Two short beeps (1800 Hz, 50 ms, a pause of 20 ms, 100 ms) when `warningSound`; else nothing.
void FinishBeep(bool warningSound);
