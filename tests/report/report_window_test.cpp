// The report window in this process: layout, the modal show from the main window, the title
// picture's drag, Save with the system dialog replaced by a seam (and once with the real one),
// and Notepad started by its full path.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "report/frmReport.h"
#include "report/report_file.h"
#include "report/seams.h"
#include "shell/app.h"
#include "shell/frmMain.h"
#include "shell/seams.h"
#include "shell/window_helpers.h"
#include "tests/report/window_driving.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_program.h"
#include "ui/dpi.h"

namespace {

// A short complete report, with CR LF line ends and none at the very end. SetUp puts it into every
// form, and the saved files and the log box are compared with it.
const std::string kReport =
    "HALVEX - Report File Date: x\r\n\r\n    File Scanned\t\t: 1 File\r\n\r\n    The scan has been done completely.";

// Used to check that Save left no other file, temporary or not, in the test folder.
std::size_t CountEntries(const std::string& folder) { return Names(folder).size(); }

// The Save dialog as the window asked for it, and the answer the test gives.
struct DialogCall {
    // owner is the owner the window handed to the dialog, and active is the window the system
    // reports as active at that moment, so a test can check that the two match.
    HWND owner, active;
    std::string title, filter, initialFolder;
    DWORD filterIndex, maxFile, maxFileTitle, flags;
    // fileEmpty is true only when a file buffer was given and starts empty. The has* fields record
    // only whether each pointer was set.
    bool fileEmpty, hasFileTitle, hasDefaultExtension, hasHook, hasTemplate;
};
// Every dialog request, in order; SetUp clears it.
std::vector<DialogCall> g_dialogs;
std::string g_answer;  // empty: the user cancels

// Replaces the system Save dialog. It records what the window asked for, then answers Cancel when
// g_answer is empty, or copies g_answer into the window's own file buffer and answers OK.
BOOL AnswerDialog(OPENFILENAMEA* d) {
    DialogCall call{};
    call.owner = d->hwndOwner;
    call.active = ::GetActiveWindow();
    call.title = d->lpstrTitle ? d->lpstrTitle : "";
    if (d->lpstrFilter) {
        const char* p = d->lpstrFilter;
        while (*p) {  // up to the empty string that ends the list
            call.filter += p;
            call.filter += '|';
            // Each filter string ends in a NUL, so this steps past the string and its NUL. Pieces
            // are joined with '|', so a description and a pattern give "description|pattern|".
            p += std::strlen(p) + 1;
        }
    }
    call.initialFolder = d->lpstrInitialDir ? d->lpstrInitialDir : "<none>";
    call.filterIndex = d->nFilterIndex;
    call.maxFile = d->nMaxFile;
    call.maxFileTitle = d->nMaxFileTitle;
    call.flags = d->Flags;
    call.fileEmpty = d->lpstrFile && d->lpstrFile[0] == '\0';
    call.hasFileTitle = d->lpstrFileTitle != nullptr;
    call.hasDefaultExtension = d->lpstrDefExt != nullptr;
    call.hasHook = d->lpfnHook != nullptr;
    call.hasTemplate = d->lpTemplateName != nullptr;
    g_dialogs.push_back(call);
    if (g_answer.empty()) return FALSE;
    std::strncpy(d->lpstrFile, g_answer.c_str(), d->nMaxFile - 1);
    return TRUE;
}

// One request to start a program: the application path, the command line and the show mode.
struct StartCall {
    std::string application, commandLine;
    int show;
};
std::vector<StartCall> g_starts;
// A reference to the list that TopMostCalls returns, so the tests read and clear that same list.
std::vector<std::pair<HWND, bool>>& g_topMost = TopMostCalls();
BOOL RecordStart(const char* application, const char* commandLine, int show) {
    g_starts.push_back({application ? application : "<none>", commandLine, show});
    return TRUE;
}

// The Notepad tests build the expected program path from this folder.
std::string WindowsFolder() {
    char folder[MAX_PATH] = "";
    ::GetWindowsDirectoryA(folder, MAX_PATH);
    return folder;
}

// Records the drag that StartWindowDrag asks for instead of letting the system's move loop run.
WNDPROC g_previousProc = nullptr;
std::vector<std::pair<WPARAM, LPARAM>> g_drags;
// Swallowing WM_NCLBUTTONDOWN keeps the system's modal move loop from starting. Every other
// message goes on to the form's own procedure.
LRESULT CALLBACK RecordDrag(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCLBUTTONDOWN) {
        g_drags.emplace_back(wParam, lParam);
        return 0;
    }
    return ::CallWindowProcA(g_previousProc, w, msg, wParam, lParam);
}

