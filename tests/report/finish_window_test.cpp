// The finish window in this process: its layout, the four counts, the beeps through a seam that
// records them, and its modal show from the main window with the tray's ways of closing it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "report/frmFinish.h"
#include "report/seams.h"
#include "shell/app.h"
#include "shell/frmMain.h"
#include "shell/seams.h"
#include "shell/tray_menu.h"
#include "shell/window_helpers.h"
#include "tests/report/window_driving.h"
#include "tests/support/test_program.h"
#include "ui/dpi.h"

namespace {

// Each beep the form asks for, as a frequency and duration pair in call order.
std::vector<std::pair<DWORD, DWORD>> g_beeps;
BOOL RecordBeep(DWORD frequency, DWORD milliseconds) {
    g_beeps.emplace_back(frequency, milliseconds);
    return TRUE;
}
// A reference to the list returned by TopMostCalls, so SetUp clears the same list that the topmost
// checks read.
std::vector<std::pair<HWND, bool>>& g_topMost = TopMostCalls();

// Sound is off unless asked for. The topmost call goes to RecordTopMost so a test can see it.
FinishFacts Facts(int scanned, int infected, int repaired, int detected, bool sound = false) {
    FinishFacts facts;
    facts.FilesScanned = scanned;
    facts.FilesInfected = infected;
    facts.FilesRepaired = repaired;
    facts.FilesDetected = detected;
    facts.warningSound = sound;
    facts.setTopMost = &RecordTopMost;
    return facts;
}

// Returns an empty name when the control reports no font or GetObjectA fails. In that case weight
// is not written and keeps the caller's value.
std::string FontFace(HWND control, LONG* weight = nullptr) {
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(control, WM_GETFONT, 0, 0));
    LOGFONTA lf{};
    if (!font || !::GetObjectA(font, sizeof lf, &lf)) return "";
    if (weight) *weight = lf.lfWeight;
    return lf.lfFaceName;
}

class FinishWindow : public ::testing::Test {
protected:
    // Installs the seams once for the suite. Replacing EndProcess with a no-op keeps anything that
    // calls it from ending the test run.
    static void SetUpTestSuite() {
        report::seams::SoundBeep = &RecordBeep;
        shell::seams::EndProcess = [](UINT) {};
    }
    // Clears both recordings so each test sees only the beeps and topmost calls that it caused
    // itself.
    void SetUp() override {
        g_beeps.clear();
        g_topMost.clear();
    }
};

}  // namespace

TEST_F(FinishWindow, LayoutAsDesigned) {
    frmFinish form;
    ASSERT_TRUE(form.Create(nullptr, Facts(0, 0, 0, 0)));
    HWND w = form.hwnd();
    EXPECT_EQ(form.Caption(), "Scan Finished");
    // Create must not show the form; showing it is left to the caller.
    EXPECT_FALSE(form.Visible()) << "shown by the caller";
    const LONG style = ::GetWindowLongA(w, GWL_STYLE);
    EXPECT_TRUE((style & WS_CAPTION) == WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU) << "a close box";
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)) << "fixed single border";
    RECT client;
    ::GetClientRect(w, &client);
    EXPECT_EQ(client.right, ui::Scale(257));
    EXPECT_EQ(client.bottom, ui::Scale(193));

    RECT area, frame;
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    ::GetWindowRect(w, &frame);
    // A tolerance of one pixel allows for an odd leftover when the spare width or height is split
    // in two.
    EXPECT_NEAR(frame.left - area.left, area.right - frame.right, 1) << "centred";
    EXPECT_NEAR(frame.top - area.top, area.bottom - frame.bottom, 1) << "centred";

    const std::vector<PlacedControl> controls = {
        {"lblEmpty(0)", form.lblEmpty[0].hwnd(), "Scan Result", {17, 45, 90, 62}},
        {"lblEmpty(1)", form.lblEmpty[1].hwnd(), "File Scanned", {48, 72, 121, 89}},
        {"lblEmpty(2)", form.lblEmpty[2].hwnd(), "File Infected", {48, 88, 121, 105}},
        {"lblEmpty(3)", form.lblEmpty[3].hwnd(), "File Repaired", {48, 104, 121, 121}},
        {"lblEmpty(4)", form.lblEmpty[4].hwnd(), "File Detected", {48, 120, 121, 137}},
        {"lblScanned(0)", form.lblScanned[0].hwnd(), nullptr, {120, 72, 217, 89}},
        {"lblScanned(1)", form.lblScanned[1].hwnd(), nullptr, {120, 88, 217, 105}},
        {"lblScanned(2)", form.lblScanned[2].hwnd(), nullptr, {120, 104, 217, 121}},
        {"lblScanned(3)", form.lblScanned[3].hwnd(), nullptr, {120, 120, 217, 137}},
        {"cmdClose", form.cmdClose.hwnd(), "Close", {8, 160, 105, 185}},
    };
    ExpectPlaced(w, controls);
    // Every listed control uses Tahoma, and only the title label reaches bold weight.
    for (const auto& c : controls) {
        LONG weight = 0;
        EXPECT_EQ(FontFace(c.control, &weight), "Tahoma") << c.name;
        EXPECT_EQ(weight >= FW_BOLD, c.control == form.lblEmpty[0].hwnd()) << c.name << ": only the title is bold";
    }
    for (const auto& value : form.lblScanned) {
        COLORREF color = 0;
        EXPECT_TRUE(value.TextColor(color));
        EXPECT_EQ(color, RGB(0x40, 0x40, 0x40));
    }
}

