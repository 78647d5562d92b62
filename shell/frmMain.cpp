#include "shell/frmMain.h"

#include <commctrl.h>
#include <windowsx.h>

#include "base/code_page.h"
#include "base/handles.h"
#include "base/long_path.h"
#include "base/gui_handles.h"
#include "remedies/quarantine_win32.h"
#include "report/report_file.h"
#include "scan/extensions.h"
#include "scan/file_target.h"
#include "scan/walker_win32.h"
#include "shell/app.h"
#include "shell/browse_folder.h"
#include "shell/fade.h"
#include "shell/resource.h"
#include "shell/seams.h"
#include "shell/start_command.h"
#include "shell/title.h"
#include "shell/walk_view.h"
#include "shell/window_helpers.h"
#include "ui/dpi.h"
#include "ui/message_pump.h"
#include "ui/modal.h"
#include "ui/msgbox.h"
#include "ui/resources.h"

namespace {

constexpr UINT kRunActivation = WM_APP + 1;
constexpr UINT kRunQueuedScan = WM_APP + 2;
constexpr UINT kNoticeDatabase = WM_APP + 3;  // after an activation: a database installed meanwhile
// While a modal step holds a queued scan back, the queue is looked at again at this pace.
constexpr UINT_PTR kQueueRetryTimer = 0x5157;
constexpr UINT kQueueRetryInterval = 200;

// Client area: 560 wide; tall enough that the bottom row of buttons (top edge 416, 41 high) can be
// seen and clicked, with the panels' margin below it.
constexpr int kClientWidth = 560;
constexpr int kClientHeight = 465;
// Fixed dialog border with a close box only.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;

// Both panels lie in the same place, their top 27 pixels above the client area.
constexpr int kPanelLeft = 8, kPanelTop = -27, kPanelWidth = 547, kPanelHeight = 433;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kScannerTitle = RGB(128, 0, 0);
constexpr COLORREF kSettingsTitle = RGB(128, 64, 0);
constexpr COLORREF kConnector = RGB(192, 192, 192);

// The version box's tree: a row per label, top-level rows at the left, their children indented.
struct VersionRow {
    int label;  // index into lblEmpty
    const char* caption;
    int icon;
    bool child;
    int top;
};
const VersionRow kVersionRows[] = {
    {9, "Virus Scanner 1.1.7", IDI_VER_SCANNER, false, 76},
    {10, "Engine 1.3.3", IDI_VER_ENGINE, true, 104},
    {33, "Signature: ", IDI_VER_SIGNATURE, true, 132},
    {11, "Control Administer 1.0.8", IDI_VER_ADMIN, false, 168},
    {12, "Process Explorer 2.1.0", IDI_VER_PROCESS, true, 196},
    {13, "System Optimizer 1.0.5", IDI_VER_OPTIMIZER, true, 224},
};
constexpr int kTreeLeft = 296;  // icons of the top-level rows
constexpr int kTreeIndent = 24;

ui::Bounds Px(int left, int top, int width, int height) { return ui::FromPixels96(left, top, width, height); }

void FillRect96(HDC dc, int left, int top, int width, int height, COLORREF color) {
    RECT r{ui::Scale(left), ui::Scale(top), ui::Scale(left + width), ui::Scale(top + height)};
    ::FillRect(dc, &r, ui::SolidBrushOf(color));
}

// A band along the top edge of the visible part of a panel, fading from the panel's colour to white.
void PaintBand(HDC dc, COLORREF color) {
    TRIVERTEX ends[2] = {};
    ends[0].x = 0;
    ends[0].y = ui::Scale(-kPanelTop);
    ends[0].Red = COLOR16(GetRValue(color) << 8);
    ends[0].Green = COLOR16(GetGValue(color) << 8);
    ends[0].Blue = COLOR16(GetBValue(color) << 8);
    ends[1].x = ui::Scale(kPanelWidth);
    ends[1].y = ends[0].y + ui::Scale(3);
    ends[1].Red = ends[1].Green = ends[1].Blue = 0xFF00;
    GRADIENT_RECT band{0, 1};
    (void)::GradientFill(dc, ends, 2, &band, 1, GRADIENT_FILL_RECT_H);  // without it the panel is plain white
}

}  // namespace

