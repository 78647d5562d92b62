// The main window and the closing sequence, driven inside the test process. The end of the
// process, the shell and the message boxes go through seams that record what they were given.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/frmInfo.h"
#include "shell/frmMain.h"
#include "shell/seams.h"
#include "shell/title.h"
#include "shell/window_helpers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_program.h"
#include "tests/support/window_geometry.h"
#include "ui/dpi.h"
#include "ui/message_pump.h"
#include "ui/msgbox.h"

namespace {

// One call to the message-box handler installed in SetUpTestSuite, kept whole so a test can check
// who owned the box and what it said and asked for.
struct Question {
    HWND owner;
    std::string text, title;
    UINT flags;
};
// Every message box the code under test raised, in order; SetUp empties it before each test.
std::vector<Question> g_questions;
std::vector<int> g_answers;  // given in order; IDNO when none is left
std::vector<UINT> g_ends;    // exit codes handed to the end of the process
// What RecordShell was handed. Null operation and folder pointers become flags, and null file and
// parameter pointers become empty strings, so a test can compare plain values.
struct ShellCall {
    HWND owner;
    bool noOperation;
    std::string file, parameters;
    bool noFolder;
    int show;
};
std::vector<ShellCall> g_shellCalls;

// Stands in for the end of the process. The closing sequence returns into the test instead of
// ending it, so the shared window and later tests carry on.
void RecordEnd(UINT code) { g_ends.push_back(code); }
// Stands in for the shell launch. Nothing is opened; the call is only recorded.
HINSTANCE RecordShell(HWND owner, const char* operation, const char* file, const char* parameters, const char* folder,
                      int show) {
    g_shellCalls.push_back({owner, operation == nullptr, file ? file : "", parameters ? parameters : "",
                            folder == nullptr, show});
    // A fixed non-null value goes back to the caller; no test here reads it.
    return reinterpret_cast<HINSTANCE>(42);
}

// Handles queued messages through ui::DoEvents for at least ms milliseconds, sleeping 1 ms a round
// so the loop does not spin. The do-while runs one round even for 0. The unsigned subtraction of
// tick counts stays right across a wrap of GetTickCount.
void Pump(DWORD ms = 50) {
    const DWORD start = ::GetTickCount();
    do {
        ui::DoEvents();
        ::Sleep(1);
    } while (::GetTickCount() - start < ms);
}

LONG ExStyle(HWND w) { return ::GetWindowLongA(w, GWL_EXSTYLE); }
bool TopMost(HWND w) { return (ExStyle(w) & WS_EX_TOPMOST) != 0; }
// Gives -1 when the window is not layered or the query fails, so a test can tell "never faded"
// apart from a level such as 190.
int Alpha(HWND w) {
    BYTE alpha = 0;
    DWORD flags = 0;
    if (!(ExStyle(w) & WS_EX_LAYERED) || !::GetLayeredWindowAttributes(w, nullptr, &alpha, &flags)) return -1;
    return alpha;
}

// EnumWindows callback. It keeps the windows of this process that shell::IsListedAsApplication
// accepts. It always returns TRUE, so every top-level window is visited.
BOOL CALLBACK CollectListed(HWND w, LPARAM p) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(w, &process);
    if (process == ::GetCurrentProcessId() && shell::IsListedAsApplication(w))
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
    return TRUE;
}

// The entries this process would have among the running applications; empty while the application
// is hidden from the task list.
std::vector<HWND> ListedWindowsOfThisProcess() {
    std::vector<HWND> listed;
    ::EnumWindows(&CollectListed, reinterpret_cast<LPARAM>(&listed));
    return listed;
}

// Sent rather than posted, so it returns only after the control's handler has run, including any
// message box it raises through the recording handler.
void Click(HWND control) { ::SendMessageA(control, BM_CLICK, 0, 0); }

// All tests share the one window from TestMainWindow, so each test puts back the settings it
// changes. SetUp restores visibility after the exit and close tests hide the window.
class MainWindow : public ::testing::Test {
protected:
    // Runs once for the suite. The process end and the shell launch are recorded instead of
    // performed, and message boxes are answered from g_answers. The application window then starts
    // out of the task list under a random title, which WindowAsCreated and
    // HideWindowTitleSwitchesTheTaskListEntry take as their starting state.
    static void SetUpTestSuite() {
        shell::seams::EndProcess = &RecordEnd;
        shell::seams::ShellExecute = &RecordShell;
        ui::SetMessageBoxHandler([](HWND owner, const std::string& text, const std::string& title, UINT flags) {
            g_questions.push_back({owner, text, title, flags});
            // With no answer queued, the reply is IDNO, so an unexpected question never leads into
            // the closing sequence.
            if (g_answers.empty()) return IDNO;
            const int answer = g_answers.front();
            // Answers are used up from the front, so {IDYES, IDNO} answers two questions in that
            // order.
            g_answers.erase(g_answers.begin());
            return answer;
        });
        TestProgram().application.SetTaskVisible(false);
        TestProgram().application.SetTitle(shell::RandomTitle());
    }
    // Clears the records of the previous test. If that test hid the window, it is shown again and
    // pumped for 50 ms, so activation is handled before the test looks at the window.
    void SetUp() override {
        g_questions.clear();
        g_answers.clear();
        g_ends.clear();
        g_shellCalls.clear();
        if (!main.Visible()) {
            main.Show();
            Pump();
        }
    }
    frmMain& main = TestMainWindow();
};

}  // namespace