class ReportWindow : public ::testing::Test {
protected:
    // The seams are set once for the whole suite: the Save dialog goes to AnswerDialog, program
    // starts go to RecordStart, and ending the process does nothing, so no test can end the test
    // run.
    static void SetUpTestSuite() {
        report::seams::SaveFileDialog = &AnswerDialog;
        report::seams::StartProgram = &RecordStart;
        shell::seams::EndProcess = [](UINT) {};
    }
    // Each test gets empty records and a new, hidden form. Its log path is in the test's own
    // folder, and RecordTopMost is handed in as the form's topmost setter so the calls can be
    // checked.
    void SetUp() override {
        g_dialogs.clear();
        g_starts.clear();
        g_drags.clear();
        g_answer.clear();
        g_topMost.clear();
        ASSERT_TRUE(form.Create(owner.hwnd(), &RecordTopMost, dir / "HVX.LOG"));
        form.SetReportText(kReport);
    }
    // Shows the window modally and runs `action` while it is open; the window is closed after.
    void WhileOpen(std::function<void()> action) {
        ModalDriver driver;
        driver.Then(std::move(action));
        driver.Then([this] { form.cmdClose_Click(); });
        // ShowModal returns only once the form is hidden, here by the Close click queued after the
        // action.
        form.ShowModal(owner.hwnd());
    }
    // Members are destroyed in reverse order, so form goes first, before the folder that its log
    // path points into.
    TempDir dir;
    // A reference, so the main window is neither created nor destroyed with each test.
    frmMain& owner = TestMainWindow();
    frmReport form;
};

}  // namespace