bool frmMain::Create(HWND owner) {
    SetBackColor(kWhite);
    ClassInfo cls{"OvaMainWindow"};
    cls.icon = ui::ProgramIcon();
    cls.iconSmall = ui::ProgramIconSmall();
    UniqueMenu menu(::CreateMenu());
    ::AppendMenuA(menu.get(), MF_STRING, IdMnuScanner, "&Scanner");
    ::AppendMenuA(menu.get(), MF_STRING, IdMnuSettings, "Settings");
    ::AppendMenuA(menu.get(), MF_STRING, IdMnuQuarantine, "&Quarantine");
    ::AppendMenuA(menu.get(), MF_STRING, IdMnuUpdate, "&Update");
    ::AppendMenuA(menu.get(), MF_STRING, IdMnuDownload, "&Download Program Source Code");
    // "&About" (IdMnuAbout) is a hidden item: it is never added.
    if (!ui::Window::Create(cls, "Ovan Antimalware", kStyle, kExStyle, ui::Scale(kClientWidth),
                            ui::Scale(kClientHeight), owner, menu.get()))
        return false;
    (void)menu.release();  // the window's menu bar now: destroyed with the window
    // The menu bar may wrap to two lines on a narrow font; keep the client area whole either way.
    RECT client;
    ::GetClientRect(hwnd(), &client);
    if (client.bottom != ui::Scale(kClientHeight)) {
        RECT frame;
        ::GetWindowRect(hwnd(), &frame);
        ::SetWindowPos(hwnd(), nullptr, 0, 0, frame.right - frame.left,
                       frame.bottom - frame.top + ui::Scale(kClientHeight) - client.bottom,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // A caption icon as well: windows with a dialog frame show none of the class's own.
    ::SendMessageA(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ui::ProgramIconSmall()));
    ::SendMessageA(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ui::ProgramIcon()));
    CenterOnScreen();
    Form_Load();
    return true;
}

void frmMain::OnCreate() {
    ::InitCommonControls();
    font_ = ui::MakeFont("Tahoma", 8.25, true);
    plainFont_ = ui::MakeFont("Tahoma", 8.25);
    locationFont_ = ui::MakeFont("Tahoma", 9);
    HWND self = hwnd();

    for (int i = 0; i < 2; ++i) {
        picGeneral[i].Create(self, IdPanel0 + i, Px(kPanelLeft, kPanelTop, kPanelWidth, kPanelHeight), kWhite);
    }
    CreateScannerPanel();
    CreateSettingsPanel();
    picGeneral[1].SetVisible(false);

    cmdGeneral[0].CreateImage(self, IdGeneral0, IDI_BTN_SCANNER, 32, Px(8, 416, 145, 41));
    cmdGeneral[0].SetToolTip("Virus Scanner");
    cmdGeneral[1].CreateImage(self, IdGeneral0 + 1, IDI_BTN_SETTINGS, 32, Px(160, 416, 145, 41));
    cmdGeneral[1].SetToolTip("Control Administer");
    cmdHide.CreateImage(self, IdHide, IDI_BTN_HIDE, 32, Px(352, 416, 97, 41));
    cmdHide.SetToolTip("Minimize to system tray");
    cmdExit.CreateImage(self, IdExit, IDI_BTN_EXIT, 32, Px(456, 416, 97, 41));
    cmdExit.SetToolTip("Exit Halvex");
    picMenu[2].Create(self, IdPicMenu0 + 2, Px(24, 472, 137, 33), kWhite);
    CreateGuardGroup();

    // Delete moves files into the quarantine beside the program while "Quarantine Deleted Files" is ticked.
    results.quarantineTicked = [this] { return chkQuarantine.Value(); };
    results.quarantineFolder = ProgramQuarantineFolder();

    // The program's own picture: an icon without one is an invisible gap in the notification area.
    systray.Create(self);
    systray.SetIcon(ui::ProgramIconSmall());
    systray.DoubleClick = [this] { systray_DoubleClick(); };
    systray.ButtonUp = [this](std::int16_t Button) { systray_ButtonUp(Button); };
}

void frmMain::CreateBox(HWND panel, int index, const std::string& title, int left, int top, int width, int height,
                        COLORREF titleColor) {
    // The title first: the first-made sibling lies on top, over the box's line.
    lblEmpty[index].Create(panel, IdLabel0 + index, title, Px(left + 8, top, 0, 0), font_.get(), true);
    lblEmpty[index].SetTextColor(titleColor);
    fraBox[index].Create(panel, IdFrame0 + index, Px(left, top, width, height));
}