// Runs first: the state the window is created and shown in.
TEST_F(MainWindow, WindowAsCreated) {
    EXPECT_EQ(main.Caption(), "Ovan Antimalware");
    const LONG style = ::GetWindowLongA(main.hwnd(), GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    // Owned by the application window, so the main window has no taskbar button of its own.
    EXPECT_EQ(::GetWindow(main.hwnd(), GW_OWNER), TestProgram().application.hwnd()) << "no taskbar button of its own";
    RECT client;
    ::GetClientRect(main.hwnd(), &client);
    // Both sizes are in layout units passed through ui::Scale. The bottom must reach 416 + 41 =
    // 457, the bottom of the image-button row in the layout table below.
    EXPECT_EQ(client.right, ui::Scale(560));
    EXPECT_GE(client.bottom, ui::Scale(416 + 41)) << "the bottom row can be reached";

    HMENU menu = ::GetMenu(main.hwnd());
    ASSERT_TRUE(menu);
    ASSERT_EQ(::GetMenuItemCount(menu), 5);
    const char* items[] = {"&Scanner", "Settings", "&Quarantine", "&Update", "&Download Program Source Code"};
    for (int i = 0; i < 5; ++i) {
        char text[64] = "";
        ::GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, items[i]);
    }
    // GetMenuState gives UINT(-1) for an id it cannot find, so About is absent from the menu, not
    // merely greyed.
    EXPECT_EQ(::GetMenuState(menu, frmMain::IdMnuAbout, MF_BYCOMMAND), UINT(-1)) << "About stays hidden";

    EXPECT_TRUE(main.picGeneral[0].Visible());
    EXPECT_FALSE(main.picGeneral[1].Visible());
    EXPECT_FALSE(main.cmdGeneral[0].UseGreyscale());
    // Greyscale marks the panel that is not on view, and it is set only by a switch.
    EXPECT_FALSE(main.cmdGeneral[1].UseGreyscale()) << "both in colour before the first switch";
    EXPECT_EQ(main.cmdGeneral[0].ToolTipText(), "Virus Scanner");
    EXPECT_EQ(main.cmdGeneral[1].ToolTipText(), "Control Administer");
    EXPECT_EQ(main.cmdHide.ToolTipText(), "Minimize to system tray");
    EXPECT_EQ(main.cmdExit.ToolTipText(), "Exit Halvex");
    // Each of the four image buttons shows a picture and no caption.
    for (auto* b : {&main.cmdGeneral[0], &main.cmdGeneral[1], &main.cmdHide, &main.cmdExit}) {
        EXPECT_TRUE(b->CurrentPicture()) << "image buttons carry pictures";
        EXPECT_EQ(b->Text(), "");
    }
}