// Loading makes the window topmost and fills the four counts.
TEST_F(FinishWindow, CountsAfterARun) {
    // texts holds the expected caption of each value label in order. Facts(12, 1, 1, 3) gives ":
    // 12 Files" for the plural and ": 1 File" for the singular, and a zero gives ": No File ...!"
    // instead.
    struct Case {
        const char* name;
        FinishFacts facts;
        const char* texts[4];
    } const cases[] = {
        {"empty folder", Facts(0, 0, 0, 0),
         {": No File Scanned!", ": No File Infected!", ": No File Repaired!", ": No File Detected!"}},
        {"hits", Facts(12, 1, 1, 3), {": 12 Files", ": 1 File", ": 1 File", ": 3 Files"}},
        {"detections only", Facts(1, 0, 0, 1), {": 1 File", ": No File Infected!", ": No File Repaired!", ": 1 File"}},
    };
    for (const Case& c : cases) {
        // SetUp runs once per test, not once per case, so each case clears the list itself before
        // counting exactly one topmost call.
        g_topMost.clear();
        frmFinish form;
        ASSERT_TRUE(form.Create(nullptr, c.facts)) << c.name;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(form.lblScanned[i].Text(), c.texts[i]) << c.name << " " << i;
        ASSERT_EQ(g_topMost.size(), 1u) << c.name;
        EXPECT_EQ(g_topMost[0], std::make_pair(form.hwnd(), true)) << c.name;
        EXPECT_TRUE(::GetWindowLongA(form.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) << c.name;
    }
}

// The silent form sits in its own block so it is destroyed before the loud one is made. The loud
// form gives two beeps at 1800, of 50 then 100 milliseconds.
TEST_F(FinishWindow, BeepsOnlyWithWarningSound) {
    {
        frmFinish silent;
        ASSERT_TRUE(silent.Create(nullptr, Facts(3, 0, 0, 1, false)));
        EXPECT_TRUE(g_beeps.empty());
    }
    frmFinish loud;
    ASSERT_TRUE(loud.Create(nullptr, Facts(3, 0, 0, 1, true)));
    EXPECT_EQ(g_beeps, (std::vector<std::pair<DWORD, DWORD>>{{1800, 50}, {1800, 100}}));
}

// Unload on a form that is already closed must leave it closed without failing.
TEST_F(FinishWindow, CloseEndsTheWindow) {
    frmFinish form;
    ASSERT_TRUE(form.Create(nullptr, Facts(0, 0, 0, 0)));
    form.cmdClose.Click();
    EXPECT_FALSE(form.exists());
    form.Unload();  // closing it again does nothing
    EXPECT_FALSE(form.exists());
}

// These tests share the program's single main window. They show it again if an earlier test left
// it hidden, then let its messages run.
class FinishFromMainWindow : public FinishWindow {
protected:
    void SetUp() override {
        FinishWindow::SetUp();
        if (!main.Visible()) main.Show();
        Pump();
    }
    frmMain& main = TestMainWindow();
};

// Modal and owned by the main window, which takes no input meanwhile; "Warning Sound" as ticked.
TEST_F(FinishFromMainWindow, ModalShowWithTheRunsCounts) {
    // Runs once unticked and once ticked, since chkSound decides whether the finish window beeps.
    for (bool sound : {false, true}) {
        g_beeps.clear();
        main.chkSound.SetValue(sound);
        ModalDriver driver;
        HWND seen = nullptr;
        bool mainEnabled = true;
        std::vector<std::string> texts;
        // Runs from inside ShowFinishWindow's modal loop. It records the state while the window is
        // open, then clicks Close so that the call below can return.
        driver.Then([&] {
            frmFinish* open = main.OpenFinishWindow();
            ASSERT_TRUE(open);
            seen = open->hwnd();
            mainEnabled = ::IsWindowEnabled(main.hwnd()) != FALSE;
            for (const auto& label : open->lblScanned) texts.push_back(label.Text());
            open->cmdClose.Click();
        });
        main.ShowFinishWindow(7, 0, 0, 2);
        // Done shows the queued action actually ran, rather than the modal loop ending some other
        // way.
        EXPECT_TRUE(driver.Done());
        ASSERT_TRUE(seen);
        EXPECT_FALSE(mainEnabled) << "modal";
        EXPECT_FALSE(::IsWindow(seen)) << "closed for good";
        EXPECT_TRUE(::IsWindowEnabled(main.hwnd())) << "input back";
        EXPECT_EQ(main.OpenFinishWindow(), nullptr);
        EXPECT_EQ(texts, (std::vector<std::string>{": 7 Files", ": No File Infected!", ": No File Repaired!", ": 2 Files"}));
        EXPECT_EQ(g_beeps.size(), sound ? 2u : 0u);
    }
    // Leaves the box ticked for the tests that follow.
    main.chkSound.SetValue(true);
}

// Each run makes a window of its own, owned by the main window (so no taskbar button), and closes
// it for good.
TEST_F(FinishFromMainWindow, ANewWindowForEachRunOwnedByTheMainWindow) {
    std::vector<HWND> owners, windows;
    std::vector<bool> listed;
    // Two runs, each expected to make a fresh window and to destroy it on close.
    for (int run = 0; run < 2; ++run) {
        ModalDriver driver;
        driver.Then([&] {
            HWND open = main.OpenFinishWindow()->hwnd();
            windows.push_back(open);
            owners.push_back(::GetWindow(open, GW_OWNER));
            listed.push_back(shell::IsListedAsApplication(open));
            main.OpenFinishWindow()->cmdClose.Click();
        });
        main.ShowFinishWindow(run, 0, 0, 0);
        ASSERT_EQ(windows.size(), std::size_t(run + 1));
        EXPECT_FALSE(::IsWindow(windows.back()));
    }
    EXPECT_EQ(owners, (std::vector<HWND>{main.hwnd(), main.hwnd()}));
    EXPECT_EQ(listed, (std::vector<bool>{false, false}));
}

// Close has the keyboard: Enter presses it; Esc closes the window too.
TEST_F(FinishFromMainWindow, EnterAndEscClose) {
    for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE)}) {
        ModalDriver driver;
        HWND focus = nullptr;
        // The first action posts the key to whatever control has focus. The second runs on a later
        // tick, after the key has been handled.
        driver.Then([&] {
            focus = ::GetFocus();
            ::PostMessageA(focus, WM_KEYDOWN, key, 0);
            ::PostMessageA(focus, WM_KEYUP, key, 0);
        });
        driver.Then([&] {
            // Unloading here lets ShowFinishWindow return instead of waiting for ever.
            if (main.OpenFinishWindow()) {  // the key did nothing: close it so the test goes on
                ADD_FAILURE() << "key " << key << " left the window open";
                main.OpenFinishWindow()->Unload();
            }
        });
        main.ShowFinishWindow(0, 0, 0, 0);
        EXPECT_TRUE(focus != nullptr) << key;
        EXPECT_EQ(main.OpenFinishWindow(), nullptr) << key;
    }
}