void frmMain::CreateScannerPanel() {
    HWND panel = picGeneral[0].hwnd();
    picGeneral[0].onPaint = [this](HDC dc) { PaintScannerPanel(dc); };

    // Tab order follows the order of creation.
    txtLocation.Create(panel, IdLocation, Px(24, 56, 433, 25), true);
    txtLocation.SetFont(locationFont_.get());
    txtLocation.SetBackColor(RGB(255, 192, 192));
    txtLocation.SetTextColor(RGB(128, 0, 0));
    cmdBrowse.Create(panel, IdBrowse, "Browse", Px(464, 56, 65, 25), font_.get());

    lvwVirFound.Create(panel, IdVirFound, Px(24, 112, 505, 177), plainFont_.get());
    lvwVirFound.AddColumn("Virus Name", ui::TwipsToPixels(2000));
    lvwVirFound.AddColumn("Location", ui::TwipsToPixels(5575));
    const int small = ui::Scale(16);
    ilsGlobal.reset(::ImageList_Create(small, small, ILC_COLOR32 | ILC_MASK, 1, 1));
    if (ilsGlobal) {
        ui::Icon infected = ui::LoadIconAt(IDI_INFECTED, small);
        if (infected) ::ImageList_AddIcon(ilsGlobal.get(), infected.get());  // the list copies it
        lvwVirFound.SetSmallImages(ilsGlobal.get());
    }

    struct {
        ui::ChameleonButton* button;
        int id;
        const char* caption;
        int left;
    } const buttons[] = {{&cmdScan, IdScan, "Scan", 16},
                         {&cmdStop, IdStop, "Stop", 96},
                         {&cmdReport, IdReport, "Report", 176},
                         {&cmdDelete, IdDelete, "Delete", 256}};
    for (const auto& b : buttons) {
        b.button->Create(panel, b.id, b.caption, Px(b.left, 304, 73, 25), font_.get());
        b.button->Enable(false);
    }

    lblStatus.Create(panel, IdLblStatus, "Waiting For Instruction", Px(32, 357, 440, 14), font_.get());
    lblStatus.SetTextColor(RGB(64, 64, 64));
    lblAnim.Create(panel, IdLblAnim, "[-]", Px(488, 357, 33, 14), font_.get(), false, SS_RIGHT);
    lblAnim.SetTextColor(kScannerTitle);
    lblAnim.SetVisible(false);
    prgScan.Create(panel, IdProgress, Px(32, 374, 489, 18));
    ::SendMessageA(prgScan.hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    prgScan.SetColor(RGB(192, 0, 0));
    lblScan.Create(panel, IdLblScan, "", Px(32, 395, 489, 14), plainFont_.get(), false, SS_LEFT | SS_PATHELLIPSIS);
    lblScan.SetTextColor(RGB(96, 96, 96));
    tmrScan.onTick = [this] { tmrScan_Timer(); };
    tmrScan.SetInterval(1);
    tmrScan.SetEnabled(false);

    CreateBox(panel, 0, "Location To Scan", 16, 40, 521, 50, kScannerTitle);
    CreateBox(panel, 1, "Virus Found", 16, 96, 521, 201, kScannerTitle);
    CreateBox(panel, 2, "Current Progress", 16, 336, 521, 81, kScannerTitle);
}

void frmMain::CreateSettingsPanel() {
    HWND panel = picGeneral[1].hwnd();
    HFONT plain = plainFont_.get();
    picGeneral[1].onPaint = [this](HDC dc) { PaintSettingsPanel(dc); };

    picExtGroup.Create(panel, IdExtGroup, Px(40, 64, 209, 32), kWhite);
    optAllFiles.Create(picExtGroup.hwnd(), IdAllFiles, "All Files Extension", Px(0, 0, 209, 16), plain, true);
    optExt.Create(picExtGroup.hwnd(), IdExt, "Use Extension List", Px(0, 16, 209, 16), plain, false);
    optAllFiles.SetValue(true);
    cboExt.Create(panel, IdCboExt, Px(56, 104, 193, 21), plain);
    for (const char* entry : kExtensionEntries) cboExt.AddItem(entry);
    cboExt.Enable(false);

    struct {
        ui::CheckBox* box;
        int id;
        const char* caption;
        int top;
        bool ticked;
    } const checks[] = {
        {&chkFixReg, IdFixReg, "Fix Error Registry", 168, false}, {&chkRep, IdRep, "Repair Data", 184, true},
        {&chkHidden, IdHidden, "Hidden Recovery", 200, false},     {&chkScanMem, IdScanMem, "Scan Memory", 216, true},
        {&chkSound, IdSound, "Warning Sound", 232, true},
        {&chkQuarantine, IdQuarantine, "Quarantine Deleted Files", 248, true},
        // The boxes below "Scan Options" lie 16 pixels lower than they did before it had six.
        {&chkOnTop, IdOnTop, "Always On Top", 296, true},
        {&chkTrans, IdTrans, "Transparent", 312, false},
        {&chkHideTitle, IdHideTitle, "Hide Window Title", 328, true},
    };
    for (const auto& c : checks) {
        c.box->Create(panel, c.id, c.caption, Px(40, c.top, 209, 16), plain);
        c.box->SetValue(c.ticked);
    }

    picReportGroup.Create(panel, IdReportGroup, Px(40, 376, 209, 48), kWhite);
    optReport.Create(picReportGroup.hwnd(), IdReportDefault, "Use Default Reporting Service", Px(0, 0, 209, 16), plain,
                     true);
    optFullReport.Create(picReportGroup.hwnd(), IdFullReport, "Complete Reporting Service", Px(0, 16, 209, 16), plain,
                         false);
    optOffReport.Create(picReportGroup.hwnd(), IdOffReport, "Turn Off Reporting Service", Px(0, 32, 209, 16), plain,
                        false);
    optReport.SetValue(true);

    lstVirList.Create(panel, IdVirList, Px(288, 280, 225, 150), plain);

    for (int i = 0; i < 6; ++i) {
        const VersionRow& row = kVersionRows[i];
        const int iconLeft = kTreeLeft + (row.child ? kTreeIndent : 0);
        // Up to a few pixels inside the box's right line.
        const int labelLeft = iconLeft + 21, labelWidth = 280 + 241 - 6 - labelLeft;
        lblEmpty[row.label].Create(panel, IdLabel0 + row.label, row.caption, Px(labelLeft, row.top + 1, labelWidth, 14),
                                   row.child ? plain : font_.get());
        versionIcons_[i] = ui::LoadIconAt(row.icon, ui::Scale(16));
    }

    CreateBox(panel, 3, "File Extensions To Scan", 24, 48, 241, 89, kSettingsTitle);
    CreateBox(panel, 4, "Scan Options", 24, 148, 241, 125, kSettingsTitle);
    CreateBox(panel, 5, "Window Settings", 24, 280, 241, 73, kSettingsTitle);
    CreateBox(panel, 6, "Reporting Service", 24, 360, 241, 73, kSettingsTitle);
    CreateBox(panel, 7, "Version Information", 280, 48, 241, 209, kSettingsTitle);
    CreateBox(panel, 8, "Entries Of The Detection List", 280, 264, 241, 169, kSettingsTitle);
}

void frmMain::PaintScannerPanel(HDC dc) {
    PaintBand(dc, kScannerTitle);
    // shpScan: a rounded frame around the status line, the bar and the current item.
    ui::Pen pen(::CreatePen(PS_SOLID, 1, RGB(200, 160, 160)));
    ui::SelectInDc selectPen(dc, pen.get());
    ui::SelectInDc selectBrush(dc, ::GetStockObject(NULL_BRUSH));
    ::RoundRect(dc, ui::Scale(24), ui::Scale(352), ui::Scale(24 + 505), ui::Scale(352 + 60), ui::Scale(8),
                ui::Scale(8));
}

void frmMain::PaintSettingsPanel(HDC dc) {
    PaintBand(dc, kSettingsTitle);
    // Connector lines: down from each top-level picture, across to each child's picture.
    const int half = 8;  // half of a 16-pixel picture
    for (int i = 1; i < 6; ++i) {
        const VersionRow& row = kVersionRows[i];
        if (!row.child) continue;
        // A child's line comes down from the picture above it (its parent's or its elder sibling's).
        const int x = kTreeLeft + half;
        const int from = kVersionRows[i - 1].top + 16;
        FillRect96(dc, x, from + 1, 1, row.top + half - from - 1, kConnector);
        FillRect96(dc, x, row.top + half, kTreeIndent - half - 1, 1, kConnector);
    }
    for (int i = 0; i < 6; ++i) {
        const VersionRow& row = kVersionRows[i];
        if (!versionIcons_[i]) continue;
        const int left = kTreeLeft + (row.child ? kTreeIndent : 0);
        ::DrawIconEx(dc, ui::Scale(left), ui::Scale(row.top), versionIcons_[i].get(), ui::Scale(16), ui::Scale(16), 0,
                     nullptr, DI_NORMAL);
    }
}

void frmMain::Form_Load() {
    cboExt.SetListIndex(4);
    ::RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

LRESULT frmMain::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (const UINT taskbarCreated = shell::TaskbarCreatedMessage(); taskbarCreated != 0 && msg == taskbarCreated) {
        systray_TaskbarCreated();
        return 0;
    }
    if (LRESULT result = 0; GuardOnMessage(msg, wParam, lParam, result)) return result;
    switch (msg) {
        case WM_SHOWWINDOW:
            if (wParam) justShown_ = true;
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) {
                // Counts when the window was just shown or another window of this program had the
                // focus; a switch from another application doesn't.
                HWND previous = reinterpret_cast<HWND>(lParam);
                DWORD process = 0;
                if (previous) ::GetWindowThreadProcessId(previous, &process);
                const bool fromOwnWindow = previous && previous != hwnd() && process == ::GetCurrentProcessId();
                if (justShown_ || fromOwnWindow) ::PostMessageA(hwnd(), kRunActivation, 0, 0);
                justShown_ = false;
                // Any activation, from another application too (after ovanscan --update ran there).
                (void)::PostMessageA(hwnd(), kNoticeDatabase, 0, 0);  // lost only with the window
            }
            break;
        case kRunActivation:
            if (Visible()) Form_Activate();
            return 0;
        case kRunQueuedScan:
            RunQueuedScan();
            return 0;
        case kNoticeDatabase:
            program_.NoticeInstalledDatabase();
            return 0;
        case WM_TIMER:
            if (wParam == kQueueRetryTimer) {
                (void)::KillTimer(hwnd(), kQueueRetryTimer);  // set again while the queue still waits
                retrying_ = false;
                RunQueuedScan();
                return 0;
            }
            break;
        case WM_COPYDATA: {
            // A second start of the program: bring the window to the front, or scan what it was given.
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            if (!data) return FALSE;
            if (data->dwData == shell::kShowData) {
                BringToFront();
                return TRUE;
            }
            if ((data->dwData != shell::kScanPathData && data->dwData != shell::kScanPathsData) || !data->lpData ||
                data->cbData % sizeof(wchar_t) != 0 || data->cbData == 0 || data->cbData > 1024 * 1024 * sizeof(wchar_t))
                return FALSE;
            const std::wstring text(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
            if (data->dwData == shell::kScanPathData) {
                QueueScan(text);
                return TRUE;
            }
            // Relative paths as the sender meant them: from its current folder.
            std::wstring folder;
            std::vector<std::wstring> paths;
            if (!shell::ReadPathsBlock(text, folder, paths)) return FALSE;
            for (const std::wstring& path : paths) QueueScan(shell::ResolvePath(folder, path));
            return TRUE;
        }
        case WM_MOUSEMOVE:
            Form_MouseMove();
            return 0;
        case WM_DRAWITEM:
            if (wParam == IdVirList) {
                lstVirList.DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
                return TRUE;
            }
            break;
        case WM_CHARTOITEM:
            if (reinterpret_cast<HWND>(lParam) == lstVirList.hwnd())
                // The caret from the box itself: the message's word holds no more than 65535.
                return lstVirList.CharToItem(char(LOWORD(wParam)),
                                             int(::SendMessageA(lstVirList.hwnd(), LB_GETCARETINDEX, 0, 0)));
            break;
        case WM_CLOSE:
            // The close box, Alt+F4 or the task list: end at once, without a question.
            program_.CloseApplication();
            return 0;
        case WM_ENDSESSION:
            if (wParam) program_.CloseApplication();
            return 0;
        case WM_CONTEXTMENU:
            // From the list itself (right click) or the context-menu key while it has the focus.
            if (reinterpret_cast<HWND>(wParam) == lvwVirFound.hwnd()) {
                lvwVirFound_ContextMenu(lParam);
                return 0;
            }
            break;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->idFrom == IdVirFound && header->code == LVN_ITEMCHANGED)
                results.lvwVirFound_ItemChanged(*reinterpret_cast<const NMLISTVIEW*>(lParam));
            break;
        }
        default:
            break;
    }
    return ui::Window::OnMessage(msg, wParam, lParam);
}

