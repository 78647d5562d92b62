// The splash window in process: its layout, the one-copy rule, the order of the start-up steps
// against the bar's value, the fade-out, and the whole start-up with the program's own steps up to
// the main window that closes the splash.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/database.h"
#include "shell/app.h"
#include "shell/frmLoading.h"
#include "shell/frmMain.h"
#include "shell/window_helpers.h"
#include "tests/startup/recorded_seams.h"
#include "tests/support/test_program.h"
#include "tests/support/window_geometry.h"
#include "ui/dpi.h"

namespace {

// Reads the extended style, since that is where the window keeps its topmost flag.
bool TopMost(HWND w) { return (::GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// The font is zero-initialised, so if no font can be read the checks compare against an all-zero
// record instead of stack garbage.
LOGFONTA FontOf(HWND w) {
    LOGFONTA font{};
    HFONT handle = reinterpret_cast<HFONT>(::SendMessageA(w, WM_GETFONT, 0, 0));
    ::GetObjectA(handle, sizeof font, &font);
    return font;
}

// A splash with steps that only note what happens, under a mutex name of its own.
struct NotingSplash {
    // A snapshot of the splash taken each time a step runs. The sequence test compares the bar,
    // the caption and the timer against the step that was reached.
    struct Event {
        std::string what;
        int value;
        std::string caption;
        bool counting;  // tmrStart enabled
        int orientation;
    };

    // Each test passes its own mutex name, so splashes of different tests never find each other's
    // name taken, and none finds the program's own name taken.
    explicit NotingSplash(const char* instance) {
        splash.instanceName = instance;
        // Captures the state at the moment the step runs, not afterwards. That shows which value
        // the bar had reached before each step.
        auto note = [this](const std::string& what) {
            events.push_back({what, splash.prgLoad.Value(), splash.lblLoad.Text(), splash.tmrStart.Enabled(),
                              splash.prgLoad.Orientation()});
        };
        splash.steps.loadDatabase = [note] { note("load database"); };
        splash.steps.prepareList = [note] { note("prepare list"); };
        splash.steps.orderList = [note] { note("order list"); };
        splash.steps.scanMemory = [note] { note("scan memory"); };
        splash.steps.fillList = [note] { note("fill list"); };
        // The pause length is kept in the name, so the test can tell the full-second pause before
        // the main window from the shorter rest-of-the-second pauses.
        splash.steps.sleep = [note](DWORD ms) { note("sleep " + std::to_string(ms)); };
        // Each fade level is kept in order, and every call must target the splash itself, not
        // another window.
        splash.steps.setOpacity = [this](HWND w, std::int16_t level) {
            EXPECT_EQ(w, splash.hwnd());
            levels.push_back(level);
        };
        // As the main window's activation does: the first show closes the splash.
        splash.steps.showMain = [this, note] {
            note("show main");
            splash.Unload();
        };
    }

    frmLoading splash;
    std::vector<Event> events;
    std::vector<int> levels;
};

// A visible window of the test's own that has the foreground, as the program the user types in.
class TypingWindow {
public:
    // A small visible popup of the test process that can take the foreground, so a test can check
    // that the splash or main window did not steal it.
    TypingWindow() {
        hwnd = ::CreateWindowExA(0, "STATIC", "typing", WS_POPUP | WS_VISIBLE, 10, 10, 120, 40, nullptr, nullptr,
                                 ::GetModuleHandleA(nullptr), nullptr);
    }
    ~TypingWindow() { ::DestroyWindow(hwnd); }
    // True only when the system actually gave this window the foreground. Without that, the later
    // foreground checks would prove nothing.
    bool TakeForeground() const { return ::SetForegroundWindow(hwnd) && ::GetForegroundWindow() == hwnd; }
    HWND hwnd;
};

class Splash : public ::testing::Test {
protected:
    // Each test starts with empty records, so counts such as a single exit code are exact.
    void SetUp() override { recorded::Clear(); }
};

}  // namespace

TEST_F(Splash, WindowAsLoaded) {
    NotingSplash s("Local\\OvaStartupTest.Layout");
    frmLoading& splash = s.splash;
    // Loading with the application window as owner is what keeps the splash off the taskbar, as
    // checked below.
    ASSERT_TRUE(splash.Load(TestProgram().application.hwnd()));
    EXPECT_FALSE(splash.Visible()) << "shown by the start-up, not by loading";
    EXPECT_EQ(splash.Caption(), "Loading");
    const LONG style = ::GetWindowLongA(splash.hwnd(), GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME | WS_DLGFRAME)) << "no border, no caption bar";
    EXPECT_EQ(::GetWindow(splash.hwnd(), GW_OWNER), TestProgram().application.hwnd()) << "no taskbar button of its own";
    EXPECT_TRUE(TopMost(splash.hwnd()));
    RECT client;
    ::GetClientRect(splash.hwnd(), &client);
    // The client size in logical units, 174 by 83, scaled to the DPI the test runs at.
    EXPECT_EQ(client.right, ui::Scale(174));
    EXPECT_EQ(client.bottom, ui::Scale(83));
    RECT frame, area;
    ::GetWindowRect(splash.hwnd(), &frame);
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    // Centres are compared within one pixel, because halving odd widths rounds.
    EXPECT_NEAR((frame.left + frame.right) / 2, (area.left + area.right) / 2, 1) << "centred";
    EXPECT_NEAR((frame.top + frame.bottom) / 2, (area.top + area.bottom) / 2, 1);
    EXPECT_EQ(reinterpret_cast<HCURSOR>(::GetClassLongPtrA(splash.hwnd(), GCLP_HCURSOR)),
              ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));

