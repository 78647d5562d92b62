#include "report/frmReport.h"

#include <windowsx.h>

#include "base/windows_folder.h"
#include "report/report_file.h"
#include "report/report_text.h"
#include "report/resource.h"
#include "report/seams.h"
#include "ui/dpi.h"
#include "ui/resources.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kNavy = RGB(0, 0, 0x80);
constexpr COLORREF kLogColor = RGB(0, 0, 0x40);
constexpr COLORREF kTitleEnd = RGB(90, 130, 210);
// No border and no caption bar.
constexpr DWORD kStyle = WS_POPUP | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;
constexpr int kClientWidth = 433, kClientHeight = 409;

ui::Bounds Px(int left, int top, int width, int height) { return ui::FromPixels96(left, top, width, height); }

// The four edge lines: from, to (96-DPI pixels) and width, drawn centred on their path.
struct EdgeLine {
    int x1, y1, x2, y2, width;
};
const EdgeLine kEdges[] = {
    {0, 0, 0, 416, 5},      // Line1, left
    {432, 0, 0, 0, 5},      // Line3(1), top
    {432, 0, 432, 416, 4},  // Line2, right
    {432, 408, 0, 408, 4},  // Line3(0), bottom
};

}  // namespace

void StartWindowDrag(HWND window) {
    (void)::ReleaseCapture();  // nobody may hold the mouse: the move takes it
    (void)::SendMessageA(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

std::string AskSaveFileName(const std::string& title, const std::string& filter) {
    char file[256] = "";
    char fileTitle[256] = "";
    char folder[MAX_PATH + 1] = "";
    const DWORD length = ::GetCurrentDirectoryA(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) folder[0] = '\0';  // the dialog picks a folder of its own
    // One file type: its description, NUL, its pattern, and a second NUL to end the list.
    std::string types = filter;
    types += '\0';
    types += "*.log";
    types += '\0';

    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = ::GetActiveWindow();
    dialog.lpstrFilter = types.c_str();  // the string's own NUL ends the list
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file;
    dialog.lpstrFileTitle = fileTitle;
    dialog.nMaxFileTitle = sizeof fileTitle;
    dialog.lpstrInitialDir = folder[0] ? folder : nullptr;
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (!report::seams::SaveFileDialog(&dialog)) return std::string();
    file[sizeof file - 1] = '\0';
    return file;
}

bool frmReport::Create(HWND owner, void (*setTopMost)(HWND, bool), const std::string& logPath) {
    setTopMost_ = setTopMost;
    logPath_ = logPath;
    SetBackColor(kWhite);
    ClassInfo cls{"OvaReport"};
    cls.icon = ui::ProgramIcon();
    cls.iconSmall = ui::ProgramIconSmall();
    if (!ui::Window::Create(cls, "Report", kStyle, kExStyle, ui::Scale(kClientWidth), ui::Scale(kClientHeight), owner))
        return false;
    CenterOnScreen();
    return true;
}

void frmReport::OnCreate() {
    font_ = ui::MakeFont("Tahoma", 8.25);
    // Columns of the report line up by TABs: a font of one width, also where Lucida Console is missing.
    logFont_ = ui::MakeFont("Lucida Console", 8.25, false, true);
    titleFont_ = ui::MakeFont("Tahoma", 8.25, true);
    titleIcon_ = ui::LoadIconAt(IDI_REPORT_TITLE, ui::Scale(16));
    HWND self = hwnd();
    ::SendMessageA(self, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);

    imgMove.place = Px(0, 0, 433, 24);
    txtLog.CreateMultiLine(self, IdLog, Px(16, 32, 401, 337), true);
    txtLog.SetFont(logFont_.get());
    txtLog.SetTextColor(kLogColor);
    cmdNotepad.Create(self, IdNotepad, "Notepad", Px(112, 376, 97, 25), font_.get());
    cmdSave.Create(self, IdSave, "Save", Px(216, 376, 97, 25), font_.get());
    cmdClose.Create(self, IdClose, "Close", Px(320, 376, 97, 25), font_.get());
}

void frmReport::SetReportText(const std::string& text) {
    reportText_ = text;
    txtLog.SetText(text);
}

LRESULT frmReport::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) Form_Activate();
            break;
        case WM_SETFOCUS:
            // The keys scroll the report.
            txtLog.Focus();
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            if (imgMove.Contains(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
                imgMove_MouseUp(msg == WM_LBUTTONUP ? 1 : msg == WM_RBUTTONUP ? 2 : 4);
            return 0;
        default:
            break;
    }
    return ui::Window::OnMessage(msg, wParam, lParam);
}

void frmReport::OnCommand(int id, int code, HWND /*control*/) {
    if (id == IDCANCEL) {  // Esc
        cmdClose_Click();
        return;
    }
    if (code != BN_CLICKED) return;
    switch (id) {
        case IdNotepad: cmdNotepad_Click(); break;
        case IdSave: cmdSave_Click(); break;
        case IdClose: cmdClose_Click(); break;
        default: break;
    }
}

bool frmReport::OnClose() {
    // Alt+F4 hides it like Close: the window is used again and keeps its text.
    cmdClose_Click();
    return true;
}

void frmReport::Form_Activate() {
    if (setTopMost_) setTopMost_(hwnd(), true);
}

void frmReport::imgMove_MouseUp(int Button) {
    if (Button == 1) StartWindowDrag(hwnd());
}

void frmReport::cmdNotepad_Click() {
    (void)report::WriteTextFile(logPath_, reportText_);  // a failed write is silent; Notepad shows what is there
    // Notepad of the Windows folder by its full path: never a notepad.exe that lies beside the
    // program or in the current folder. Both paths in quotes, so spaces in them are no break.
    const std::string windows = SystemWindowsFolder();
    if (windows.empty()) return;  // no safe place to start it from
    const std::string notepad = windows + "\\notepad.exe";
    const std::string commandLine = "\"" + notepad + "\" \"" + logPath_ + "\"";
    (void)report::seams::StartProgram(notepad.c_str(), commandLine.c_str(), SW_SHOWMAXIMIZED);  // failure ignored
}

void frmReport::cmdSave_Click() {
    if (reportText_.empty()) return;
    const std::string chosen = AskSaveFileName("Save Report As", "Text Documents (*.log)");
    if (chosen.empty()) return;
    (void)report::WriteTextFile(report::WithLogExtension(chosen), reportText_);  // failure is silent
}

void frmReport::cmdClose_Click() { EndModal(); }

// The title bar picture (imgMove): a band from navy to a lighter blue with the report's page and
// the word "Report", then the four navy edge lines around the window. All drawn at the screen's
// DPI, so they are sharp at every setting.
void frmReport::OnPaint(HDC dc) {
    const ui::Bounds& bar = imgMove.place;
    TRIVERTEX ends[2] = {};
    ends[0].x = bar.left;
    ends[0].y = bar.top;
    ends[0].Red = COLOR16(GetRValue(kNavy) << 8);
    ends[0].Green = COLOR16(GetGValue(kNavy) << 8);
    ends[0].Blue = COLOR16(GetBValue(kNavy) << 8);
    ends[1].x = bar.left + bar.width;
    ends[1].y = bar.top + bar.height;
    ends[1].Red = COLOR16(GetRValue(kTitleEnd) << 8);
    ends[1].Green = COLOR16(GetGValue(kTitleEnd) << 8);
    ends[1].Blue = COLOR16(GetBValue(kTitleEnd) << 8);
    GRADIENT_RECT band{0, 1};
    if (!::GradientFill(dc, ends, 2, &band, 1, GRADIENT_FILL_RECT_H)) {
        RECT r{bar.left, bar.top, bar.left + bar.width, bar.top + bar.height};
        ::FillRect(dc, &r, ui::SolidBrushOf(kNavy));
    }
    if (titleIcon_) {
        ::DrawIconEx(dc, bar.left + ui::Scale(8), bar.top + ui::Scale(4), titleIcon_.get(), ui::Scale(16),
                     ui::Scale(16), 0, nullptr, DI_NORMAL);
    }
    {
        ui::SelectInDc font(dc, titleFont_.get());
        const int mode = ::SetBkMode(dc, TRANSPARENT);
        const COLORREF color = ::SetTextColor(dc, kWhite);
        RECT text{bar.left + ui::Scale(30), bar.top, bar.left + bar.width, bar.top + bar.height};
        ::DrawTextA(dc, "Report", -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        ::SetTextColor(dc, color);
        ::SetBkMode(dc, mode);
    }
    for (const EdgeLine& line : kEdges) {
        ui::Pen pen(::CreatePen(PS_SOLID, ui::Scale(line.width), kNavy));
        ui::SelectInDc select(dc, pen.get());
        ::MoveToEx(dc, ui::Scale(line.x1), ui::Scale(line.y1), nullptr);
        ::LineTo(dc, ui::Scale(line.x2), ui::Scale(line.y2));
    }
}
