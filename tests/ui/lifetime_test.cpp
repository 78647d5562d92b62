// Window lifetimes and the guards: a window is destroyed by its most-derived owner while every
// member it uses is still there, the owners of the toolkit release what they hold, an exception in
// a handler stays in the window procedure, and one that leaves a program's entry is shown.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/entry_guard.h"
#include "ui/gdi.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace {

// What a window saw of its own members when it was destroyed.
struct DestroyLog {
    int destroys = 0;
    bool fontAlive = false;    // the font still a font object
    bool labelAlive = false;   // the label still a window, with that font
};

// A window that destroys itself in its destructor, as every window of the programs does.
class OwnedWindow : public ui::Window {
    ui::Font font_;  // before the control that uses it

public:
    explicit OwnedWindow(DestroyLog& log) : log_(log) {}
    ~OwnedWindow() override { Destroy(); }
    bool Make() { return Create(ClassInfo{"LifetimeTestWindow"}, "owned", WS_OVERLAPPEDWINDOW, 0, 200, 100); }
    ui::Label label;

protected:
    void OnCreate() override {
        font_ = ui::MakeFont("Tahoma", 8.25);
        label.Create(hwnd(), 1, "text", ui::Bounds{0, 0, 50, 14}, font_.get());
    }
    void OnDestroy() override {
        ++log_.destroys;
        LOGFONTA lf{};
        log_.fontAlive = ::GetObjectA(font_.get(), sizeof lf, &lf) != 0;
        log_.labelAlive = ::IsWindow(label.hwnd()) &&
                          reinterpret_cast<HFONT>(::SendMessageA(label.hwnd(), WM_GETFONT, 0, 0)) == font_.get();
    }

private:
    DestroyLog& log_;
};

// A window that leaves the destruction to the base: its handlers must not run half-destroyed.
class CarelessWindow : public ui::Window {
public:
    explicit CarelessWindow(DestroyLog& log) : log_(log) {}
    bool Make() { return Create(ClassInfo{"LifetimeTestCareless"}, "careless", WS_OVERLAPPEDWINDOW, 0, 200, 100); }

protected:
    void OnDestroy() override { ++log_.destroys; }

private:
    DestroyLog& log_;
};

class ThrowingWindow : public ui::Window {
public:
    ~ThrowingWindow() override { Destroy(); }
    bool Make() { return Create(ClassInfo{"LifetimeTestThrowing"}, "throwing", WS_OVERLAPPEDWINDOW, 0, 200, 100); }
    int handled = 0;

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_APP + 1) throw std::runtime_error("handler failed");
        if (msg == WM_APP + 2) throw 42;
        if (msg == WM_APP + 3) return ++handled;
        return ui::Window::OnMessage(msg, wParam, lParam);
    }
};

}  // namespace

TEST(WindowLifetime, TheOwnerDestroysItsWindowWhileItsMembersLive) {
    DestroyLog log;
    HWND window = nullptr, label = nullptr;
    {
        OwnedWindow w(log);
        ASSERT_TRUE(w.Make());
        window = w.hwnd();
        label = w.label.hwnd();
    }
    EXPECT_EQ(log.destroys, 1) << "WM_DESTROY reached the window's own handler";
    EXPECT_TRUE(log.fontAlive) << "the font outlived the window";
    EXPECT_TRUE(log.labelAlive) << "the label still had its font";
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_FALSE(::IsWindow(label));
}

TEST(WindowLifetime, DestroyedEarlyTheObjectKnowsItsWindowIsGone) {
    DestroyLog log;
    OwnedWindow w(log);
    ASSERT_TRUE(w.Make());
    ::DestroyWindow(w.hwnd());
    EXPECT_FALSE(w.exists());
    EXPECT_EQ(log.destroys, 1);
}

TEST(WindowLifetime, TheBaseDestroysAForgottenWindowWithoutCallingIntoIt) {
    DestroyLog log;
    HWND window = nullptr;
    {
        CarelessWindow w(log);
        ASSERT_TRUE(w.Make());
        window = w.hwnd();
    }
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(log.destroys, 0) << "no handler of a half-destroyed object runs";
}

TEST(WindowLifetime, AListViewLeavesItsImagesToTheirOwner) {
    DestroyLog log;
    OwnedWindow parent(log);
    ASSERT_TRUE(parent.Make());
    const UniqueImageList images(::ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1));
    ASSERT_TRUE(images);
    {
        ui::ListView list;
        ASSERT_TRUE(list.Create(parent.hwnd(), 2, ui::Bounds{0, 0, 100, 50}, nullptr));
        list.SetSmallImages(images.get());
        ::DestroyWindow(list.hwnd());
    }
    EXPECT_EQ(::ImageList_GetImageCount(images.get()), 0) << "still a usable image list";
    EXPECT_TRUE(::ImageList_SetImageCount(images.get(), 1));
}

TEST(WindowProcedure, AnExceptionOfAHandlerStaysInside) {
    ThrowingWindow w;
    ASSERT_TRUE(w.Make());
    EXPECT_EQ(::SendMessageA(w.hwnd(), WM_APP + 1, 0, 0), 0) << "the default answer";
    EXPECT_EQ(::SendMessageA(w.hwnd(), WM_APP + 2, 0, 0), 0);
    EXPECT_EQ(::SendMessageA(w.hwnd(), WM_APP + 3, 0, 0), 1) << "the window goes on";
    EXPECT_TRUE(::IsWindow(w.hwnd()));
}

TEST(EntryGuard, AnEscapingExceptionIsNamedAndEndsWithOne) {
    struct Box {
        HWND owner;
        std::string text, title;
        UINT flags;
    };
    std::vector<Box> boxes;
    ui::SetMessageBoxHandler([&](HWND owner, const std::string& text, const std::string& title, UINT flags) {
        boxes.push_back({owner, text, title, flags});
        return IDOK;
    });

    EXPECT_EQ(ui::RunGuarded("Tool", [] { return 7; }), 7);
    EXPECT_TRUE(boxes.empty()) << "no box when nothing escapes";

    EXPECT_EQ(ui::RunGuarded("Tool", []() -> int { throw std::runtime_error("disk on fire"); }), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].title, "Tool");
    EXPECT_EQ(boxes[0].text, ui::UnexpectedErrorText("Tool", "disk on fire"));
    EXPECT_NE(boxes[0].text.find("disk on fire"), std::string::npos);
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, UINT(MB_ICONHAND));
    EXPECT_EQ(boxes[0].flags & MB_TYPEMASK, UINT(MB_OK));

    EXPECT_EQ(ui::RunGuarded("Tool", []() -> int { throw 3; }), 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, ui::UnexpectedErrorText("Tool", "an exception of an unknown kind"));
    ui::SetMessageBoxHandler({});
}
