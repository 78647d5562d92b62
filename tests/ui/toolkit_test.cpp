// The toolkit's message handling: DoEvents, timers, modal show, message boxes, program cursor.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/message_pump.h"
#include "ui/msgbox.h"
#include "ui/timer.h"
#include "ui/window.h"

namespace {

class PlainWindow : public ui::Window {
public:
    bool Make(HWND owner = nullptr, DWORD style = WS_OVERLAPPEDWINDOW) {
        return Create(ClassInfo{"ToolkitTestWindow"}, "test", style, 0, 200, 100, owner);
    }
    std::vector<UINT> posted;

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg >= WM_APP && msg < WM_APP + 100) {
            posted.push_back(msg);
            if (onApp) onApp(msg);
            return 0;
        }
        return ui::Window::OnMessage(msg, wParam, lParam);
    }

public:
    std::function<void(UINT)> onApp;
};

// Runs everything queued for this thread and drops a quit, so one test's leftovers don't reach
// the next.
void Drain() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message != WM_QUIT) ::DispatchMessageA(&msg);
    }
}

// Runs messages until `done` or the time is up.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 3000) {
    const DWORD start = ::GetTickCount();
    while (!done()) {
        if (::GetTickCount() - start > ms) return false;
        ui::DoEvents();
        ::Sleep(1);
    }
    return true;
}

}  // namespace

TEST(DoEvents, RunsWhatIsQueuedAndKeepsQuitForTheMainLoop) {
    PlainWindow w;
    ASSERT_TRUE(w.Make());
    Drain();
    ::PostMessageA(w.hwnd(), WM_APP + 1, 0, 0);
    ::PostQuitMessage(7);
    ::PostMessageA(w.hwnd(), WM_APP + 2, 0, 0);
    ui::DoEvents();
    // The posted messages ran (a quit comes only after them); the quit is still there for the
    // main loop, with its code.
    EXPECT_EQ(w.posted, (std::vector<UINT>{WM_APP + 1, WM_APP + 2}));
    MSG msg;
    ASSERT_TRUE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    // Without a quit, DoEvents returns once the queue is empty.
    ::PostMessageA(w.hwnd(), WM_APP + 3, 0, 0);
    ui::DoEvents();
    EXPECT_EQ(w.posted.back(), UINT(WM_APP + 3));
    EXPECT_FALSE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    Drain();
}

TEST(Timer, TickNeverStartsWhileThePreviousTickRuns) {
    ui::Timer timer;
    int depth = 0, maxDepth = 0, ticks = 0;
    timer.onTick = [&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        ++ticks;
        // A long tick that lets messages run, as the splash's heavy steps do.
        const DWORD start = ::GetTickCount();
        while (::GetTickCount() - start < 60) {
            ui::DoEvents();
            ::Sleep(1);
        }
        --depth;
    };
    timer.SetInterval(5);
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }));
    timer.SetEnabled(false);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_FALSE(timer.Ticking());
    // Disabled: no more ticks.
    const int before = ticks;
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(ticks, before);
}

TEST(Timer, CanBeSwitchedOffAndOnInsideItsOwnTick) {
    ui::Timer timer;
    int ticks = 0;
    timer.onTick = [&] {
        ++ticks;
        timer.SetEnabled(false);
        ui::DoEvents();
        timer.SetEnabled(ticks < 3);
    };
    timer.SetInterval(5);
    timer.SetEnabled(true);
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }));
    PumpUntil([] { return false; }, 80);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer.Enabled());
}

TEST(ShowModal, DisablesTheOwnerUntilTheWindowEnds) {
    PlainWindow owner, dialog;
    ASSERT_TRUE(owner.Make());
    ASSERT_TRUE(dialog.Make(owner.hwnd(), WS_POPUP | WS_CAPTION));
    owner.Show();
    bool ownerEnabledInside = true;
    dialog.onApp = [&](UINT) {
        ownerEnabledInside = ::IsWindowEnabled(owner.hwnd()) != FALSE;
        dialog.EndModal();
    };
    ::PostMessageA(dialog.hwnd(), WM_APP + 5, 0, 0);
    dialog.ShowModal(owner.hwnd());
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_TRUE(::IsWindowEnabled(owner.hwnd()));
    EXPECT_FALSE(dialog.Visible());
    Drain();
}

TEST(ShowModal, ReturnsWhenTheWindowIsDestroyed) {
    PlainWindow owner, dialog;
    ASSERT_TRUE(owner.Make());
    ASSERT_TRUE(dialog.Make(owner.hwnd(), WS_POPUP | WS_CAPTION));
    dialog.onApp = [&](UINT) { dialog.Destroy(); };
    ::PostMessageA(dialog.hwnd(), WM_APP + 6, 0, 0);
    dialog.ShowModal(owner.hwnd());
    EXPECT_FALSE(dialog.exists());
    EXPECT_TRUE(::IsWindowEnabled(owner.hwnd()));
    Drain();
}

TEST(ShowModal, AQuitEndsItAndStaysForTheMainLoop) {
    PlainWindow owner, dialog;
    ASSERT_TRUE(owner.Make());
    ASSERT_TRUE(dialog.Make(owner.hwnd(), WS_POPUP | WS_CAPTION));
    ::PostQuitMessage(3);
    dialog.ShowModal(owner.hwnd());
    EXPECT_TRUE(dialog.Visible());  // nobody closed it: the quit ended the show
    EXPECT_TRUE(::IsWindowEnabled(owner.hwnd()));
    MSG msg;
    ASSERT_TRUE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    Drain();
}

TEST(MsgBox, TestsCanAnswerAndSeeTheQuestion) {
    std::string text, title;
    UINT flags = 0;
    ui::SetMessageBoxHandler([&](HWND, const std::string& t, const std::string& c, UINT f) {
        text = t;
        title = c;
        flags = f;
        return IDNO;
    });
    EXPECT_EQ(ui::MsgBox(nullptr, "Really?", "Confirmation", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(text, "Really?");
    EXPECT_EQ(title, "Confirmation");
    EXPECT_EQ(flags, 292u);
    ui::SetMessageBoxHandler(nullptr);
}

TEST(ProgramCursor, OverridesEveryWindowUntilCleared) {
    PlainWindow w;
    ASSERT_TRUE(w.Make());
    HCURSOR wait = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT));
    ui::Window::SetProgramCursor(wait);
    EXPECT_EQ(ui::Window::ProgramCursor(), wait);
    EXPECT_TRUE(::SendMessageA(w.hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(w.hwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(::GetCursor(), wait);
    ui::Window::SetProgramCursor(nullptr);
    EXPECT_EQ(ui::Window::ProgramCursor(), nullptr);
}