    // Expected control rectangles, in the splash's client coordinates as PlaceIn returns them.
    // Each edge may be off by one pixel after scaling.
    const struct {
        const char* name;
        HWND control;
        RECT expected;
    } places[] = {
        {"lblLoad", splash.lblLoad.hwnd(), {24, 8, 153, 25}},
        {"lblStart(0)", splash.lblStart[0].hwnd(), {8, 32, 177, 49}},
        {"prgLoad", splash.prgLoad.hwnd(), {8, 48, 166, 68}},
    };
    for (const auto& p : places) {
        const RECT got = PlaceIn(p.control, splash.hwnd());
        EXPECT_NEAR(got.left, p.expected.left, 1) << p.name;
        EXPECT_NEAR(got.top, p.expected.top, 1) << p.name;
        EXPECT_NEAR(got.right, p.expected.right, 1) << p.name;
        EXPECT_NEAR(got.bottom, p.expected.bottom, 1) << p.name;
    }

    EXPECT_EQ(splash.lblLoad.Text(), "Loading Application");
    COLORREF color = 0;
    ASSERT_TRUE(splash.lblLoad.TextColor(color));
    EXPECT_EQ(color, RGB(64, 0, 0));
    EXPECT_TRUE(::GetWindowLongA(splash.lblLoad.hwnd(), GWL_STYLE) & SS_CENTER);
    const LOGFONTA load = FontOf(splash.lblLoad.hwnd());
    EXPECT_STREQ(load.lfFaceName, "Tahoma");
    EXPECT_GE(load.lfWeight, FW_BOLD);
    EXPECT_EQ(load.lfHeight, ui::PointsToFontHeight(9));
    EXPECT_EQ(splash.lblStart[0].Text(), "Loading configuring environment.");
    ASSERT_TRUE(splash.lblStart[0].TextColor(color));
    EXPECT_EQ(color, RGB(128, 128, 128));
    EXPECT_EQ(FontOf(splash.lblStart[0].hwnd()).lfHeight, ui::PointsToFontHeight(8.25));

    EXPECT_EQ(splash.prgLoad.Value(), 0);
    EXPECT_EQ(splash.prgLoad.Color(), RGB(128, 255, 128));
    EXPECT_EQ(splash.prgLoad.BrushStyle(), 0);
    EXPECT_EQ(splash.prgLoad.Scrolling(), 1);
    // The bar is vertical only until the steps begin: every event in the sequence test records
    // orientation 0.
    EXPECT_EQ(splash.prgLoad.Orientation(), 1) << "vertical while the window loads";

    EXPECT_EQ(splash.tmrMain.Interval(), 2000u);
    EXPECT_TRUE(splash.tmrMain.Enabled());
    EXPECT_EQ(splash.tmrStart.Interval(), 10u);
    EXPECT_FALSE(splash.tmrStart.Enabled());
    EXPECT_EQ(splash.tmrFadeout.Interval(), 20u);
    EXPECT_FALSE(splash.tmrFadeout.Enabled());
    EXPECT_EQ(splash.OpacityLevel, 255);