void frmMain::OnCommand(int id, int code, HWND control) {
    if (!control) {  // menu bar
        switch (id) {
            case IdMnuScanner: mnuScanner_Click(); break;
            case IdMnuSettings: mnuSettings_Click(); break;
            case IdMnuDownload: mnuDownload_Click(); break;
            case IdMnuQuarantine: mnuQuarantine_Click(); break;
            case IdMnuUpdate: mnuUpdate_Click(); break;
            default: break;
        }
        return;
    }
    if (id == IdLocation && code == EN_CHANGE) {
        txtLocation_Change();
        return;
    }
    if (code != BN_CLICKED) return;
    switch (id) {
        case IdGeneral0: cmdGeneral_Click(0); break;
        case IdGeneral0 + 1: cmdGeneral_Click(1); break;
        case IdHide: cmdHide_Click(); break;
        case IdExit: cmdExit_Click(); break;
        case IdBrowse: cmdBrowse_Click(); break;
        case IdReport: cmdReport_Click(); break;
        case IdScan: cmdScan_Click(); break;
        case IdStop: cmdStop_Click(); break;
        case IdDelete: cmdDelete_Click(); break;
        case IdAllFiles: optAllFiles_Click(); break;
        case IdExt: optExt_Click(); break;
        case IdOnTop: chkOnTop_Click(); break;
        case IdTrans: chkTrans_Click(); break;
        case IdHideTitle: chkHideTitle_Click(); break;
        case IdGuardDrives: chkGuardDrives_Click(); break;
        case IdGuardStart: chkGuardStart_Click(); break;
        case IdGuardAdd: cmdGuardAdd_Click(); break;
        case IdGuardRemove: cmdGuardRemove_Click(); break;
        default: break;
    }
}

