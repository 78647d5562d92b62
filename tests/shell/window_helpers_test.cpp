// SetTopMost and SetWindowOpacity on a window of the test's own.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "shell/app.h"
#include "shell/window_helpers.h"
#include "tests/support/test_program.h"

namespace {

// A visible window of a class whose procedure is DefWindowProcA, destroyed with the object. Alpha
// returns the layered alpha, or -1 when the window has no layered attributes or no LWA_ALPHA flag.
class TestWindow {
public:
    TestWindow() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "HelpersTestWindow";
        ::RegisterClassA(&wc);  // fails harmlessly when registered by an earlier test
        hwnd = ::CreateWindowExA(0, "HelpersTestWindow", "helpers", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 120, 300, 200,
                                 nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~TestWindow() { ::DestroyWindow(hwnd); }
    LONG ExStyle() const { return ::GetWindowLongA(hwnd, GWL_EXSTYLE); }
    int Alpha() const {
        BYTE alpha = 0;
        DWORD flags = 0;
        if (!::GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags) || !(flags & LWA_ALPHA)) return -1;
        return alpha;
    }
    HWND hwnd;
};

}  // namespace

// Turning topmost on and then off must leave the window rectangle exactly as before.
TEST(SetTopMost, OnAndOffKeepPlaceAndSize) {
    TestWindow w;
    ASSERT_TRUE(w.hwnd);
    RECT before;
    ::GetWindowRect(w.hwnd, &before);
    shell::SetTopMost(w.hwnd, true);
    EXPECT_TRUE(w.ExStyle() & WS_EX_TOPMOST);
    shell::SetTopMost(w.hwnd, false);
    EXPECT_FALSE(w.ExStyle() & WS_EX_TOPMOST);
    RECT after;
    ::GetWindowRect(w.hwnd, &after);
    EXPECT_TRUE(::EqualRect(&before, &after));
}

// The levels cover -1, 256 and beyond up to the int16 limits. None of them may make the window
// layered, and once 128 is set, none may replace it.
TEST(SetWindowOpacity, LevelsOutsideTheRangeChangeNothing) {
    TestWindow w;
    ASSERT_TRUE(w.hwnd);
    for (int level : {-1, 256, 300, -32768, 32767}) {
        shell::SetWindowOpacity(w.hwnd, std::int16_t(level));
        EXPECT_FALSE(w.ExStyle() & WS_EX_LAYERED) << level;
    }
    shell::SetWindowOpacity(w.hwnd, 128);
    EXPECT_TRUE(w.ExStyle() & WS_EX_LAYERED);
    EXPECT_EQ(w.Alpha(), 128);
    for (int level : {-1, 256}) {
        shell::SetWindowOpacity(w.hwnd, std::int16_t(level));
        EXPECT_EQ(w.Alpha(), 128) << level << " keeps the opacity the window had";
    }
}

// 0 and 255 are the accepted edges. At 0 the window still counts as visible and its text can still
// be set and read back.
TEST(SetWindowOpacity, EdgeLevelsAndTheLayeredStyleStays) {
    TestWindow w;
    ASSERT_TRUE(w.hwnd);
    shell::SetWindowOpacity(w.hwnd, 0);
    EXPECT_EQ(w.Alpha(), 0);
    // Invisible, but it still takes messages.
    ::SetWindowTextA(w.hwnd, "still here");
    char text[32] = "";
    ::GetWindowTextA(w.hwnd, text, sizeof text);
    EXPECT_STREQ(text, "still here");
    EXPECT_TRUE(::IsWindowVisible(w.hwnd));
    shell::SetWindowOpacity(w.hwnd, 255);
    EXPECT_EQ(w.Alpha(), 255);
    EXPECT_TRUE(w.ExStyle() & WS_EX_LAYERED) << "the layered style is never taken away";
}

// The class "HelpersTestWindow" is registered only in TestWindow's constructor, so this window can
// be created only after an earlier test in the same process has built a TestWindow.
TEST(SetTopMost, WorksOnAWindowOwnedByTheApplicationWindow) {
    HWND owned = ::CreateWindowExA(0, "HelpersTestWindow", "owned", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 50, 50, 200,
                                   100, TestProgram().application.hwnd(), nullptr, ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(owned);
    for (bool on : {true, false, true, false}) {
        shell::SetTopMost(owned, on);
        EXPECT_EQ((::GetWindowLongA(owned, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, on) << on;
    }
    ::DestroyWindow(owned);
}

// Called on mouse moves: the program the user is typing in keeps the keyboard.
TEST(SetTopMost, LeavesTheForegroundWhereItIs) {
    // The foreground is taken explicitly and asserted each round, since SetForegroundWindow can be
    // refused. SetTopMost on the other window must then change neither the foreground nor the
    // active window.
    TestWindow typing, other;
    ASSERT_TRUE(typing.hwnd && other.hwnd);
    for (bool on : {true, false, true}) {
        ASSERT_TRUE(::SetForegroundWindow(typing.hwnd));
        ASSERT_EQ(::GetForegroundWindow(), typing.hwnd);
        shell::SetTopMost(other.hwnd, on);
        EXPECT_EQ((other.ExStyle() & WS_EX_TOPMOST) != 0, on);
        EXPECT_EQ(::GetForegroundWindow(), typing.hwnd) << on;
        EXPECT_EQ(::GetActiveWindow(), typing.hwnd) << on;
    }
}