    // Unloading destroys the window and stops tmrMain, which was running since the load. No step
    // ran, so events stays empty.
    splash.Unload();
    EXPECT_FALSE(splash.exists());
    EXPECT_FALSE(splash.tmrMain.Enabled()) << "closing the window stops its timers";
    EXPECT_TRUE(s.events.empty());
}

TEST_F(Splash, MouseMovesBringItBackToTheFrontAndAltF4LeavesIt) {
    NotingSplash s("Local\\OvaStartupTest.Mouse");
    frmLoading& splash = s.splash;
    ASSERT_TRUE(splash.Load(TestProgram().application.hwnd()));
    // With tmrMain off, no start-up step runs while the mouse messages are sent.
    splash.tmrMain.SetEnabled(false);  // no start-up in this test
    splash.Show();
    // Over the window itself, and over a label or the bar (the system asks the window for the
    // pointer there).
    const struct {
        const char* where;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    } moves[] = {
        {"window", WM_MOUSEMOVE, 0, MAKELPARAM(3, 3)},
        {"label", WM_SETCURSOR, WPARAM(splash.lblLoad.hwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)},
        {"bar", WM_SETCURSOR, WPARAM(splash.prgLoad.hwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)},
    };
    TypingWindow typing;
    for (const auto& m : moves) {
        // Each move starts from a splash that is not topmost and with the foreground given to the
        // typing window. Topmost can then only come back through the move, and the foreground
        // check shows it came back without activation.
        shell::SetTopMost(splash.hwnd(), false);
        ASSERT_FALSE(TopMost(splash.hwnd()));
        ASSERT_TRUE(typing.TakeForeground());
        ::SendMessageA(splash.hwnd(), m.msg, m.wParam, m.lParam);
        EXPECT_TRUE(TopMost(splash.hwnd())) << m.where;
        EXPECT_EQ(::GetForegroundWindow(), typing.hwnd) << m.where << ": the keyboard stays where the user types";
    }
    // Alt+F4 doesn't close it: the program would run on without any window.
    ::SendMessageA(splash.hwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(splash.exists());
    // A click is no move.
    shell::SetTopMost(splash.hwnd(), false);
    ::SendMessageA(splash.hwnd(), WM_SETCURSOR, WPARAM(splash.lblLoad.hwnd()), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    // WM_SETCURSOR with a button-down as its mouse message is not treated as a move, so topmost
    // stays off. The cursor is still set to the hourglass.
    EXPECT_FALSE(TopMost(splash.hwnd()));
    EXPECT_EQ(::GetCursor(), ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT))) << "the hourglass everywhere";
    splash.Unload();
}

// When the system refuses to activate the main window (another program has the foreground), the
// splash stays until a later activation, but the main window is shown once, not on every tick.
TEST_F(Splash, MainWindowIsShownOnceEvenWithoutActivation) {
    NotingSplash s("Local\\OvaStartupTest.NoActivation");
    frmLoading& splash = s.splash;
    int shows = 0;
    // This showMain only counts and does not unload the splash. That plays an activation the
    // system refused, so the splash stays open.
    splash.steps.showMain = [&] { ++shows; };
    ASSERT_TRUE(splash.Load(TestProgram().application.hwnd()));
    splash.tmrMain.SetEnabled(false);
    // Starting the fade at level 5 with tmrMain off means the fade reaches its end within a tick
    // or two, with no start-up steps.
    splash.OpacityLevel = 5;
    splash.tmrFadeout.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return shows > 0; }, 5000));
    // The extra pumping gives further fade ticks the chance to show the main window again. The
    // count must stay at one, with the fade timer stopped.
    Pump(300);
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(splash.tmrFadeout.Enabled());
    EXPECT_TRUE(splash.exists()) << "closed by the main window's activation only";
    splash.Unload();
}

TEST_F(Splash, SecondCopyEndsBeforeShowingAnything) {
    const char* name = "Local\\OvaStartupTest.SecondCopy";
    // Another copy holds the name.
    HANDLE other = ::CreateMutexA(nullptr, FALSE, name);
    ASSERT_TRUE(other);
    NotingSplash s(name);
    EXPECT_FALSE(s.splash.Load(TestProgram().application.hwnd()));
    // The only trace is exit code 0 through the EndProcess seam. No question, no window and no
    // running timer.
    EXPECT_EQ(recorded::ends, std::vector<UINT>{0}) << "ends at once, silently";
    EXPECT_TRUE(recorded::questions.empty());
    EXPECT_FALSE(s.splash.exists());
    EXPECT_FALSE(s.splash.tmrMain.Enabled());
    ::CloseHandle(other);

    // The name free again: this copy runs and holds it from now on.
    recorded::Clear();
    // The other handle is closed, so the name is free, and this load takes it and keeps it until
    // Unload.
    NotingSplash first(name);
    EXPECT_TRUE(first.splash.Load(TestProgram().application.hwnd()));
    EXPECT_TRUE(recorded::ends.empty());
    first.splash.Unload();
}