// The tray's "Restore" and the icon's double-click close an open finish window; with none open
// they do nothing to it.
TEST_F(FinishFromMainWindow, TrayRestoreAndDoubleClickCloseIt) {
    // Lambdas that capture nothing convert to plain function pointers, so both ways fit one table.
    const struct {
        const char* name;
        void (*restore)();
    } ways[] = {
        {"Restore", [] { TestProgram().popSystray_Click(0); }},
        {"double-click", [] { TestMainWindow().systray_DoubleClick(); }},
    };
    for (const auto& way : ways) {
        // Hides the main window to the tray first, so the finish window is opened while the main
        // window is not visible.
        main.cmdHide_Click();
        ASSERT_FALSE(main.Visible());
        ModalDriver driver;
        bool wasOpen = false;
        driver.Then([&] {
            wasOpen = main.OpenFinishWindow() && main.OpenFinishWindow()->Visible();
            way.restore();
        });
        main.ShowFinishWindow(1, 0, 0, 0);  // returns once the tray has closed it
        EXPECT_TRUE(driver.Done()) << way.name;
        EXPECT_TRUE(wasOpen) << way.name << ": shown while the main window is in the tray";
        EXPECT_EQ(main.OpenFinishWindow(), nullptr) << way.name;
        EXPECT_TRUE(main.Visible()) << way.name;
        // Calling it again with no finish window open must do nothing.
        TestProgram().CloseFinishWindow();  // none open: nothing happens
    }
}
