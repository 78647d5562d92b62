// The toolkit's message handling: DoEvents, timers, modal show, message boxes, program cursor.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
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
    void OnCommand(int id, int, HWND) override {
        if (onCommand) onCommand(id);
    }
    void OnDestroy() override {
        if (onDestroy) onDestroy();
    }

public:
    std::function<void(UINT)> onApp;
    std::function<void(int)> onCommand;
    std::function<void()> onDestroy;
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

// Automation tools press buttons by sending BM_CLICK from their own thread or process. A sent
// message runs inside the modal loop's wait without ending it: the show must still return at once,
// with the owner enabled before the window went.
TEST(ShowModal, EndsAtOnceWhenASentClickClosesIt) {
    enum Ending { kHide, kDestroy };
    for (const Ending ending : {kHide, kDestroy}) {
        SCOPED_TRACE(ending == kHide ? "hidden" : "destroyed");
        PlainWindow owner, dialog;
        ASSERT_TRUE(owner.Make());
        ASSERT_TRUE(dialog.Make(owner.hwnd(), WS_POPUP | WS_CAPTION));
        // Apart, so that no part of the owner needs painting when the window goes (a paint would
        // end the wait too).
        ::SetWindowPos(owner.hwnd(), nullptr, 0, 0, 200, 100, SWP_NOZORDER | SWP_NOACTIVATE);
        ::SetWindowPos(dialog.hwnd(), nullptr, 600, 500, 200, 100, SWP_NOZORDER | SWP_NOACTIVATE);
        owner.Show();
        HWND button = ::CreateWindowExA(0, "BUTTON", "Close", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 80, 24,
                                        dialog.hwnd(), reinterpret_cast<HMENU>(INT_PTR(7)), nullptr, nullptr);
        ASSERT_NE(button, nullptr);
        bool ownerEnabledAsItWent = false;
        dialog.onApp = [](UINT) {};
        dialog.onCommand = [&](int id) {
            if (id != 7) return;
            if (ending == kHide) {
                dialog.EndModal();
                ownerEnabledAsItWent = ::IsWindowEnabled(owner.hwnd()) != FALSE;
            } else {
                dialog.onDestroy = [&] { ownerEnabledAsItWent = ::IsWindowEnabled(owner.hwnd()) != FALSE; };
                dialog.Destroy();
            }
        };
        Drain();
        HANDLE returned = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        const DWORD self = ::GetCurrentThreadId();
        bool rescued = false;
        std::thread clicker([&] {
            while (!::IsWindowVisible(dialog.hwnd())) ::Sleep(5);
            ::SendMessageA(button, BM_CLICK, 0, 0);
            // Nothing else arrives: without the show ending by itself, wake it so the test can fail.
            if (::WaitForSingleObject(returned, 10000) != WAIT_OBJECT_0) {
                rescued = true;
                ::PostThreadMessageA(self, WM_NULL, 0, 0);
            }
        });
        dialog.ShowModal(owner.hwnd());
        ::SetEvent(returned);
        clicker.join();
        ::CloseHandle(returned);
        EXPECT_FALSE(rescued) << "the show waited for input that never came";
        EXPECT_TRUE(ownerEnabledAsItWent);
        EXPECT_TRUE(::IsWindowEnabled(owner.hwnd()));
        Drain();
    }
}