void frmMain::Form_Activate() {
    program_.CloseSplash();
    lblEmpty[33].SetText("Signature: " + std::to_string(lstVirList.ListCount()));
    shell::SetTopMost(hwnd(), true);
}

void frmMain::Form_MouseMove() { chkOnTop_Click(); }

void frmMain::cmdGeneral_Click(int index) {
    for (int i = 0; i < 2; ++i) {
        picGeneral[i].SetVisible(false);
        cmdGeneral[i].SetGreyscale(true);
    }
    picGeneral[index].SetVisible(true);
    cmdGeneral[index].SetGreyscale(false);
    FitToPanel(index);
}

void frmMain::cmdHide_Click() {
    // The icon first: refused by the shell, it would leave nothing to bring a hidden window back
    // (and a new start is refused while this copy runs), so the window then stays.
    SetTrayIconVisible(true);
    if (systray.Visible()) Hide();
}

void frmMain::cmdExit_Click() {
    if (ui::MsgBox(hwnd(), "Are you sure you want to exit?", "Confirmation", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) ==
        IDYES)
        program_.CloseApplication();
}

void frmMain::cmdBrowse_Click() {
    const std::string path = shell::BrowseForFolder(hwnd(), "Select Drive Or Directory: ");
    if (!path.empty()) txtLocation.SetText(path);
}