TEST_F(MainWindow, ControlsSitWhereTheLayoutPutsThem) {
    HWND client = main.hwnd();
    HWND scanner = main.picGeneral[0].hwnd();
    HWND settings = main.picGeneral[1].hwnd();
    // Each case gives a control, the window its position is read against, and where the layout
    // puts it.
    const struct {
        const char* name;
        HWND control, reference;
        RECT expected;  // left, top, right, bottom; right/bottom -1: not fixed
    } cases[] = {
        {"picGeneral(0)", scanner, client, {8, -27, 555, 406}},
        {"picGeneral(1)", settings, client, {8, -27, 555, 406}},
        {"cmdGeneral(0)", main.cmdGeneral[0].hwnd(), client, {8, 416, 153, 457}},
        {"cmdGeneral(1)", main.cmdGeneral[1].hwnd(), client, {160, 416, 305, 457}},
        {"cmdHide", main.cmdHide.hwnd(), client, {352, 416, 449, 457}},
        {"cmdExit", main.cmdExit.hwnd(), client, {456, 416, 553, 457}},
        {"picMenu(2)", main.picMenu[2].hwnd(), client, {24, 472, 161, 505}},
        {"txtLocation", main.txtLocation.hwnd(), scanner, {24, 56, 457, 81}},
        {"cmdBrowse", main.cmdBrowse.hwnd(), scanner, {464, 56, 529, 81}},
        {"lvwVirFound", main.lvwVirFound.hwnd(), scanner, {24, 112, 529, 289}},
        {"cmdScan", main.cmdScan.hwnd(), scanner, {16, 304, 89, 329}},
        {"cmdStop", main.cmdStop.hwnd(), scanner, {96, 304, 169, 329}},
        {"cmdReport", main.cmdReport.hwnd(), scanner, {176, 304, 249, 329}},
        {"cmdDelete", main.cmdDelete.hwnd(), scanner, {256, 304, 329, 329}},
        {"Current Progress box", main.fraBox[2].hwnd(), scanner, {16, 336, 537, 417}},
        {"optAllFiles", main.optAllFiles.hwnd(), settings, {40, 64, -1, -1}},
        {"optExt", main.optExt.hwnd(), settings, {40, 80, -1, -1}},
        {"cboExt", main.cboExt.hwnd(), settings, {56, 104, 249, -1}},
        {"chkFixReg", main.chkFixReg.hwnd(), settings, {40, 168, -1, -1}},
        {"chkRep", main.chkRep.hwnd(), settings, {40, 184, -1, -1}},
        {"chkHidden", main.chkHidden.hwnd(), settings, {40, 200, -1, -1}},
        {"chkScanMem", main.chkScanMem.hwnd(), settings, {40, 216, -1, -1}},
        {"chkSound", main.chkSound.hwnd(), settings, {40, 232, -1, -1}},
        // The sixth box of "Scan Options" moves the boxes below it down by 16.
        {"chkQuarantine", main.chkQuarantine.hwnd(), settings, {40, 248, 249, 264}},
        {"Scan Options box", main.fraBox[4].hwnd(), settings, {24, 148, 265, 273}},
        {"chkOnTop", main.chkOnTop.hwnd(), settings, {40, 296, -1, -1}},
        {"chkTrans", main.chkTrans.hwnd(), settings, {40, 312, -1, -1}},
        {"chkHideTitle", main.chkHideTitle.hwnd(), settings, {40, 328, -1, -1}},
        {"Window Settings box", main.fraBox[5].hwnd(), settings, {24, 280, 265, 353}},
        {"optReport", main.optReport.hwnd(), settings, {40, 376, -1, -1}},
        {"optFullReport", main.optFullReport.hwnd(), settings, {40, 392, -1, -1}},
        {"optOffReport", main.optOffReport.hwnd(), settings, {40, 408, -1, -1}},
        {"Reporting Service box", main.fraBox[6].hwnd(), settings, {24, 360, 265, 433}},
        {"lstVirList", main.lstVirList.hwnd(), settings, {288, 280, 513, 430}},
        {"Version Information box", main.fraBox[7].hwnd(), settings, {280, 48, 521, 257}},
        {"Entries box", main.fraBox[8].hwnd(), settings, {280, 264, 521, 433}},
    };
    // Left and top are always checked. Right and bottom are checked only where the table gives
    // them, since -1 marks an edge the control sizes for itself.
    for (const auto& c : cases) {
        const RECT got = PlaceIn(c.control, c.reference);
        // One pixel of rounding at other DPIs.
        EXPECT_NEAR(got.left, c.expected.left, 1) << c.name;
        EXPECT_NEAR(got.top, c.expected.top, 1) << c.name;
        if (c.expected.right >= 0) {
            EXPECT_NEAR(got.right, c.expected.right, 1) << c.name;
        }
        if (c.expected.bottom >= 0) {
            EXPECT_NEAR(got.bottom, c.expected.bottom, 1) << c.name;
        }
    }
    // The combo box's closed height is the one laid out (21).
    const RECT combo = PlaceIn(main.cboExt.hwnd(), settings);
    // The closed height is allowed 2 of slack, one more than the positions, since the combo box
    // sets its own edit height.
    EXPECT_NEAR(combo.bottom - combo.top, 21, 2);
}

// Each caption of the settings panel's boxes fits beside its check mark, at whatever DPI the
// test runs: the sixth box of "Scan Options" has the longest caption of them.
TEST_F(MainWindow, CheckBoxCaptionsAreNotClipped) {
    // The check boxes of the Scan Options and Window Settings boxes, each measured in its own
    // font.
    for (ui::CheckBox* box : {&main.chkFixReg, &main.chkRep, &main.chkHidden, &main.chkScanMem, &main.chkSound,
                              &main.chkQuarantine, &main.chkOnTop, &main.chkTrans, &main.chkHideTitle}) {
        HDC dc = ::GetDC(box->hwnd());
        // The font the control paints with is selected into the DC. The DC's default font would
        // give a different width.
        HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageA(box->hwnd(), WM_GETFONT, 0, 0)));
        const std::string caption = box->Text();
        SIZE text{};
        ::GetTextExtentPoint32A(dc, caption.c_str(), int(caption.size()), &text);
        TEXTMETRICA metrics{};
        ::GetTextMetricsA(dc, &metrics);
        ::SelectObject(dc, old);
        ::ReleaseDC(box->hwnd(), dc);
        RECT r;
        ::GetClientRect(box->hwnd(), &r);
        // The room needed is the caption's width plus the system's check-mark width plus a scaled
        // 6-pixel gap; the box's client width must hold all three.
        EXPECT_LE(text.cx + ::GetSystemMetrics(SM_CXMENUCHECK) + ui::Scale(6), r.right) << caption;
        EXPECT_LE(metrics.tmHeight, r.bottom) << caption;
    }
}