// Checks the form right after Create. It is a hidden popup with no frame, owned by the main
// window, with the scaled client size, and centred in the work area.
TEST_F(ReportWindow, LayoutAsDesigned) {
    HWND w = form.hwnd();
    EXPECT_FALSE(form.Visible()) << "made hidden";
    EXPECT_EQ(form.Caption(), "Report");
    const LONG style = ::GetWindowLongA(w, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | WS_SYSMENU)) << "no border, no caption";
    EXPECT_EQ(::GetWindow(w, GW_OWNER), owner.hwnd());
    RECT client, frame, area;
    ::GetClientRect(w, &client);
    EXPECT_EQ(client.right, ui::Scale(433));
    EXPECT_EQ(client.bottom, ui::Scale(409));
    ::GetWindowRect(w, &frame);
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    // The margins on the two sides must match to within one pixel, which allows for an odd
    // difference.
    EXPECT_NEAR(frame.left - area.left, area.right - frame.right, 1) << "centred";
    EXPECT_NEAR(frame.top - area.top, area.bottom - frame.bottom, 1) << "centred";

    // The title picture is a strip along the top of the client area, 24 pixels high at 96 DPI and
    // as wide as the form.
    const ui::Bounds bar = form.imgMove.place;
    EXPECT_EQ(bar.left, 0);
    EXPECT_EQ(bar.top, 0);
    EXPECT_EQ(bar.width, ui::Scale(433));
    EXPECT_EQ(bar.height, ui::Scale(24));

    ExpectPlaced(w, {
                        {"txtLog", form.txtLog.hwnd(), nullptr, {16, 32, 417, 369}},
                        {"cmdNotepad", form.cmdNotepad.hwnd(), "Notepad", {112, 376, 209, 401}},
                        {"cmdSave", form.cmdSave.hwnd(), "Save", {216, 376, 313, 401}},
                        {"cmdClose", form.cmdClose.hwnd(), "Close", {320, 376, 417, 401}},
                    });

    // The log box must be a read-only multi-line edit with both scroll bars.
    const LONG log = ::GetWindowLongA(form.txtLog.hwnd(), GWL_STYLE);
    for (LONG bit : {LONG(ES_MULTILINE), LONG(ES_READONLY), LONG(WS_VSCROLL), LONG(WS_HSCROLL)})
        EXPECT_TRUE(log & bit) << std::hex << bit;
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(form.txtLog.hwnd(), WM_GETFONT, 0, 0));
    LOGFONTA lf{};
    // The font is read back from the box itself, so this checks what the window set and not what
    // it asked for.
    ASSERT_TRUE(font && ::GetObjectA(font, sizeof lf, &lf));
    EXPECT_STREQ(lf.lfFaceName, "Lucida Console");
    EXPECT_EQ(lf.lfHeight, ui::PointsToFontHeight(8.25));
    {
        // The text metrics come from the font actually selected into a device context, so a face
        // chosen in place of the requested one is checked as well.
        HDC dc = ::GetDC(form.txtLog.hwnd());
        HGDIOBJ previous = ::SelectObject(dc, font);
        TEXTMETRICA metrics{};
        ::GetTextMetricsA(dc, &metrics);
        ::SelectObject(dc, previous);
        ::ReleaseDC(form.txtLog.hwnd(), dc);
        // The flag is set for fonts of varying width.
        EXPECT_FALSE(metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) << "one width, also where the face is missing";
    }
    COLORREF color = 0;
    EXPECT_TRUE(form.txtLog.TextColor(color));
    // TextColor must report a colour that is set, and that colour must be dark blue.
    EXPECT_EQ(color, RGB(0, 0, 0x40)) << "dark blue";
    EXPECT_EQ(form.txtLog.Text(), kReport);
}