void frmMain::cmdScan_Click() {
    program_.NoticeInstalledDatabase();  // a run scans with the newest database installed
    scanRun_.RunScan();
    program_.ScanEnded();  // a database an update brought during the run
    // A path handed over during the run waits for its end.
    if (!queued_.empty()) (void)::PostMessageA(hwnd(), kRunQueuedScan, 0, 0);  // lost only with the window
}

void frmMain::QueueScan(const std::wstring& path) {
    if (path.empty()) return;
    queued_.push_back(path);
    // Not from inside the sender's call: the scan runs long, and the sender waits for the answer.
    if (ready_) (void)::PostMessageA(hwnd(), kRunQueuedScan, 0, 0);  // lost only with the window
}

void frmMain::QueueUnattendedScan(const std::wstring& path) {
    if (path.empty()) return;
    unattended_.insert(path);
    QueueScan(path);
}

void frmMain::SetReady() {
    ready_ = true;
    if (!queued_.empty()) (void)::PostMessageA(hwnd(), kRunQueuedScan, 0, 0);  // lost only with the window
}

bool frmMain::ModalStepOpen() const {
    // A modal step of this program, or a window that has taken this one's input (a system dialog,
    // the fade of "Transparent").
    return ui::ModalOpen() || !::IsWindowEnabled(hwnd());
}