// Captions and starting values of every control, as the window is created.
TEST_F(MainWindow, DefaultsOfEveryControl) {
    const struct {
        ui::CheckBox* box;
        const char* caption;
        bool ticked;
    } checks[] = {{&main.chkFixReg, "Fix Error Registry", false}, {&main.chkRep, "Repair Data", true},
                  {&main.chkHidden, "Hidden Recovery", false},     {&main.chkScanMem, "Scan Memory", true},
                  {&main.chkSound, "Warning Sound", true},         {&main.chkQuarantine, "Quarantine Deleted Files", true},
                  {&main.chkOnTop, "Always On Top", true},
                  {&main.chkTrans, "Transparent", false},          {&main.chkHideTitle, "Hide Window Title", true}};
    for (const auto& c : checks) {
        EXPECT_EQ(c.box->Text(), c.caption);
        EXPECT_EQ(c.box->Value(), c.ticked) << c.caption;
    }
    const struct {
        ui::OptionButton* option;
        const char* caption;
        bool selected;
    } options[] = {{&main.optAllFiles, "All Files Extension", true},
                   {&main.optExt, "Use Extension List", false},
                   {&main.optReport, "Use Default Reporting Service", true},
                   {&main.optFullReport, "Complete Reporting Service", false},
                   {&main.optOffReport, "Turn Off Reporting Service", false}};
    for (const auto& o : options) {
        EXPECT_EQ(o.option->Text(), o.caption);
        EXPECT_EQ(o.option->Value(), o.selected) << o.caption;
    }
    const char* entries[] = {"*.BAT - MS-DOS Batch File",     "*.CMD - Windows NT Command Script",
                             "*.COM - MS-DOS Application",    "*.DLL - Application Extension",
                             "*.EXE - Application",           "*.OCX - ActiveX Control",
                             "*.PIF - Shortcut to MS-DOS Program", "*.SCR - Screen Saver"};
    // Asserted first so the loop below never reads past the list.
    ASSERT_EQ(main.cboExt.ListCount(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(main.cboExt.ItemText(i), entries[i]);
    // Index 4 is the fifth entry, "*.EXE - Application", the same one Text reports.
    EXPECT_EQ(main.cboExt.ListIndex(), 4);
    EXPECT_EQ(main.cboExt.Text(), "*.EXE - Application");
    // Disabled because "All Files Extension" is the selected option.
    EXPECT_FALSE(main.cboExt.Enabled());

    EXPECT_EQ(main.txtLocation.Text(), "");
    EXPECT_TRUE(::GetWindowLongA(main.txtLocation.hwnd(), GWL_STYLE) & ES_READONLY);
    COLORREF color = 0;
    EXPECT_TRUE(main.txtLocation.TextColor(color));
    EXPECT_EQ(color, RGB(128, 0, 0));
    EXPECT_EQ(main.cmdBrowse.Text(), "Browse");
    EXPECT_TRUE(main.cmdBrowse.Enabled());
    // The four scan buttons start disabled while the location is empty.
    for (auto* b : {&main.cmdScan, &main.cmdStop, &main.cmdReport, &main.cmdDelete}) EXPECT_FALSE(b->Enabled());
    EXPECT_EQ(main.cmdScan.Text(), "Scan");
    EXPECT_EQ(main.cmdStop.Text(), "Stop");
    EXPECT_EQ(main.cmdReport.Text(), "Report");
    EXPECT_EQ(main.cmdDelete.Text(), "Delete");
    EXPECT_EQ(main.lblStatus.Text(), "Waiting For Instruction");
    EXPECT_EQ(main.lblAnim.Text(), "[-]");
    EXPECT_FALSE(main.lblAnim.Visible());
    EXPECT_FALSE(main.tmrScan.Enabled());
    EXPECT_EQ(main.tmrScan.Interval(), 1u);
    EXPECT_EQ(main.prgScan.Value(), 0);
    EXPECT_EQ(main.lvwVirFound.ItemCount(), 0);
    // Column 1 is the second column of the list view.
    char column[32] = "";
    LVCOLUMNA lc{};
    lc.mask = LVCF_TEXT;
    lc.pszText = column;
    lc.cchTextMax = sizeof column;
    ::SendMessageA(main.lvwVirFound.hwnd(), LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&lc));
    EXPECT_STREQ(column, "Location");
    EXPECT_EQ(main.lstVirList.ListCount(), 0);
    // Its entries are the database's names, which it draws from where they are kept.
    const LONG listStyle = ::GetWindowLongA(main.lstVirList.hwnd(), GWL_STYLE);
    // With LBS_NODATA the list box keeps no strings of its own, so ListCount is 0 while nothing is
    // set, and the owner draws each entry.
    EXPECT_TRUE(listStyle & LBS_NODATA);
    EXPECT_TRUE(listStyle & LBS_OWNERDRAWFIXED);

    // Box titles in their panel's colour.
    const struct {
        int index;
        const char* title;
        COLORREF color;
    } titles[] = {{0, "Location To Scan", RGB(128, 0, 0)},         {1, "Virus Found", RGB(128, 0, 0)},
                  {2, "Current Progress", RGB(128, 0, 0)},         {3, "File Extensions To Scan", RGB(128, 64, 0)},
                  {4, "Scan Options", RGB(128, 64, 0)},            {5, "Window Settings", RGB(128, 64, 0)},
                  {6, "Reporting Service", RGB(128, 64, 0)},       {7, "Version Information", RGB(128, 64, 0)},
                  {8, "Entries Of The Detection List", RGB(128, 64, 0)}};
    for (const auto& t : titles) {
        EXPECT_EQ(main.lblEmpty[t.index].Text(), t.title);
        ASSERT_TRUE(main.lblEmpty[t.index].TextColor(color)) << t.title;
        EXPECT_EQ(color, t.color) << t.title;
        // Checked for every titled box.
        EXPECT_FALSE(main.fraBox[t.index].Enabled()) << "boxes are drawn by disabled frames";
    }
    const std::set<std::string> tree = {"Virus Scanner 1.1.7", "Engine 1.3.3", "Control Administer 1.0.8",
                                        "Process Explorer 2.1.0", "System Optimizer 1.0.5"};
    // Labels 9 to 13 are compared as a set, so their order among those indices is not fixed.
    std::set<std::string> shown;
    for (int i = 9; i <= 13; ++i) shown.insert(main.lblEmpty[i].Text());
    EXPECT_EQ(shown, tree);
}

TEST_F(MainWindow, ActivationCountsTheDetectionListAndMakesTheWindowTopmost) {
    // Label 33 shows the count of the detection list.
    EXPECT_EQ(main.lblEmpty[33].Text(), "Signature: 0") << "an empty list counts 0";
    // Two equal names are counted as two entries, so the count is expected to be 3, not the 2
    // distinct names. The array is static so SetItems' function can still read it after this line.
    static const char* const names[] = {"Trojan.B", "Trojan.B", "Worm.A"};
    main.lstVirList.SetItems(3, [](std::size_t i) { return std::string_view(names[i]); });
    // "Always On Top" unticked: showing the window again still makes it topmost.
    Click(main.chkOnTop.hwnd());
    ASSERT_FALSE(main.chkOnTop.Value());
    EXPECT_FALSE(TopMost(main.hwnd()));
    // Hiding and showing again activates the window. Pump(100) lets that activation be handled
    // before the count and the topmost state are read.
    main.Hide();
    main.Show();
    Pump(100);
    EXPECT_EQ(main.lblEmpty[33].Text(), "Signature: 3");
    EXPECT_TRUE(TopMost(main.hwnd()));
    // A mouse move over the window's own margin follows the check box again; over a panel it doesn't.
    ::SendMessageA(main.picGeneral[0].hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(50, 50));
    EXPECT_TRUE(TopMost(main.hwnd()));
    ::SendMessageA(main.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(2, 200));
    EXPECT_FALSE(TopMost(main.hwnd()));
    // Ticking again restores both the default value and the topmost state for later tests.
    Click(main.chkOnTop.hwnd());
    EXPECT_TRUE(main.chkOnTop.Value());
    EXPECT_TRUE(TopMost(main.hwnd()));
    // Emptied so later tests see an empty detection list again.
    main.lstVirList.Clear();
}

TEST_F(MainWindow, PanelSwitchByButtonsAndMenu) {
    Click(main.cmdGeneral[1].hwnd());
    EXPECT_FALSE(main.picGeneral[0].Visible());
    EXPECT_TRUE(main.picGeneral[1].Visible());
    EXPECT_TRUE(main.cmdGeneral[0].UseGreyscale());
    EXPECT_FALSE(main.cmdGeneral[1].UseGreyscale());
    EXPECT_NE(main.cmdGeneral[0].CurrentPicture(), nullptr);

    ::SendMessageA(main.hwnd(), WM_COMMAND, MAKEWPARAM(frmMain::IdMnuScanner, 0), 0);
    EXPECT_TRUE(main.picGeneral[0].Visible());
    EXPECT_FALSE(main.picGeneral[1].Visible());
    EXPECT_FALSE(main.cmdGeneral[0].UseGreyscale());
    EXPECT_TRUE(main.cmdGeneral[1].UseGreyscale());

    // The panel already on view: same steps, same result.
    Click(main.cmdGeneral[0].hwnd());
    EXPECT_TRUE(main.picGeneral[0].Visible());
    EXPECT_TRUE(main.cmdGeneral[1].UseGreyscale());

    ::SendMessageA(main.hwnd(), WM_COMMAND, MAKEWPARAM(frmMain::IdMnuSettings, 0), 0);
    EXPECT_TRUE(main.picGeneral[1].Visible());
    EXPECT_FALSE(main.cmdGeneral[1].UseGreyscale());
}

TEST_F(MainWindow, LocationEnablesScanOnlyForDriveAndFolderPaths) {
    const struct {
        const char* text;
        bool enabled;
    } cases[] = {{"C:\\", true},  {"D:\\Data", true}, {"c:\\windows\\system32", true}, {"", false},
                 {"\\\\server\\share", false}, {"C:", false}, {"C:/", false}, {"CD:\\x", false}, {"1:\\", true}};
    for (const auto& c : cases) {
        main.txtLocation.SetText(c.text);
        EXPECT_EQ(main.cmdScan.Enabled(), c.enabled) << c.text;
    }
    // Put back to empty so Scan is disabled again for the next test.
    main.txtLocation.SetText("");
}

TEST_F(MainWindow, ExtensionListFollowsTheOptionButtons) {
    // A non-default entry is picked first, so a selection that survives disabling can be told
    // apart from the default 4.
    main.cboExt.SetListIndex(6);
    Click(main.optExt.hwnd());
    EXPECT_TRUE(main.optExt.Value());
    EXPECT_TRUE(main.cboExt.Enabled());
    Click(main.optAllFiles.hwnd());
    EXPECT_TRUE(main.optAllFiles.Value());
    EXPECT_FALSE(main.cboExt.Enabled());
    EXPECT_EQ(main.cboExt.ListIndex(), 6) << "the selection stays";
    // The reporting options are a group of their own.
    Click(main.optOffReport.hwnd());
    EXPECT_TRUE(main.optOffReport.Value());
    EXPECT_TRUE(main.optAllFiles.Value());
    // Both groups and the list are put back to their defaults.
    Click(main.optReport.hwnd());
    main.cboExt.SetListIndex(4);
}

// The count's busy bar, in a whole run started by Scan: every tick of tmrScan moves the value on
// by one, the bar is painted with the moving value while the count runs, and it shows the last
// tick's value when the count ends. The target is a tree of empty folders, whose listings keep
// the count going for a while; every other tick waits a little, so the count's message pauses
// are spread out as on a slow disk.
namespace {

// Kept global because the subclassed window procedure and the CBT hook have no way to carry a
// pointer to test data.
struct BusyWatch {
    std::vector<int> ticks;        // the value after each tick
    std::vector<int> countPaints;  // the value at each paint in the counting style
    // Flipped on every tick, so the 10 ms sleep falls on ticks 1, 3, 5 and so on.
    bool wait = false;
    // The bar's own window procedure, chained to on every message and restored after the run.
    WNDPROC barProcedure = nullptr;
    HHOOK finishHook = nullptr;
} g_busy;

// Records the bar's value at each paint while the bar is in the counting style (Scrolling() 2). It
// then hands every message to the bar's own procedure, so the bar still paints as usual.
LRESULT CALLBACK WatchBar(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    const ui::XPProgressBar& bar = TestMainWindow().prgScan;
    if (message == WM_PAINT && bar.Scrolling() == 2) g_busy.countPaints.push_back(bar.Value());
    return ::CallWindowProcA(g_busy.barProcedure, w, message, wParam, lParam);
}

// Closes the finish window with its Close button as soon as it is shown.
LRESULT CALLBACK CloseFinishWindow(int code, WPARAM wParam, LPARAM lParam) {
    // HCBT_ACTIVATE arrives just before a window is activated, with that window's handle in
    // wParam. The click is posted, not sent, so it is handled by the finish window's own loop once
    // the hook has returned.
    if (code == HCBT_ACTIVATE) {
        char title[32] = "";
        ::GetWindowTextA(reinterpret_cast<HWND>(wParam), title, sizeof title);
        if (std::string(title) == "Scan Finished")
            ::PostMessageA(::GetDlgItem(reinterpret_cast<HWND>(wParam), 120), BM_CLICK, 0, 0);
    }
    // Passed on so other hooks in the chain still see the message.
    return ::CallNextHookEx(g_busy.finishHook, code, wParam, lParam);
}

}  // namespace

TEST_F(MainWindow, BusyBarMovesDuringTheCount) {
    // 10 top folders with 30 empty subfolders each: 310 folders to list and no file to scan.
    TempDir target;
    for (int a = 0; a < 10; ++a) {
        const std::string top = target / ("f" + std::to_string(a));
        ASSERT_TRUE(::CreateDirectoryA(top.c_str(), nullptr));
        for (int b = 0; b < 30; ++b) ASSERT_TRUE(::CreateDirectoryA((top + "\\s" + std::to_string(b)).c_str(), nullptr));
    }
    // Called directly to show the scanner panel, where the bar is.
    main.cmdGeneral_Click(0);  // the scanner panel, where the bar is
    main.txtLocation.SetText(target.path());
    // Put back to true after the run, together with the other settings changed here.
    for (ui::CheckBox* box : {&main.chkScanMem, &main.chkSound}) box->SetValue(false);
    Click(main.optOffReport.hwnd());  // no HVX.LOG beside the test

    g_busy = BusyWatch{};
    // The original handler is kept, both to run first inside the wrapper and to be restored
    // afterwards.
    const std::function<void()> tick = main.tmrScan.onTick;
    // Runs the real tick, records the value it left on the bar, and sleeps on every other tick.
    main.tmrScan.onTick = [&main = main, tick] {
        tick();
        g_busy.ticks.push_back(main.prgScan.Value());
        if ((g_busy.wait = !g_busy.wait)) ::Sleep(10);
    };
    // SetWindowLongPtrA returns the procedure it replaced; that is what WatchBar chains to and
    // what is put back later.
    g_busy.barProcedure = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(main.prgScan.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchBar)));
    // Hooks only this thread, on which the scan runs and shows its finish window.
    g_busy.finishHook = ::SetWindowsHookExA(WH_CBT, &CloseFinishWindow, nullptr, ::GetCurrentThreadId());

    // Returns only when the whole scan is over, after the hook has closed the finish window.
    main.cmdScan_Click();

    ::UnhookWindowsHookEx(g_busy.finishHook);
    ::SetWindowLongPtrA(main.prgScan.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_busy.barProcedure));
    // Everything is restored before the first ASSERT. A failing ASSERT leaves the test at once and
    // would otherwise leave the hook, the subclass and the wrapper in place for later tests.
    main.tmrScan.onTick = tick;
    Click(main.optReport.hwnd());
    for (ui::CheckBox* box : {&main.chkScanMem, &main.chkSound}) box->SetValue(true);
    main.txtLocation.SetText("");

    EXPECT_FALSE(main.tmrScan.Enabled());
    ASSERT_GE(g_busy.ticks.size(), 5u) << "the count lets the timer tick";
    // Each tick adds one and wraps after 100: for example 99, 100, 0, 1.
    for (std::size_t i = 1; i < g_busy.ticks.size(); ++i)
        EXPECT_EQ(g_busy.ticks[i], g_busy.ticks[i - 1] < 100 ? g_busy.ticks[i - 1] + 1 : 0) << "tick " << i;
    std::set<int> shown;
    // Zero is left out because a bar at 0 shows no movement.
    for (int value : g_busy.countPaints)
        if (value > 0) shown.insert(value);
    EXPECT_GE(shown.size(), 3u) << "the bar is seen moving while the count runs";
    ASSERT_FALSE(g_busy.countPaints.empty());
    // The last paint in the counting style shows the value of the final tick.
    EXPECT_EQ(g_busy.countPaints.back(), g_busy.ticks.back()) << "the count ends with the last tick shown";
    // After the count the bar stands full at 100.
    EXPECT_EQ(main.prgScan.Value(), 100);
}