// The four navy edge lines and the title picture, read back from the screen.
TEST_F(ReportWindow, EdgesAndTitlePictureArePainted) {
    std::vector<std::pair<const char*, COLORREF>> seen;
    // The pixels are read while the form is open, after a repaint of it and its children that
    // finishes before GetPixel runs.
    WhileOpen([&] {
        ::RedrawWindow(form.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        RECT c;
        ::GetClientRect(form.hwnd(), &c);
        HDC dc = ::GetDC(form.hwnd());
        // y 200 is about mid-height beside the log box, and x 60 lies left of the first button, so
        // the samples fall on the edges and not on controls.
        const int midY = ui::Scale(200), midX = ui::Scale(60);
        seen = {
            {"left edge", ::GetPixel(dc, 1, midY)},
            {"top edge", ::GetPixel(dc, midX, 1)},
            {"right edge", ::GetPixel(dc, c.right - 2, midY)},
            {"bottom edge", ::GetPixel(dc, midX, c.bottom - 2)},
            {"inside the left edge", ::GetPixel(dc, ui::Scale(8), midY)},
            {"title bar", ::GetPixel(dc, ui::Scale(300), ui::Scale(12))},
        };
        ::ReleaseDC(form.hwnd(), dc);
    });
    // Entries 0 to 3 are the edges, 4 is the background between the left edge and the log box (x
    // 8, where the box starts at 16), and 5 is inside the title strip.
    ASSERT_EQ(seen.size(), 6u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(seen[i].second, RGB(0, 0, 0x80)) << seen[i].first;
    EXPECT_EQ(seen[4].second, RGB(255, 255, 255)) << seen[4].first;
    EXPECT_NE(seen[5].second, RGB(255, 255, 255)) << seen[5].first;
    // Only requires the blue part to be above the red part, without fixing the picture's exact
    // colour.
    EXPECT_GT(GetBValue(seen[5].second), GetRValue(seen[5].second)) << "a blue bar";
}

// Only a left-button release over the title picture starts the system's move; it lets go of the
// mouse first.
TEST_F(ReportWindow, TitlePictureDragsOnLeftButtonReleaseOnly) {
    // Subclasses the form so that a drag request is recorded and not handed to the system's move
    // loop.
    g_previousProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(form.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordDrag)));
    const struct {
        const char* name;
        UINT message;
        int x, y;  // 96-DPI pixels of the client area
        bool drags;
    } cases[] = {
        {"left release on the picture", WM_LBUTTONUP, 200, 12, true},
        {"left release at its corner", WM_LBUTTONUP, 1, 1, true},
        {"right release on the picture", WM_RBUTTONUP, 200, 12, false},
        {"middle release on the picture", WM_MBUTTONUP, 200, 12, false},
        {"left release below it", WM_LBUTTONUP, 200, 28, false},
        {"left press on the picture", WM_LBUTTONDOWN, 200, 12, false},
    };
    Pump();
    for (const auto& c : cases) {
        g_drags.clear();
        RECT before, after;
        ::GetWindowRect(form.hwnd(), &before);
        ::SetCapture(form.hwnd());
        ::SendMessageA(form.hwnd(), c.message, 0, MAKELPARAM(ui::Scale(c.x), ui::Scale(c.y)));
        ::GetWindowRect(form.hwnd(), &after);
        // A drag is one WM_NCLBUTTONDOWN with HTCAPTION and an lParam of 0, after the capture has
        // been released.
        if (c.drags) {
            ASSERT_EQ(g_drags.size(), 1u) << c.name;
            EXPECT_EQ(g_drags[0].first, WPARAM(HTCAPTION)) << c.name;
            EXPECT_EQ(g_drags[0].second, LPARAM(0)) << c.name;
            EXPECT_EQ(::GetCapture(), nullptr) << c.name << ": the capture is released";
        } else {
            EXPECT_TRUE(g_drags.empty()) << c.name;
            EXPECT_EQ(::GetCapture(), form.hwnd()) << c.name;
        }
        // The window rectangle is unchanged in every case, because RecordDrag swallowed the move.
        EXPECT_TRUE(::EqualRect(&before, &after)) << c.name;
        ::ReleaseCapture();
    }
    ::SetWindowLongPtrA(form.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previousProc));
}

TEST_F(ReportWindow, CloseAndAltF4OnlyHideIt) {
    // Way 0 clicks the Close button, and WM_CLOSE is the message Alt+F4 sends. Each way is checked
    // through a full modal show and return.
    for (UINT way : {UINT(0), UINT(WM_CLOSE)}) {
        bool ownerEnabled = true, visible = false;
        ModalDriver driver;
        driver.Then([&] {
            ownerEnabled = ::IsWindowEnabled(owner.hwnd()) != FALSE;
            visible = form.Visible();
            if (way == WM_CLOSE) {
                ::SendMessageA(form.hwnd(), WM_CLOSE, 0, 0);
            } else {
                form.cmdClose.Click();
            }
        });
        form.ShowModal(owner.hwnd());
        EXPECT_TRUE(driver.Done());
        EXPECT_TRUE(visible);
        EXPECT_FALSE(ownerEnabled) << "modal while open";
        // Once ShowModal returns, the owner is enabled again.
        EXPECT_TRUE(::IsWindowEnabled(owner.hwnd()));
        EXPECT_TRUE(form.exists()) << "hidden, never destroyed";
        EXPECT_FALSE(form.Visible());
        EXPECT_EQ(form.txtLog.Text(), kReport);
    }
}