void frmMain::RunQueuedScan() {
    if (queued_.empty() || !ready_ || scanRun_.running()) return;  // the run's end posts again
    if (ModalStepOpen()) {
        // Started inside a question, the scan would put new rows under the user's answer: wait.
        if (!retrying_) retrying_ = ::SetTimer(hwnd(), kQueueRetryTimer, kQueueRetryInterval, nullptr) != 0;
        return;
    }
    const std::wstring target = queued_.front();
    queued_.pop_front();
    const bool unattended = unattended_.erase(target) > 0;
    // Back from the tray, in front.
    systray_DoubleClick();
    (void)::SetForegroundWindow(hwnd());  // Windows may refuse the focus; the window is shown all the same
    // The file or folder as it is named on the disk: an 8.3 or differently cased name handed
    // over finds the same entry, and a file is scanned alone.
    HandedTarget handed;
    handed.path = target;
    const DWORD attributes = ::GetFileAttributesW(ExtendedPath(target).c_str());
    handed.file = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (handed.file) {
        WIN32_FIND_DATAW found{};
        UniqueFind search(::FindFirstFileW(ExtendedPath(target).c_str(), &found));
        const std::size_t slash = target.find_last_of(L'\\');
        if (search && slash != std::wstring::npos) handed.path = target.substr(0, slash + 1) + found.cFileName;
    }
    // The location box takes ANSI text: it shows the path as the code page allows; the walk takes
    // the path itself while the box shows it.
    handed.shown = NarrowAnsi(handed.path);
    handed_ = handed;
    txtLocation.SetText(handed.shown);
    txtLocation_Change();
    if (cmdScan.Enabled() && unattended) scanRun_.LogBeforeFinishNextRun();
    if (cmdScan.Enabled()) cmdScan_Click();  // Scan stays disabled for what it can't scan, as after Browse
    if (!queued_.empty()) (void)::PostMessageA(hwnd(), kRunQueuedScan, 0, 0);  // a path Scan refused: the next one
}

bool frmMain::LocationShowsHanded() const { return handed_ && txtLocation.Text() == handed_->shown; }

std::wstring frmMain::TargetPath() const {
    if (LocationShowsHanded()) return handed_->path;
    return WidenAnsi(txtLocation.Text());
}

void frmMain::BringToFront() {
    if (!ready_) return;  // start-up shows it anyway
    if (!Visible()) {
        Show();
        SetTrayIconVisible(false);
    }
    // The window in front of it when one is open (a question, the Quarantine window).
    HWND front = ::GetLastActivePopup(hwnd());
    (void)::SetForegroundWindow(front ? front : hwnd());  // Windows may refuse the focus; the window is shown all the same
}

void frmMain::cmdReport_Click() {
    if (!report_.exists()) SetReportText("");
    report_.ShowModal(hwnd());
}

void frmMain::SetReportText(const std::string& text) {
    if (!report_.exists()) (void)report_.Create(hwnd(), &shell::SetTopMost, report::ReportLogPath());  // else: no window to show it in
    report_.SetReportText(text);
}

void frmMain::ShowFinishWindow(std::int32_t FilesScanned, std::int32_t FilesInfected, std::int32_t FilesRepaired,
                               std::int32_t FilesDetected) {
    FinishFacts facts;
    facts.FilesScanned = FilesScanned;
    facts.FilesInfected = FilesInfected;
    facts.FilesRepaired = FilesRepaired;
    facts.FilesDetected = FilesDetected;
    facts.warningSound = chkSound.Value();
    facts.setTopMost = &shell::SetTopMost;
    frmFinish form;  // a new window for each run
    if (!form.Create(hwnd(), facts)) return;
    finish_ = &form;
    form.ShowModal(hwnd());
    finish_ = nullptr;
}

void frmMain::CloseFinishWindow() {
    if (finish_) finish_->Unload();
}

void frmMain::txtLocation_Change() {
    const std::string text = txtLocation.Text();
    if (handed_ && text != handed_->shown) handed_.reset();  // another target chosen
    cmdScan.Enable(text.size() >= 3 && text.compare(1, 2, ":\\") == 0);
}

void frmMain::optAllFiles_Click() { cboExt.Enable(false); }

void frmMain::optExt_Click() { cboExt.Enable(true); }

void frmMain::chkOnTop_Click() { shell::SetTopMost(hwnd(), chkOnTop.Value()); }

void frmMain::chkTrans_Click() { FadeWindow(chkTrans.Value() ? Fade::ToTransparent : Fade::ToOpaque); }

void frmMain::chkHideTitle_Click() {
    shell::ApplicationWindow& app = program_.Application();
    if (chkHideTitle.Value()) {
        app.SetTaskVisible(false);
        app.SetTitle(shell::RandomTitle());
    } else {
        app.SetTaskVisible(true);
        app.SetTitle(shell::DecoratedTitle());
    }
}

void frmMain::mnuScanner_Click() { cmdGeneral_Click(0); }

void frmMain::mnuSettings_Click() { cmdGeneral_Click(1); }

void frmMain::mnuDownload_Click() {
    OpenURL(std::string("https://") + shell::kMakerSiteHost + "/sourcecode", hwnd());
}

void frmMain::mnuQuarantine_Click() { program_.ShowQuarantine(hwnd()); }

