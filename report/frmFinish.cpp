/*
 * Builds the window shown when a scan ends and paints its background. Create copies the facts,
 * creates the window at its 96-DPI size scaled to the screen, centres it and then calls Form_Load.
 * Form_Load writes the four counts into labels that OnCreate made and plays FinishBeep. Close,
 * Enter and Esc all go through cmdClose_Click to Unload, which destroys the window. OnPaint draws
 * the banner, frame and emblem at positions that line up with the layout in OnCreate.
 */
#include "report/frmFinish.h"

#include "report/report_text.h"
#include "report/resource.h"
#include "report/seams.h"
#include "ui/dpi.h"
#include "ui/resources.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kCountColor = RGB(0x40, 0x40, 0x40);
constexpr COLORREF kBannerColor = RGB(128, 0, 0);
constexpr COLORREF kFrameColor = RGB(200, 160, 160);
// Fixed single border with a close box; no minimise or maximise button.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// The dialog frame gives the fixed border, and WS_EX_CONTROLPARENT lets Tab reach the Close button
// through the window's children.
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
constexpr int kClientWidth = 257, kClientHeight = 193;
// The banner strip runs from the top down to this height; the counts frame starts just below it,
// at 40.
constexpr int kBannerHeight = 36;

// Every layout number in this file is in 96-DPI pixels and goes through this to match the screen.
ui::Bounds Px(int left, int top, int width, int height) { return ui::FromPixels96(left, top, width, height); }

}  // namespace

void FinishBeep(bool warningSound) {
    if (!warningSound) return;
    (void)report::seams::SoundBeep(1800, 50);  // no sound device: silence is all that is lost
    ::Sleep(20);
    (void)report::seams::SoundBeep(1800, 100);
}

bool frmFinish::Create(HWND owner, const FinishFacts& facts) {
    // Stored first, because Form_Load reads it as soon as the window exists.
    facts_ = facts;
    SetBackColor(kWhite);
    ClassInfo cls{"OvaFinish"};
    cls.icon = ui::ProgramIcon();
    cls.iconSmall = ui::ProgramIconSmall();
    // On failure nothing is loaded and the caller gets false.
    if (!ui::Window::Create(cls, "Scan Finished", kStyle, kExStyle, ui::Scale(kClientWidth), ui::Scale(kClientHeight),
                            owner))
        return false;
    CenterOnScreen();
    Form_Load();
    return true;
}

void frmFinish::OnCreate() {
    font_ = ui::MakeFont("Tahoma", 8.25);
    bold_ = ui::MakeFont("Tahoma", 8.25, true);
    banner_ = ui::MakeFont("Tahoma", 12, true);
    // These sizes match the 32 and 48 pixels that OnPaint draws the icons at, so they are not
    // stretched.
    programIcon_ = ui::LoadIconAt(IDI_PROGRAM, ui::Scale(32));
    emblem_ = ui::LoadIconAt(IDI_FINISH_EMBLEM, ui::Scale(48));
    HWND self = hwnd();
    ::SendMessageA(self, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);

    lblEmpty[0].Create(self, IdLabel0, "Scan Result", Px(17, 45, 73, 17), bold_.get());
    const char* const names[] = {"File Scanned", "File Infected", "File Repaired", "File Detected"};
    for (int i = 0; i < 4; ++i) {
        // Rows are 16 pixels apart: i = 0 gives top 72 and i = 3 gives 120, so the last row ends
        // at 137, inside the frame whose bottom is at 142.
        const int top = 72 + 16 * i;
        // IDs follow the enum: for i = 2 the name gets IdLabel0 + 3 = 103 and its count gets
        // IdScanned0 + 2 = 112.
        lblEmpty[i + 1].Create(self, IdLabel0 + i + 1, names[i], Px(48, top, 73, 17), font_.get());
        // The ":" stays until Form_Load puts the count in.
        lblScanned[i].Create(self, IdScanned0 + i, ":", Px(120, top, 97, 17), font_.get());
        lblScanned[i].SetTextColor(kCountColor);
    }
    cmdClose.Create(self, IdClose, "Close", Px(8, 160, 97, 25), font_.get());
}