TEST_F(Splash, ADatabaseWithoutEntriesIsWarnedOfOnce) {
    HWND owner = TestProgram().application.hwnd();
    // Any non-zero count, small or large, passes silently. Only zero entries produce the warning.
    for (std::size_t entries : {std::size_t(1), std::size_t(611), std::size_t(1000000)}) {
        shell::WarnWhenNoSignatures(entries, owner);
        EXPECT_TRUE(recorded::questions.empty()) << entries;
    }
    shell::WarnWhenNoSignatures(0, owner);
    ASSERT_EQ(recorded::questions.size(), 1u);
    const recorded::Question& warning = recorded::questions[0];
    EXPECT_EQ(warning.text, "The virus database holds no signatures. Scans will not detect anything.");
    EXPECT_EQ(warning.flags, UINT(MB_OK | MB_ICONEXCLAMATION)) << "OK only, an exclamation icon";
    EXPECT_EQ(warning.title, shell::kNoSignaturesTitle);
    EXPECT_EQ(warning.owner, owner);
    EXPECT_TRUE(recorded::ends.empty()) << "start-up goes on";
}

// Entries that every small or unreadable file matches: one warning naming up to five of them;
// a database without them (the shipped one among them) gives none.
TEST_F(Splash, EntriesThatMatchAnyFileAreWarnedOfOnce) {
    // The first line of each text is a heading. In "none", the lowercase 17fff7ab and the leading
    // zero of 017FFF7AB do not count as the catch-all entry, so matching is on the exact
    // upper-case text.
    const struct {
        const char* what;
        std::string database;
        std::string text;  // empty: no warning
    } cases[] = {
        {"none", "T\r\nA;5B19BD84\r\nB;1A2B\r\nC;17fff7ab\r\nD;017FFF7AB", ""},
        {"one of each kind", "T\r\nREAL;5B19BD84\r\nW32.SMALL;17FFF7AB\r\nTH.ANY;\r\n",
         "The virus database holds entries that match files of every kind:\r\n"
         "\r\nW32.SMALL (17FFF7AB): every file shorter than 512 bytes"
         "\r\nTH.ANY (no signature): every file that cannot be read"
         "\r\n\r\nFiles found only through these entries are listed, but not ticked for Delete."},
        {"more than five: the first five in file order",
         "T\r\nA;\r\nB;17FFF7AB\r\nC;\r\nD;17FFF7AB\r\nE;\r\nF;17FFF7AB\r\nG;",
         "The virus database holds entries that match files of every kind:\r\n"
         "\r\nA (no signature): every file that cannot be read"
         "\r\nB (17FFF7AB): every file shorter than 512 bytes"
         "\r\nC (no signature): every file that cannot be read"
         "\r\nD (17FFF7AB): every file shorter than 512 bytes"
         "\r\nE (no signature): every file that cannot be read"
         "\r\n... and 2 more"
         "\r\n\r\nFiles found only through these entries are listed, but not ticked for Delete."},
    };
    HWND owner = TestProgram().application.hwnd();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorded::Clear();
        // The text is loaded into a database of its own. The program's database is not touched,
        // and each case is judged alone.
        const VirusDatabase database(c.database);
        EXPECT_EQ(shell::AnyFileSignaturesText(database), c.text);
        shell::WarnOfAnyFileSignatures(database, owner);
        if (c.text.empty()) {
            EXPECT_TRUE(recorded::questions.empty());
            continue;
        }
        ASSERT_EQ(recorded::questions.size(), 1u);
        EXPECT_EQ(recorded::questions[0].text, c.text);
        EXPECT_EQ(recorded::questions[0].title, "Ovan Antimalware");
        EXPECT_EQ(recorded::questions[0].flags, UINT(MB_OK | MB_ICONEXCLAMATION)) << "OK only, an exclamation icon";
        EXPECT_EQ(recorded::questions[0].owner, owner);
        EXPECT_TRUE(recorded::ends.empty()) << "start-up goes on";
    }
}