void frmMain::OpenURL(const std::string& urlADD, HWND sourceHWND) {
    (void)shell::seams::ShellExecute(sourceHWND, nullptr, urlADD.c_str(), "", nullptr, SW_SHOWNORMAL);
}

void frmMain::FadeWindow(Fade direction) {
    ::EnableWindow(hwnd(), FALSE);  // no input during the fade
    for (int level : shell::FadeLevels(direction == Fade::ToTransparent)) {
        ui::DoEvents();
        shell::SetWindowOpacity(hwnd(), std::int16_t(level));
        ::Sleep(10);
    }
    ::EnableWindow(hwnd(), TRUE);
    ::RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void frmMain::SetTrayIconVisible(bool visible) { systray.SetVisible(visible); }

namespace {

MainWalkView::Controls WalkControls(frmMain& form, const std::wstring& target) {
    return {form.txtLocation, form.optAllFiles, form.cboExt, form.chkSound, form.chkRep,
            form.lblScan,     form.prgScan,     form.results, target};
}

}  // namespace

void frmMain::CountFiles(ScanValues& state) {
    Win32WalkFileSystem disk;
    const std::wstring target = TargetPath();
    // A file handed over: the walk of its folder sees that file alone.
    FileTargetFileSystem files(disk, TargetIsFile() ? target : std::wstring());
    MainWalkView view(WalkControls(*this, files.WalkTarget(target)));
    FileWalker(files, view, ProgramVirusDatabase(), state).CountFiles();
}

void frmMain::ScanFolder(ScanValues& state, const std::string& /*folder: the box's text*/) {
    Win32WalkFileSystem disk;
    const std::wstring target = TargetPath();
    FileTargetFileSystem files(disk, TargetIsFile() ? target : std::wstring());
    MainWalkView view(WalkControls(*this, files.WalkTarget(target)));
    FileWalker(files, view, ProgramVirusDatabase(), state, &program_.AllowedFiles()).ScanFolder(files.WalkTarget(target));
}

void frmMain::lvwVirFound_ContextMenu(LPARAM at) {
    if (!lvwVirFound.Enabled() || lvwVirFound.ItemCount() == 0) return;
    POINT point{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    int row = -1;
    if (at == -1) {
        // The key: the focused row, the menu beneath it.
        row = int(::SendMessageW(lvwVirFound.hwnd(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
        if (row < 0) row = int(::SendMessageW(lvwVirFound.hwnd(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
        if (row < 0) return;
        RECT bounds{};
        bounds.left = LVIR_LABEL;
        (void)::SendMessageW(lvwVirFound.hwnd(), LVM_GETITEMRECT, WPARAM(row), LPARAM(&bounds));
        point = {bounds.left, bounds.bottom};
        (void)::ClientToScreen(lvwVirFound.hwnd(), &point);
    } else {
        LVHITTESTINFO hit{};
        hit.pt = point;
        (void)::ScreenToClient(lvwVirFound.hwnd(), &hit.pt);
        row = int(::SendMessageW(lvwVirFound.hwnd(), LVM_HITTEST, 0, LPARAM(&hit)));
        if (row < 0) return;  // below the rows: no file to offer
        lvwVirFound.SelectRow(row, true);
    }
    const UniqueMenu menu(::CreatePopupMenu());
    if (!menu) return;
    constexpr UINT kAllowThisFile = 1;
    (void)::AppendMenuA(menu.get(), MF_STRING, kAllowThisFile, "Allow This File");
    const LPARAM shown = lvwVirFound.ItemData(row);  // the row the menu is about, wherever it moves meanwhile
    const UINT chosen = ::TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, point.x,
                                         point.y, 0, hwnd(), nullptr);
    if (chosen != kAllowThisFile) return;
    row = lvwVirFound.FindData(shown);
    if (row < 0) return;  // gone while the menu was open
    results.AllowRow(row, [this](const std::wstring& path, const std::string& virusName, const FileIdentity& identity) {
        return program_.AllowFile(hwnd(), path, virusName, identity);
    });
}

void frmMain::systray_DoubleClick() {
    Show();
    program_.CloseFinishWindow();
    SetTrayIconVisible(false);
}

void frmMain::systray_TaskbarCreated() {
    // A new notification area knows nothing of the icon. Not taken back: the window comes back.
    if (!systray.AddAgain()) Show();
}

void frmMain::systray_ButtonUp(std::int16_t Button) {
    if (Button == 2) program_.PopupSystrayMenu(hwnd());
}