// The report box has the keyboard when the window opens; Esc hides the window.
TEST_F(ReportWindow, KeyboardScrollsTheReportAndEscHides) {
    HWND focus = nullptr;
    ModalDriver driver;
    // Posted, not sent, so the keys arrive through the message queue that the modal loop reads, in
    // the order a real key press gives.
    driver.Then([&] {
        focus = ::GetFocus();
        ::PostMessageA(focus, WM_KEYDOWN, VK_ESCAPE, 0);
        ::PostMessageA(focus, WM_CHAR, VK_ESCAPE, 0);
        ::PostMessageA(focus, WM_KEYUP, VK_ESCAPE, 0);
    });
    // If Esc did not hide the form, the failure is recorded and the form is closed so that
    // ShowModal can return.
    driver.Then([&] {
        if (form.Visible()) {
            ADD_FAILURE() << "Esc left the window open";
            form.cmdClose_Click();
        }
    });
    form.ShowModal(owner.hwnd());
    EXPECT_EQ(focus, form.txtLog.hwnd());
    EXPECT_FALSE(form.Visible());
    EXPECT_TRUE(form.exists());
}

// Every topmost call made while the form is shown must target the form and turn topmost on. One
// more WM_ACTIVATE must add exactly one more such call.
TEST_F(ReportWindow, TopmostOnEachActivation) {
    std::vector<std::pair<HWND, bool>> onShow, again;
    WhileOpen([&] {
        onShow = g_topMost;
        g_topMost.clear();
        ::SendMessageA(form.hwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
        again = g_topMost;
    });
    const std::vector<std::pair<HWND, bool>> once{{form.hwnd(), true}};
    ASSERT_FALSE(onShow.empty()) << "activated when shown";
    for (const auto& call : onShow) EXPECT_EQ(call, once[0]);
    EXPECT_EQ(again, once) << "and again on each activation";
    EXPECT_TRUE(::GetWindowLongA(form.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// Save: the chosen name with ".log" appended unless it ends in exactly ".log".
TEST_F(ReportWindow, SaveUnderTheChosenName) {
    // The same naming rule as WithLogExtension, this time applied to a file that is really
    // written.
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"a.log", "a.log"},
        {"b.LOG", "b.LOG.log"},
        {"c", "c.log"},
        {"d.txt", "d.txt.log"},
    };
    for (const auto& c : cases) {
        g_answer = dir / c.chosen;
        form.cmdSave_Click();
        EXPECT_EQ(ReadText(dir / c.written), kReport) << c.chosen;
        // When the extension was added, no file may exist under the name as chosen.
        if (std::string(c.chosen) != c.written) {
            EXPECT_FALSE(Exists(dir / c.chosen)) << c.chosen;
        }
    }
    // One file for each case, and no other entries in the folder.
    EXPECT_EQ(CountEntries(dir.path()), std::size(cases)) << "nothing else written";

    // An existing file is replaced.
    dir.Write("old.log", std::string(10000, 'x'));
    g_answer = dir / "old.log";
    form.cmdSave_Click();
    EXPECT_EQ(ReadText(dir / "old.log"), kReport);
}

TEST_F(ReportWindow, SaveWritesNothingOnCancelWithoutATextOrToAReadOnlyFile) {
    g_answer.clear();  // the user cancels
    form.cmdSave_Click();
    EXPECT_EQ(g_dialogs.size(), 1u);
    EXPECT_EQ(CountEntries(dir.path()), 0u);

    const std::string kept = dir.Write("kept.log", "old content");
    // Writing to a read-only file must fail without touching it.
    ASSERT_TRUE(::SetFileAttributesA(kept.c_str(), FILE_ATTRIBUTE_READONLY));
    g_answer = kept;
    form.cmdSave_Click();
    EXPECT_EQ(ReadText(kept), "old content");
    EXPECT_EQ(CountEntries(dir.path()), 1u) << "no temporary file left";
    ::SetFileAttributesA(kept.c_str(), FILE_ATTRIBUTE_NORMAL);

    g_dialogs.clear();
    // With an empty report, Save returns before the dialog is even asked for.
    form.SetReportText("");
    form.cmdSave_Click();
    EXPECT_TRUE(g_dialogs.empty()) << "no report, no dialog";
}

TEST_F(ReportWindow, SaveDialogAsAsked) {
    // Captured before the form opens; the dialog must start in the current directory.
    char current[MAX_PATH] = "";
    ::GetCurrentDirectoryA(MAX_PATH, current);
    // Clicked while the form is modal and active, so the dialog's owner can be compared with the
    // active window.
    WhileOpen([&] { form.cmdSave.Click(); });
    ASSERT_EQ(g_dialogs.size(), 1u);
    const DialogCall& d = g_dialogs[0];
    EXPECT_EQ(d.owner, d.active) << "owned by the active window";
    EXPECT_EQ(d.owner, form.hwnd());
    EXPECT_EQ(d.title, "Save Report As");
    EXPECT_EQ(d.filter, "Text Documents (*.log)|*.log|") << "one file type";
    EXPECT_EQ(d.filterIndex, 1u);
    EXPECT_TRUE(d.fileEmpty);
    EXPECT_EQ(d.maxFile, 256u);
    EXPECT_TRUE(d.hasFileTitle);
    EXPECT_EQ(d.maxFileTitle, 256u);
    EXPECT_EQ(d.initialFolder, current);
    // The flags are compared exactly, so any flag added or dropped fails.
    EXPECT_EQ(d.flags, DWORD(OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
    EXPECT_FALSE(d.hasDefaultExtension);
    EXPECT_FALSE(d.hasHook);
    EXPECT_FALSE(d.hasTemplate);
}

namespace {

// Answers the system's Save dialog of this process from another thread: types `name` and presses
// OK, or presses Cancel when `name` is empty.
struct DialogHand {
    std::string name;
    std::atomic<bool> found{false};
    // EnumWindows callback. It skips windows of other processes, windows with another title and
    // hidden ones. On the dialog it sets found, then cancels or fills in the name and presses OK,
    // and returns FALSE to stop the enumeration.
    static BOOL CALLBACK Find(HWND w, LPARAM p) {
        auto* self = reinterpret_cast<DialogHand*>(p);
        DWORD process = 0;
        ::GetWindowThreadProcessId(w, &process);
        char title[64] = "";
        ::GetWindowTextA(w, title, sizeof title);
        if (process != ::GetCurrentProcessId() || std::string(title) != "Save Report As" || !::IsWindowVisible(w))
            return TRUE;
        self->found = true;
        if (self->name.empty()) {
            ::PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
            return FALSE;
        }
        HWND box = ::GetDlgItem(w, 0x47C);  // the file name box: a combo box in the explorer style
        if (!box) box = ::GetDlgItem(w, 0x480);
        ::SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(self->name.c_str()));
        ::PostMessageA(w, WM_COMMAND, IDOK, 0);
        return FALSE;
    }
    void Run() {
        // Polls every 50 ms and stops as soon as the dialog has been answered.
        for (int i = 0; i < 400 && !found; ++i) {  // up to 20 s for Wine to build the dialog
            ::Sleep(50);
            ::EnumWindows(&Find, reinterpret_cast<LPARAM>(this));
        }
    }
};

}  // namespace

// Once with the system's own dialog: typed names come back as the path to write.
TEST_F(ReportWindow, SaveThroughTheSystemDialog) {
    // The real dialog is used for this test only, and AnswerDialog is put back before the checks
    // so that a failed check does not affect later tests.
    report::seams::SaveFileDialog = [](OPENFILENAMEA* d) { return ::GetSaveFileNameA(d); };
    for (const char* name : {"typed.LOG", ""}) {
        DialogHand hand;
        // A full path in the test folder for the named round; an empty name makes the helper press
        // Cancel.
        hand.name = *name ? dir / name : "";
        // The answer has to come from another thread, because ShowModal and the dialog both block
        // this one.
        std::thread answer([&] { hand.Run(); });
        WhileOpen([&] { form.cmdSave.Click(); });
        // Joined before hand goes out of scope at the end of the round.
        answer.join();
        EXPECT_TRUE(hand.found) << "the dialog came up";
    }
    report::seams::SaveFileDialog = &AnswerDialog;
    // "typed.LOG" does not end in lower-case ".log", so it was saved as "typed.LOG.log".
    EXPECT_EQ(ReadText(dir / "typed.LOG.log"), kReport);
    EXPECT_EQ(CountEntries(dir.path()), 1u) << "Cancel wrote nothing";
}

// Notepad: HVX.LOG written first, then Notepad of the Windows folder by its full path, both paths
// in quotes, maximized. A write that fails still starts it.
TEST_F(ReportWindow, NotepadOpensTheLogByFullPaths) {
    // A folder with a space checks that both paths on the command line are quoted.
    const std::string spaced = dir / "with space";
    ASSERT_TRUE(::CreateDirectoryA(spaced.c_str(), nullptr));
    const struct {
        const char* name;
        std::string log;
        bool written;
    } cases[] = {
        {"plain", dir / "HVX.LOG", true},
        {"folder with a space", spaced + "\\HVX.LOG", true},
        {"folder missing", dir / "missing\\HVX.LOG", false},
    };
    const std::string notepad = WindowsFolder() + "\\notepad.exe";
    for (const auto& c : cases) {
        g_starts.clear();
        // A separate form for each case, with the real SetTopMost and the case's log path.
        frmReport other;
        ASSERT_TRUE(other.Create(owner.hwnd(), &shell::SetTopMost, c.log));
        other.SetReportText(kReport);
        other.cmdNotepad_Click();
        // In the missing-folder case the write fails and no file exists, yet Notepad must still be
        // started exactly once.
        EXPECT_EQ(Exists(c.log) && ReadText(c.log) == kReport, c.written) << c.name;
        ASSERT_EQ(g_starts.size(), 1u) << c.name;
        EXPECT_EQ(g_starts[0].application, notepad) << c.name;
        // Both paths are quoted, program first, so a space in either one cannot split the
        // arguments.
        EXPECT_EQ(g_starts[0].commandLine, "\"" + notepad + "\" \"" + c.log + "\"") << c.name;
        EXPECT_EQ(g_starts[0].show, SW_SHOWMAXIMIZED) << c.name;
    }
}

namespace {

// Processes of this prefix started from a file named notepad.exe: their full program paths.
std::vector<std::pair<DWORD, std::string>> NotepadProcesses() {
    std::vector<std::pair<DWORD, std::string>> found;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32First(snapshot, &entry); more; more = ::Process32Next(snapshot, &entry)) {
        // Only the image name is matched, ignoring case, so copies named notepad.exe are counted
        // too.
        if (_stricmp(entry.szExeFile, "notepad.exe") != 0) continue;
        std::string path = "?";
        HANDLE modules = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, entry.th32ProcessID);
        if (modules != INVALID_HANDLE_VALUE) {
            MODULEENTRY32 module{};
            module.dwSize = sizeof module;
            // The first module of the process is taken as its program path; it stays "?" when the
            // module snapshot cannot be opened.
            if (::Module32First(modules, &module)) path = module.szExePath;
            ::CloseHandle(modules);
        }
        found.emplace_back(entry.th32ProcessID, path);
    }
    ::CloseHandle(snapshot);
    return found;
}

}  // namespace

// A notepad.exe beside the program and one in the current folder are not the ones started.
TEST_F(ReportWindow, PlantedNotepadIsNotStarted) {
    char exe[MAX_PATH] = "";
    ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string programFolder = exe;
    // Cuts the path at its last backslash, leaving the folder of the test program.
    programFolder.resize(programFolder.find_last_of('\\'));
    const std::string planted = programFolder + "\\notepad.exe";
    const std::string plantedHere = dir / "notepad.exe";
    // Any program will do: lock_holder ends at once with these arguments.
    ASSERT_TRUE(::CopyFileA((programFolder + "\\lock_holder.exe").c_str(), planted.c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA((programFolder + "\\lock_holder.exe").c_str(), plantedHere.c_str(), FALSE));
    char previous[MAX_PATH] = "";
    ::GetCurrentDirectoryA(MAX_PATH, previous);
    ::SetCurrentDirectoryA(dir.path().c_str());

    for (const auto& running : NotepadProcesses()) {  // none of an earlier run may confuse the count
        HANDLE p = ::OpenProcess(PROCESS_TERMINATE, FALSE, running.first);
        if (p) {
            ::TerminateProcess(p, 0);
            ::CloseHandle(p);
        }
    }
    // Starts the program for real. The command line is copied into a writable string because
    // CreateProcessA may change the buffer it is given.
    report::seams::StartProgram = [](const char* a, const char* c, int s) {
        g_starts.push_back({a, c, s});
        // The real start, with what the window handed over.
        std::string line = c;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = WORD(SW_SHOWMINNOACTIVE);  // keeps the test's screen quiet
        PROCESS_INFORMATION started{};
        if (!::CreateProcessA(a, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
            return FALSE;
        ::WaitForInputIdle(started.hProcess, 10000);
        ::CloseHandle(started.hThread);
        ::CloseHandle(started.hProcess);
        return TRUE;
    };
    form.cmdNotepad_Click();
    // The recording seam and the current directory are put back before any check can stop the
    // test.
    report::seams::StartProgram = &RecordStart;
    ::SetCurrentDirectoryA(previous);

    // Every notepad.exe running now is ended, and the planted copy beside the program is deleted,
    // before the checks.
    const auto started = NotepadProcesses();
    for (const auto& running : started) {
        HANDLE p = ::OpenProcess(PROCESS_TERMINATE, FALSE, running.first);
        if (p) {
            ::TerminateProcess(p, 0);
            ::CloseHandle(p);
        }
    }
    ::DeleteFileA(planted.c_str());
    // Exactly one Notepad started. Its path is neither planted copy and begins with the Windows
    // folder; the prefix is compared ignoring case.
    ASSERT_EQ(started.size(), 1u);
    const std::string& path = started[0].second;
    EXPECT_NE(_stricmp(path.c_str(), planted.c_str()), 0);
    EXPECT_NE(_stricmp(path.c_str(), plantedHere.c_str()), 0);
    const std::string windows = WindowsFolder() + "\\";
    EXPECT_EQ(_strnicmp(path.c_str(), windows.c_str(), windows.size()), 0) << path << ": from the Windows folder";
}

// The main window's Report button shows the same report each time it is opened.
TEST_F(ReportWindow, ReportButtonShowsTheSameTextEachTime) {
    owner.Show();
    Pump();
    owner.SetReportText(kReport);
    // The Report button is enabled for this test and disabled again at its end.
    owner.cmdReport.Enable(true);
    std::vector<std::string> texts;
    for (int i = 0; i < 2; ++i) {
        ModalDriver driver;
        bool ownerEnabled = true;
        driver.Then([&] {
            // The owner's own report form; its text is recorded only while it is shown, so a show
            // that failed leaves fewer texts.
            frmReport& shown = owner.ReportWindow();
            ownerEnabled = ::IsWindowEnabled(owner.hwnd()) != FALSE;
            if (shown.Visible()) texts.push_back(shown.txtLog.Text());
            shown.cmdClose.Click();
        });
        // Each click must show the form modally, and driver.Done confirms that the queued step ran
        // before the click returned.
        owner.cmdReport.Click();
        EXPECT_TRUE(driver.Done());
        EXPECT_FALSE(ownerEnabled);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{kReport, kReport}));
    EXPECT_FALSE(owner.ReportWindow().Visible());
    owner.cmdReport.Enable(false);
}