TEST(InstanceLock, TheFirstHolderKeepsTheName) {
    const std::string name = "Local\\OvaStartupTest.Lock." + std::to_string(::GetCurrentProcessId());
    HANDLE other = ::CreateMutexA(nullptr, FALSE, name.c_str());
    // The test's open handle makes the name taken.
    EXPECT_FALSE(shell::IsFirstInstance(name)) << "held elsewhere";
    ::CloseHandle(other);
    // With the other handle closed, the call creates the name and keeps its handle. Asking again
    // from the same process still answers true.
    EXPECT_TRUE(shell::IsFirstInstance(name));
    EXPECT_TRUE(shell::IsFirstInstance(name)) << "still ours";
    // Ours now: whoever comes next finds it taken.
    HANDLE next = ::CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(::GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    ::CloseHandle(next);
    EXPECT_EQ(std::string(shell::kInstanceMutexName).rfind("Local\\", 0), 0u) << "one copy per session";
}

TEST_F(Splash, StepsRunAtTwentySixtyAndNinetyThenTheSplashFadesOut) {
    NotingSplash s("Local\\OvaStartupTest.Sequence");
    frmLoading& splash = s.splash;
    ASSERT_TRUE(splash.Load(TestProgram().application.hwnd()));
    splash.Show();

    // The first two seconds: the two captions and an empty, upright bar.
    Pump(1500);
    EXPECT_EQ(splash.prgLoad.Value(), 0);
    EXPECT_EQ(splash.prgLoad.Orientation(), 1);
    EXPECT_FALSE(splash.tmrStart.Enabled());
    EXPECT_EQ(splash.lblLoad.Text(), "Loading Application");

    ASSERT_TRUE(PumpUntil([&] { return !splash.exists(); }, 30000)) << "start-up ends in the main window";

    const std::string database = "Building Database", memory = "Scanning Memory",
                      environment = "Creating Application Environtment";
    // The bar reads 20, 60, 90 and finally 100 as each step runs. tmrStart is counting for the
    // first six steps and is stopped for the list fill and the last pause.
    const std::vector<NotingSplash::Event> expected = {
        // The pauses after loading and after the scan are spent on the list's order first, then on
        // sleeping.
        {"load database", 20, database, true, 0}, {"prepare list", 20, database, true, 0},
        {"sleep", 20, database, true, 0},
        {"scan memory", 60, memory, true, 0},     {"order list", 60, memory, true, 0},
        {"sleep", 60, memory, true, 0},
        // The list fill runs with the progress timer off.
        {"fill list", 90, environment, false, 0}, {"sleep 1000", 90, environment, false, 0},
        {"show main", 100, "Load Complete", false, 0},
    };
    ASSERT_EQ(s.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& got = s.events[i];
        const auto& want = expected[i];
        // Short pauses only need the "sleep " prefix, because their length depends on how much of
        // the second the previous step used up.
        if (want.what == "sleep") {
            EXPECT_EQ(got.what.rfind("sleep ", 0), 0u) << i << ": what is left of the second";
        } else {
            EXPECT_EQ(got.what, want.what) << i;
        }
        EXPECT_EQ(got.value, want.value) << want.what;
        EXPECT_EQ(got.caption, want.caption) << want.what;
        EXPECT_EQ(got.counting, want.counting) << want.what;
        EXPECT_EQ(got.orientation, want.orientation) << want.what;
    }

    // 51 fade steps from 250 down to 0, then the main window once.
    std::vector<int> fade;
    // Levels 250, 245 and so on down to 0 make (250 / 5) + 1 = 51 steps, and showMain runs after
    // the last one.
    for (int level = 250; level >= 0; level -= 5) fade.push_back(level);
    EXPECT_EQ(s.levels, fade);
    EXPECT_EQ(splash.OpacityLevel, 0);
    EXPECT_EQ(splash.prgLoad.Value(), 100);
    EXPECT_FALSE(splash.tmrMain.Enabled());
    EXPECT_FALSE(splash.tmrStart.Enabled());
    EXPECT_FALSE(splash.tmrFadeout.Enabled()) << "closing the splash stopped the fade";
    // More pumping after the close must add no events: closing the splash stopped every timer that
    // could start a step.
    Pump(100);
    EXPECT_EQ(s.events.size(), expected.size()) << "nothing runs after the splash is closed";
}

// The program's own steps (the memory scan aside: the end-to-end test runs it), the database
// beside the test executable, and the real main window, whose activation closes the splash.
TEST_F(Splash, ProgramStepsFillTheMainWindowWhichClosesTheSplash) {
    frmLoading& splash = TestProgram().splash;
    int scans = 0;
    // The memory scan is replaced by a counter, so this test only checks that the scan runs once.
    // The no-op sleep removes the real pauses.
    splash.steps.scanMemory = [&] { ++scans; };
    splash.steps.sleep = [](DWORD) {};
    bool mainShownEarly = false;
    bool mainMadeByTheFill = false;
    // Wraps the program's own list fill, so the test can check that the main window exists but is
    // still hidden right after the fill.
    const auto fill = splash.steps.fillList;
    splash.steps.fillList = [&] {
        fill();
        mainMadeByTheFill = TestProgram().main.exists() && !TestProgram().main.Visible();
    };
    const auto setOpacity = splash.steps.setOpacity;
    // Every fade step checks whether the main window is already visible. One visible sighting
    // marks it as shown too early.
    splash.steps.setOpacity = [&](HWND w, std::int16_t level) {
        mainShownEarly = mainShownEarly || TestProgram().main.Visible();
        setOpacity(w, level);
    };
    // A name of its own, so no earlier test still holds the name this load needs.
    splash.instanceName = "Local\\OvaStartupTest.Program";
    ASSERT_TRUE(splash.Load(TestProgram().application.hwnd()));
    splash.Show();

    frmMain& main = TestProgram().main;
    // Start-up is over only when the splash is gone and the main window is visible, because the
    // main window's activation is what closes the splash.
    ASSERT_TRUE(PumpUntil([&] { return !splash.exists() && main.Visible(); }, 30000));
    EXPECT_TRUE(recorded::ends.empty()) << "the database is there";
    EXPECT_EQ(scans, 1);
    EXPECT_TRUE(mainMadeByTheFill) << "created hidden by the list fill";
    EXPECT_FALSE(mainShownEarly) << "shown only after the fade";
    // The topmost flag may be set a little after the window appears, so the test waits for it
    // before checking.
    PumpUntil([&] { return TopMost(main.hwnd()); }, 2000);
    EXPECT_TRUE(TopMost(main.hwnd()));

    const std::vector<std::string> names = VirusNames().ToVector();
    ASSERT_FALSE(names.empty()) << "the sample database lists names";
    EXPECT_EQ(main.lstVirList.ListCount(), int(names.size()));
    EXPECT_EQ(main.lblEmpty[33].Text(), "Signature: " + std::to_string(names.size()));
    std::vector<std::string> listed;
    for (int i = 0; i < main.lstVirList.ListCount(); ++i) listed.push_back(main.lstVirList.ItemText(i));
    // Comparing both lists sorted proves that each database name is listed once, repeats included,
    // whatever the display order.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> listedSorted = listed;
    std::sort(listedSorted.begin(), listedSorted.end());
    EXPECT_EQ(listedSorted, sorted) << "one entry per name, repeats included";
    // Neighbouring rows compare in order under lstrcmpiA, which ignores case, so the list box
    // itself keeps the rows sorted.
    for (std::size_t i = 1; i < listed.size(); ++i)
        EXPECT_LE(::lstrcmpiA(listed[i - 1].c_str(), listed[i].c_str()), 0) << "in the list box's order at " << i;
}

// The main window follows "Always On Top" on mouse moves over its margins without taking the
// foreground from the program the user types in.
TEST_F(Splash, MouseMovesOverTheMainWindowLeaveTheForeground) {
    frmMain& main = TestMainWindow();
    main.Show();
    PumpUntil([&] { return TopMost(main.hwnd()); }, 2000);
    ASSERT_TRUE(main.chkOnTop.Value());
    TypingWindow typing;
    for (int i = 0; i < 3; ++i) {
        // Each of the three rounds removes topmost and gives the foreground to the typing window.
        // A move over the window's margin then has to restore topmost without activating.
        shell::SetTopMost(main.hwnd(), false);
        ASSERT_TRUE(typing.TakeForeground());
        ::SendMessageA(main.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(2, 200));
        EXPECT_TRUE(TopMost(main.hwnd())) << i;
        EXPECT_EQ(::GetForegroundWindow(), typing.hwnd) << i;
    }
}