TEST_F(MainWindow, TransparentFadesToFixedLevels) {
    Click(main.chkTrans.hwnd());
    ASSERT_TRUE(main.chkTrans.Value());
    EXPECT_EQ(Alpha(main.hwnd()), 190);
    // The window is disabled while it fades and enabled again once the fade ends.
    EXPECT_TRUE(::IsWindowEnabled(main.hwnd())) << "enabled again after the fade";
    Click(main.chkTrans.hwnd());
    EXPECT_EQ(Alpha(main.hwnd()), 255);
    EXPECT_TRUE(ExStyle(main.hwnd()) & WS_EX_LAYERED) << "the layered style stays";
    // The fade to transparent starts from 255 whatever the level was.
    shell::SetWindowOpacity(main.hwnd(), 100);
    Click(main.chkTrans.hwnd());
    EXPECT_EQ(Alpha(main.hwnd()), 190);
    Click(main.chkTrans.hwnd());
    // Ends unticked and opaque, as the defaults expect.
    EXPECT_EQ(Alpha(main.hwnd()), 255);
}

TEST_F(MainWindow, HideWindowTitleSwitchesTheTaskListEntry) {
    shell::ApplicationWindow& app = TestProgram().application;
    EXPECT_TRUE(ListedWindowsOfThisProcess().empty()) << "hidden from the task list by default";
    Click(main.chkHideTitle.hwnd());
    ASSERT_FALSE(main.chkHideTitle.Value());
    // Exactly one entry, the application window, and not the main window, which it owns.
    EXPECT_EQ(ListedWindowsOfThisProcess(), std::vector<HWND>{app.hwnd()}) << "listed once, by the application window";
    EXPECT_EQ(app.Title(), shell::DecoratedTitle());
    EXPECT_EQ(main.Caption(), "Ovan Antimalware");

    std::set<std::string> titles;
    // Ticked twice with an untick in between. Each tick must hide the entry again under a fresh
    // 8-character title with no 'H', while the main caption stays as it was.
    for (int i = 0; i < 2; ++i) {
        Click(main.chkHideTitle.hwnd());  // ticked: hidden under a new random title
        ASSERT_TRUE(main.chkHideTitle.Value());
        EXPECT_TRUE(ListedWindowsOfThisProcess().empty());
        const std::string title = app.Title();
        EXPECT_EQ(title.size(), 8u);
        EXPECT_EQ(title.find('H'), std::string::npos);
        titles.insert(title);
        EXPECT_EQ(main.Caption(), "Ovan Antimalware");
        // Only after the first tick, so the loop ends with the box ticked, its default.
        if (i == 0) Click(main.chkHideTitle.hwnd());
    }
    // Two ticks giving two different titles shows that each tick draws a new random title.
    EXPECT_EQ(titles.size(), 2u) << "every tick draws a new title";
}