void frmFinish::Form_Load() {
    // The callback is optional; without it the window keeps its normal z-order.
    if (facts_.setTopMost) facts_.setTopMost(hwnd(), true);
    lblScanned[0].SetText(report::CountText(facts_.FilesScanned, "scanned"));
    lblScanned[1].SetText(report::CountText(facts_.FilesInfected, "infected"));
    lblScanned[2].SetText(report::CountText(facts_.FilesRepaired, "repaired"));
    lblScanned[3].SetText(report::CountText(facts_.FilesDetected, "detected"));
    // The beeps come last, after every count is set.
    FinishBeep(facts_.warningSound);
}

LRESULT frmFinish::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SETFOCUS) {
        // Close has the keyboard: Space presses it.
        cmdClose.Focus();
        // Returned directly, so the keyboard focus lands on the button rather than on the window
        // itself.
        return 0;
    }
    return ui::Window::OnMessage(msg, wParam, lParam);
}

void frmFinish::OnCommand(int id, int code, HWND /*control*/) {
    // Enter (IDOK) presses Close, the window's only button; Esc (IDCANCEL) closes the window too.
    if ((id == IdClose && code == BN_CLICKED) || id == IDOK || id == IDCANCEL) cmdClose_Click();
}

void frmFinish::cmdClose_Click() { Unload(); }

void frmFinish::Unload() { Destroy(); }

// The background picture: a banner fading from the program's dark red to white with its shield
// and name, a rounded frame around the counts and a green emblem of a finished scan. Drawn at the
// screen's DPI, so it is as sharp at 120 or 144 DPI as at 96.
void frmFinish::OnPaint(HDC dc) {
    TRIVERTEX ends[2] = {};
    // Each 8-bit channel goes into the high byte of COLOR16, so red 128 becomes 0x8000. The left
    // vertex stays at 0,0 from the zero initialiser.
    ends[0].Red = COLOR16(GetRValue(kBannerColor) << 8);
    ends[0].Green = COLOR16(GetGValue(kBannerColor) << 8);
    ends[0].Blue = COLOR16(GetBValue(kBannerColor) << 8);
    ends[1].x = ui::Scale(kClientWidth);
    ends[1].y = ui::Scale(kBannerHeight);
    // The right end is a light pink (0xFF, 0xE0, 0xE0 in 8-bit terms) at the banner's far corner,
    // so GRADIENT_FILL_RECT_H fades from left to right.
    ends[1].Red = 0xFF00;
    ends[1].Green = 0xE000;
    ends[1].Blue = 0xE000;
    GRADIENT_RECT band{0, 1};
    (void)::GradientFill(dc, ends, 2, &band, 1, GRADIENT_FILL_RECT_H);  // without it the banner stays white
    if (programIcon_) {
        ::DrawIconEx(dc, ui::Scale(6), ui::Scale(2), programIcon_.get(), ui::Scale(32), ui::Scale(32), 0, nullptr,
                     DI_NORMAL);
    }
    {
        ui::SelectInDc font(dc, banner_.get());
        const int mode = ::SetBkMode(dc, TRANSPARENT);
        const COLORREF color = ::SetTextColor(dc, kWhite);
        // The name starts at 46, right of the 32-pixel icon drawn at 6, which ends at 38.
        RECT text{ui::Scale(46), 0, ui::Scale(kClientWidth), ui::Scale(kBannerHeight)};
        ::DrawTextA(dc, "Ovan Antimalware", -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        ::SetTextColor(dc, color);
        ::SetBkMode(dc, mode);
    }
    // The frame pen stays one pixel wide at every DPI.
    ui::Pen pen(::CreatePen(PS_SOLID, 1, kFrameColor));
    {
        ui::SelectInDc selectPen(dc, pen.get());
        // A null brush makes RoundRect draw only the outline, so the white behind the counts is
        // kept.
        ui::SelectInDc selectBrush(dc, ::GetStockObject(NULL_BRUSH));
        ::RoundRect(dc, ui::Scale(8), ui::Scale(40), ui::Scale(249), ui::Scale(142), ui::Scale(8), ui::Scale(8));
        ::MoveToEx(dc, ui::Scale(17), ui::Scale(64), nullptr);
        ::LineTo(dc, ui::Scale(240), ui::Scale(64));
    }
    // The emblem sits at 200,143, below the frame, and its 48 pixels end at 191, inside the
    // 193-pixel client height.
    if (emblem_) {
        ::DrawIconEx(dc, ui::Scale(200), ui::Scale(143), emblem_.get(), ui::Scale(48), ui::Scale(48), 0, nullptr,
                     DI_NORMAL);
    }
}