TEST_F(MainWindow, DownloadOpensTheSourceCodePage) {
    ::SendMessageA(main.hwnd(), WM_COMMAND, MAKEWPARAM(frmMain::IdMnuDownload, 0), 0);
    ASSERT_EQ(g_shellCalls.size(), 1u);
    const ShellCall& call = g_shellCalls[0];
    EXPECT_EQ(call.owner, main.hwnd());
    EXPECT_TRUE(call.noOperation);
    // Built from the same host constant the program uses, so this checks the path and scheme, not
    // the host.
    EXPECT_EQ(call.file, std::string("https://") + shell::kMakerSiteHost + "/sourcecode");
    EXPECT_EQ(call.parameters, "");
    EXPECT_TRUE(call.noFolder);
    EXPECT_EQ(call.show, SW_SHOWNORMAL);
}

TEST_F(MainWindow, ClosingWindowLayout) {
    frmInfo& info = TestProgram().info;
    ASSERT_TRUE(info.exists());
    EXPECT_EQ(info.Caption(), "Information");
    const LONG style = ::GetWindowLongA(info.hwnd(), GWL_STYLE);
    EXPECT_FALSE(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    RECT client;
    ::GetClientRect(info.hwnd(), &client);
    EXPECT_EQ(client.right, ui::Scale(264));
    EXPECT_EQ(client.bottom, ui::Scale(60));
    const RECT bar = PlaceIn(info.prgInfo.hwnd(), info.hwnd());
    EXPECT_NEAR(bar.left, 8, 1);
    EXPECT_NEAR(bar.top, 16, 1);
    EXPECT_NEAR(bar.right, 257, 1);
    EXPECT_NEAR(bar.bottom, 41, 1);
    EXPECT_EQ(info.lblInfo.Text(), "Please Wait");
    const RECT label = PlaceIn(info.lblInfo.hwnd(), info.hwnd());
    EXPECT_NEAR(label.left, 104, 1);
    EXPECT_NEAR(label.top, 43, 1);
    // The label's centre must be within 12 of 132, half the 264-unit client width.
    EXPECT_NEAR((label.left + label.right) / 2, 132, 12) << "about the middle of the window";
}

TEST_F(MainWindow, ExitAnsweredNoChangesNothing) {
    g_answers = {IDNO};
    Click(main.cmdExit.hwnd());
    ASSERT_EQ(g_questions.size(), 1u);
    EXPECT_EQ(g_questions[0].text, "Are you sure you want to exit?");
    EXPECT_EQ(g_questions[0].title, "Confirmation");
    // The flags are compared as a whole number, so any change of buttons, icon or default button
    // shows up here.
    EXPECT_EQ(g_questions[0].flags, 292u);
    EXPECT_EQ(g_questions[0].owner, main.hwnd());
    EXPECT_TRUE(main.Visible());
    EXPECT_TRUE(g_ends.empty());
}

TEST_F(MainWindow, ExitAnsweredYesRunsTheClosingSequenceToItsEnd) {
    frmInfo& info = TestProgram().info;
    // Reset to 0, so the 100 read at the end shows this sequence filled the bar and not an earlier
    // test.
    info.prgInfo.SetValue(0);
    g_answers = {IDYES};
    const DWORD start = ::GetTickCount();
    Click(main.cmdExit.hwnd());
    const DWORD took = ::GetTickCount() - start;
    // Exactly one end, with code 0, recorded by RecordEnd; the test process keeps running.
    ASSERT_EQ(g_ends, std::vector<UINT>{0});
    EXPECT_FALSE(main.Visible());
    EXPECT_TRUE(ListedWindowsOfThisProcess().empty());
    EXPECT_EQ(info.Caption(), "Closing Application");
    EXPECT_EQ(info.prgInfo.Color(), RGB(128, 64, 0));
    EXPECT_EQ(info.prgInfo.Value(), 100);
    COLORREF color = 0;
    ASSERT_TRUE(info.lblInfo.TextColor(color));
    EXPECT_EQ(color, RGB(128, 64, 0));
    // The closing window hides itself before the end is called, since it is already gone by the
    // time Click returns.
    EXPECT_FALSE(info.Visible()) << "the closing window closed itself";
    EXPECT_TRUE(TopMost(info.hwnd()));
    EXPECT_EQ(ui::Window::ProgramCursor(), nullptr) << "the pointer is back to normal";
    EXPECT_GE(took, 150u) << "50 steps of at least 1 ms and the 100 ms pause";
}

TEST_F(MainWindow, CloseBoxEndsWithoutAQuestion) {
    // Listed first, so the check below shows the close box takes the application out of the task
    // list.
    TestProgram().application.SetTaskVisible(true);
    ::SendMessageA(main.hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    // No confirmation is asked, unlike "Exit".
    EXPECT_TRUE(g_questions.empty());
    ASSERT_EQ(g_ends, std::vector<UINT>{0});
    EXPECT_FALSE(main.Visible());
    EXPECT_FALSE(TestProgram().application.TaskVisible()) << "out of the task list before the end";
    // The closing window's bar still reaches 100, so the same closing sequence runs as for "Exit"
    // answered Yes.
    EXPECT_EQ(TestProgram().info.prgInfo.Value(), 100);
}
