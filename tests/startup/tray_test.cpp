// The tray icon control, "Hide" and the ways back, and the tray menu with its actions, in process.
// The notification area, the shell, the Windows exit, the end of the process and the message
// boxes are recording seams (recorded_seams.cpp): nothing here logs off or shuts down.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.h"
#include "shell/frmInfo.h"
#include "shell/frmMain.h"
#include "shell/seams.h"
#include "shell/systray.h"
#include "shell/tray_menu.h"
#include "shell/window_helpers.h"
#include "tests/startup/recorded_seams.h"
#include "tests/support/test_program.h"
#include "ui/resources.h"

namespace {

using recorded::NotifyCall;

// strnlen stops at the end of the array, so a tip that fills all of szTip without a terminating
// NUL is still read only within the record.
std::string Tip(const shell::NotifyIconRecord& r) { return std::string(r.szTip, strnlen(r.szTip, sizeof r.szTip)); }

// Used after the double-click: the test first clears the topmost style, so finding it set again
// shows that the activation put it back.
bool TopMost(HWND w) { return (::GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// A plain window to own a control of the test's own.
HWND MakeOwner() {
    // Never shown. The control under test is created on it, and TearDown destroys it, which takes
    // the control and its icon with it, as TheIconGoesWithItsOwner checks.
    return ::CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, ::GetModuleHandleA(nullptr),
                             nullptr);
}

// EnumWindows callback that keeps the first visible "#32768" window (the system class of popup
// menus) of this process in the HWND that `found` points to. Returning FALSE stops the enumeration
// early.
BOOL CALLBACK FindVisibleMenu(HWND w, LPARAM found) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    // Sixteen characters hold "#32768"; a longer class name is cut short by GetClassNameA and then
    // fails the comparison, which is the wanted result.
    char name[16] = "";
    ::GetClassNameA(w, name, sizeof name);
    // Windows of other processes, of other classes, or still hidden are skipped; TRUE carries on
    // with the next top-level window.
    if (pid != ::GetCurrentProcessId() || std::strcmp(name, "#32768") != 0 || !::IsWindowVisible(w)) return TRUE;
    *reinterpret_cast<HWND*>(found) = w;
    return FALSE;
}

// Waits (on another thread) for a popup menu of this process to be on view.
HWND WaitForMenu() {
    // Unsigned subtraction keeps the elapsed time right even if the tick count wraps around during
    // the wait.
    const DWORD start = ::GetTickCount();
    // Gives up after ten seconds and returns nullptr; the callers then post no keys and let their
    // menuSeen check fail.
    while (::GetTickCount() - start < 10000) {
        HWND menu = nullptr;
        ::EnumWindows(&FindVisibleMenu, reinterpret_cast<LPARAM>(&menu));
        if (menu) return menu;
        ::Sleep(20);
    }
    return nullptr;
}

// Sent rather than posted, so the control's handler, and whatever it starts, has finished when
// this returns. The mouse message goes in the low word of lParam, where the shell puts it for
// callback message 512.
void Notify(const shell::OnSystray& control, UINT mouseMessage) {
    ::SendMessageA(control.hwnd(), 512, 0, MAKELPARAM(mouseMessage, 0));
}

// Each test gets a new control on a new owner, so no icon state is carried from one test to the
// next.
class TrayControl : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before Create, so anything recorded afterwards belongs to this test;
        // ShowingAddsTheRecordHidingDeletesIt expects nothing from creation alone.
        recorded::Clear();
        owner = MakeOwner();
        ASSERT_TRUE(control.Create(owner));
    }
    void TearDown() override {
        if (::IsWindow(owner)) ::DestroyWindow(owner);
    }
    HWND owner = nullptr;
    shell::OnSystray control;
};

// Unlike TrayControl, these tests share one main window from the test program, so SetUp has to
// return it to a known state: window shown and no tray icon.
class Tray : public ::testing::Test {
protected:
    void SetUp() override {
        recorded::Clear();
        // A test that ended hidden, such as the menu tests, leaves the window hidden; Show brings
        // it back.
        if (!main.Visible()) main.Show();
        main.SetTrayIconVisible(false);
        // Lets the messages posted by showing and hiding run before the test starts.
        Pump(50);
        // Cleared a second time to drop the delete that hiding a leftover icon may have recorded.
        recorded::Clear();
    }
    // "Hide", as its button does it.
    void HideToTray() {
        ::SendMessageA(main.cmdHide.hwnd(), BM_CLICK, 0, 0);
        // ASSERT inside a void helper only leaves the helper; the calling test goes on unless it
        // checks for a fatal failure itself.
        ASSERT_FALSE(main.Visible());
        ASSERT_TRUE(main.systray.Visible());
    }
    // The Information window receives the tray menu's items, so a WM_COMMAND with an item's id
    // there acts as if that item had been picked.
    void Command(int id) { ::SendMessageA(TestProgram().info.hwnd(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    // A reference: any change a test makes to the window lasts into the next test, and SetUp
    // undoes only visibility and the icon.
    frmMain& main = TestMainWindow();
};

}  // namespace

// Only spaces are trimmed: the tab case comes back unchanged, and a string of nothing but spaces
// becomes empty.
TEST(TrayHelpers, TrimSpacesAndIconIds) {
    const struct {
        const char* text;
        const char* trimmed;
    } trims[] = {{"Halvex", "Halvex"}, {"  Halvex  ", "Halvex"}, {" a b ", "a b"}, {"   ", ""}, {"", ""},
                 {"\tTab\t", "\tTab\t"}};
    for (const auto& t : trims) EXPECT_EQ(shell::TrimSpaces(t.text), t.trimmed) << "[" << t.text << "]";
    // The expected ids fit 1 + floor(r × 65535): 0.5 gives 1 + 32767 = 32768, and 0.9999999999
    // gives 1 + 65534 = 65535, so zero is never produced.
    EXPECT_EQ(shell::IconIdFor(0.0), 1u);
    EXPECT_EQ(shell::IconIdFor(0.5), 32768u);
    EXPECT_EQ(shell::IconIdFor(0.9999999999), 65535u);
}

// Visibility controls the shell record: showing adds it, hiding deletes it, and setting the same
// value twice is ignored.
TEST_F(TrayControl, ShowingAddsTheRecordHidingDeletesIt) {
    EXPECT_FALSE(control.Visible());
    EXPECT_EQ(control.Icon(), nullptr);
    EXPECT_EQ(control.ToolTipText(), "Halvex");
    EXPECT_TRUE(recorded::notifications.empty()) << "nothing reaches the shell before the icon is shown";

    control.SetVisible(true);
    ASSERT_EQ(recorded::notifications.size(), 1u);
    const NotifyCall add = recorded::notifications[0];
    EXPECT_EQ(add.message, DWORD(NIM_ADD));
    // The record goes out in the first, shortest NOTIFYICONDATA layout, whose tip holds at most 64
    // characters.
    EXPECT_EQ(add.record.cbSize, DWORD(NOTIFYICONDATAA_V1_SIZE));
    EXPECT_EQ(add.record.hWnd, control.hwnd());
    EXPECT_GE(add.record.uID, 1u);
    EXPECT_LE(add.record.uID, 65535u);
    // With no icon set, only the callback message and the tip are flagged as valid.
    EXPECT_EQ(add.record.uFlags, UINT(NIF_MESSAGE | NIF_TIP)) << "no picture: no NIF_ICON";
    EXPECT_EQ(add.record.uCallbackMessage, 512u);
    EXPECT_EQ(Tip(add.record), "Halvex");
    // "Halvex" is six characters long, so index 6 has to be its terminator.
    EXPECT_EQ(add.record.szTip[6], '\0');

    control.SetVisible(true);
    EXPECT_EQ(recorded::notifications.size(), 1u) << "the same value again does nothing";

    control.SetVisible(false);
    ASSERT_EQ(recorded::notifications.size(), 2u);
    EXPECT_EQ(recorded::notifications[1].message, DWORD(NIM_DELETE));
    // The delete must carry the same bytes as the add, including its uID, or the shell would not
    // find the icon.
    EXPECT_EQ(std::memcmp(&recorded::notifications[1].record, &add.record, sizeof add.record), 0)
        << "deleted with the record as last filled";
    control.SetVisible(false);
    EXPECT_EQ(recorded::notifications.size(), 2u);
}

// Twelve adds draw twelve ids; more than six distinct values after sorting shows the id is drawn
// again each time and not fixed. With 65535 possible ids, the margin allows the odd collision.
TEST_F(TrayControl, EveryAddDrawsANewId) {
    std::vector<UINT> ids;
    for (int i = 0; i < 12; ++i) {
        control.SetVisible(true);
        ids.push_back(control.Record().uID);
        control.SetVisible(false);
    }
    for (UINT id : ids) {
        EXPECT_GE(id, 1u);
        EXPECT_LE(id, 65535u);
    }
    std::sort(ids.begin(), ids.end());
    // After the sort, unique moves each run of equal ids to one element and returns the end of
    // those, so the difference is the count of distinct ids.
    EXPECT_GT(std::unique(ids.begin(), ids.end()) - ids.begin(), 6) << "drawn at random each time";
}

TEST_F(TrayControl, PictureAndTip) {
    HICON icon = ui::ProgramIconSmall();
    ASSERT_TRUE(icon);
    control.SetIcon(icon);
    // While hidden, the icon is only stored; it reaches the shell with the next add, which then
    // carries NIF_ICON.
    EXPECT_TRUE(recorded::notifications.empty()) << "not shown: nothing to change";
    control.SetVisible(true);
    ASSERT_EQ(recorded::notifications.size(), 1u);
    EXPECT_EQ(recorded::notifications[0].record.uFlags, UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_EQ(recorded::notifications[0].record.hIcon, icon);

    HICON other = ::LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    control.SetIcon(other);
    ASSERT_EQ(recorded::notifications.size(), 2u);
    EXPECT_EQ(recorded::notifications[1].message, DWORD(NIM_MODIFY));
    // A modify carries only the flag for the part that changed, here the icon.
    EXPECT_EQ(recorded::notifications[1].record.uFlags, UINT(NIF_ICON));
    EXPECT_EQ(recorded::notifications[1].record.hIcon, other);

    // The tip: stored trimmed, at most 63 characters and a NUL; changed even while hidden.
    const struct {
        // given is what is passed in, stored is what ToolTipText returns, and shown is what the
        // record carries to the shell.
        std::string given, stored, shown;
    } tips[] = {{"  Ovan  ", "Ovan", "Ovan"},
                {std::string(70, 'x'), std::string(70, 'x'), std::string(63, 'x')},
                {"   ", "", ""}};
    // Each tip change sends one NIM_MODIFY while the icon is shown, including the one whose
    // trimmed text is empty.
    for (const auto& t : tips) {
        recorded::Clear();
        control.SetToolTipText(t.given);
        EXPECT_EQ(control.ToolTipText(), t.stored);
        ASSERT_EQ(recorded::notifications.size(), 1u);
        EXPECT_EQ(recorded::notifications[0].message, DWORD(NIM_MODIFY));
        EXPECT_EQ(recorded::notifications[0].record.uFlags, UINT(NIF_TIP));
        EXPECT_EQ(Tip(recorded::notifications[0].record), t.shown);
    }
    // An empty tip: the next add carries none.
    control.SetVisible(false);
    recorded::Clear();
    control.SetVisible(true);
    EXPECT_EQ(recorded::notifications.at(0).record.uFlags, UINT(NIF_MESSAGE | NIF_ICON));

    // No picture: the icon goes.
    recorded::Clear();
    // Setting no icon while shown takes the icon away altogether, with a delete, rather than
    // sending a modify.
    control.SetIcon(nullptr);
    EXPECT_FALSE(control.Visible());
    ASSERT_EQ(recorded::notifications.size(), 1u);
    EXPECT_EQ(recorded::notifications[0].message, DWORD(NIM_DELETE));
}

TEST_F(TrayControl, NotificationsRaiseTheirEvents) {
    std::vector<std::string> raised;
    control.DoubleClick = [&] { raised.push_back("DoubleClick"); };
    // A right-button release is raised with 2; the remaining mouse messages in the table raise
    // nothing.
    control.ButtonUp = [&](std::int16_t button) { raised.push_back("ButtonUp " + std::to_string(button)); };
    control.PointerMove = [&] { raised.push_back("PointerMove"); };
    const struct {
        UINT mouse;
        const char* event;  // nullptr: none
    } cases[] = {{WM_LBUTTONDBLCLK, "DoubleClick"}, {WM_RBUTTONUP, "ButtonUp 2"}, {WM_MOUSEMOVE, "PointerMove"},
                 {WM_LBUTTONUP, nullptr},           {WM_LBUTTONDOWN, nullptr},  {WM_RBUTTONDOWN, nullptr},
                 {WM_RBUTTONDBLCLK, nullptr},       {WM_MBUTTONUP, nullptr}};
    // The same three handlers stay in place for every case, so a notification that raised the
    // wrong event would show up in `raised`.
    for (const auto& c : cases) {
        raised.clear();
        Notify(control, c.mouse);
        if (c.event) {
            EXPECT_EQ(raised, std::vector<std::string>{c.event}) << c.mouse;
        } else {
            EXPECT_TRUE(raised.empty()) << c.mouse;
        }
    }
}

TEST_F(TrayControl, ARefusedIconIsNotThereAndANewTaskbarGetsTheShownOne) {
    // Refused: nothing to delete later, and a new taskbar doesn't bring it.
    recorded::refuseAdds = true;
    control.SetVisible(true);
    EXPECT_FALSE(control.Visible());
    // AddAgain reports true when no icon was on view, since there was nothing to restore.
    EXPECT_TRUE(control.AddAgain()) << "no icon was shown: nothing to add again";
    recorded::refuseAdds = false;
    control.SetVisible(false);
    // Only the failed add is recorded: an icon that was never added is not deleted on hiding.
    EXPECT_EQ(recorded::order, std::vector<std::string>{"notify " + std::to_string(NIM_ADD)});

    control.SetVisible(true);
    ASSERT_TRUE(control.Visible());
    const NotifyCall add = recorded::notifications.back();
    control.SetToolTipText("Ovan");  // leaves NIF_TIP alone in the record's flags
    recorded::Clear();
    // AddAgain sends the stored record again, so the id stays the same and the tip is the one set
    // since the first add.
    EXPECT_TRUE(control.AddAgain());
    EXPECT_TRUE(control.Visible());
    ASSERT_EQ(recorded::notifications.size(), 1u);
    const NotifyCall again = recorded::notifications[0];
    EXPECT_EQ(again.message, DWORD(NIM_ADD));
    EXPECT_EQ(again.record.uID, add.record.uID) << "the same icon, not a new one";
    EXPECT_EQ(again.record.uFlags, add.record.uFlags);
    EXPECT_EQ(again.record.hWnd, control.hwnd());
    EXPECT_EQ(again.record.uCallbackMessage, 512u);
    EXPECT_EQ(Tip(again.record), "Ovan");

    recorded::Clear();
    recorded::refuseAdds = true;
    // A second refusal makes AddAgain return false and marks the icon as not shown.
    EXPECT_FALSE(control.AddAgain()) << "the new taskbar refuses it";
    EXPECT_FALSE(control.Visible());
    EXPECT_NE(shell::TaskbarCreatedMessage(), 0u);
}

TEST_F(TrayControl, TheIconGoesWithItsOwner) {
    control.SetVisible(true);
    recorded::Clear();
    ::DestroyWindow(owner);
    ASSERT_EQ(recorded::notifications.size(), 1u);
    EXPECT_EQ(recorded::notifications[0].message, DWORD(NIM_DELETE));
    EXPECT_FALSE(control.Visible());
}

TEST_F(Tray, HideShowsTheProgramsIconAndADoubleClickBringsTheWindowBack) {
    EXPECT_EQ(main.systray.Icon(), ui::ProgramIconSmall()) << "never an empty gap in the notification area";
    EXPECT_EQ(main.systray.ToolTipText(), "Halvex");
    // Cleared while the window is shown, so that the later topmost check shows something the
    // activation did.
    shell::SetTopMost(main.hwnd(), false);  // while shown: on a hidden window it would activate it
    // Label 33 holds the signature count; emptying it first lets the check at the end show that
    // the activation wrote it again.
    main.lblEmpty[33].SetText("");
    HideToTray();
    ASSERT_EQ(recorded::notifications.size(), 1u);
    const NotifyCall add = recorded::notifications[0];
    EXPECT_EQ(add.message, DWORD(NIM_ADD));
    EXPECT_EQ(add.record.uFlags, UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_EQ(add.record.hIcon, ui::ProgramIconSmall());
    EXPECT_EQ(Tip(add.record), "Halvex");
    EXPECT_EQ(add.record.hWnd, main.systray.hwnd());

    // A single left click does nothing.
    Notify(main.systray, WM_LBUTTONUP);
    Pump(50);
    EXPECT_FALSE(main.Visible());

    // Because Notify uses SendMessage, the window is already visible again when it returns.
    Notify(main.systray, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(main.Visible());
    EXPECT_FALSE(main.systray.Visible());
    ASSERT_EQ(recorded::notifications.size(), 2u);
    EXPECT_EQ(recorded::notifications[1].message, DWORD(NIM_DELETE));
    EXPECT_EQ(recorded::notifications[1].record.uID, add.record.uID);
    // Polled with the message pump, since the topmost style may be set by messages that are posted
    // on the way.
    EXPECT_TRUE(PumpUntil([&] { return TopMost(main.hwnd()); }, 2000)) << "shown: activated, topmost again";
    // rfind from position 0 only matches at the start, so this is a prefix test that ignores the
    // count itself.
    EXPECT_EQ(main.lblEmpty[33].Text().rfind("Signature: ", 0), 0u) << "the activation counted the list";
}

// The program is never left without a window or an icon to bring it back.
TEST_F(Tray, HideKeepsTheWindowWhenTheIconIsRefused) {
    recorded::refuseAdds = true;
    ::SendMessageA(main.cmdHide.hwnd(), BM_CLICK, 0, 0);
    // With the add refused, Hide keeps the window on view instead of leaving the program with
    // neither a window nor an icon.
    EXPECT_TRUE(main.Visible()) << "no icon to click: the window stays";
    EXPECT_FALSE(main.systray.Visible());
    EXPECT_EQ(recorded::order, std::vector<std::string>{"notify " + std::to_string(NIM_ADD)});
    recorded::Clear();
    // With adds allowed again, the same Hide goes through as usual.
    HideToTray();
}

TEST_F(Tray, ANewTaskbarGetsTheIconBack) {
    const UINT taskbarCreated = shell::TaskbarCreatedMessage();
    ASSERT_NE(taskbarCreated, 0u);
    // Shown, without an icon: nothing to add.
    ::SendMessageA(main.hwnd(), taskbarCreated, 0, 0);
    EXPECT_TRUE(recorded::notifications.empty());
    EXPECT_TRUE(main.Visible());

    HideToTray();
    const NotifyCall add = recorded::notifications.at(0);
    recorded::Clear();
    // As Explorer announces itself to every top-level window after a restart.
    ::SendMessageA(main.hwnd(), taskbarCreated, 0, 0);
    ASSERT_EQ(recorded::notifications.size(), 1u);
    EXPECT_EQ(recorded::notifications[0].message, DWORD(NIM_ADD));
    // The re-add is the same record, byte for byte, as the first add.
    EXPECT_EQ(std::memcmp(&recorded::notifications[0].record, &add.record, sizeof add.record), 0);
    EXPECT_FALSE(main.Visible());
    EXPECT_TRUE(main.systray.Visible());

    // The new taskbar refuses the icon: the window comes back instead.
    recorded::Clear();
    recorded::refuseAdds = true;
    ::SendMessageA(main.hwnd(), taskbarCreated, 0, 0);
    // When the new taskbar refuses the icon, the window is shown again, so the program stays
    // reachable.
    EXPECT_TRUE(main.Visible());
    EXPECT_FALSE(main.systray.Visible());
    EXPECT_EQ(recorded::order, std::vector<std::string>{"notify " + std::to_string(NIM_ADD)});
}

TEST_F(Tray, TheMenuAsBuilt) {
    HMENU menu = TestProgram().info.mnuSystray.get();
    ASSERT_TRUE(menu);
    const struct {
        // An id of -1 marks the item that opens a submenu, whose own id is not checked.
        const char* caption;  // nullptr: separator
        int id;
    } items[] = {{"Restore", 600},      {"Quarantine", 630},   {"Update Database", 631}, {nullptr, 601},
                 {"Check For Updates", 602}, {"Online Help", 603}, {"Submit Virus", 604}, {nullptr, 605},
                 {"Exit Windows", -1},  {nullptr, 607},        {"Exit", 608}};
    ASSERT_EQ(::GetMenuItemCount(menu), 11);
    for (int i = 0; i < 11; ++i) {
        char text[64] = "";
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        // MIIM_FTYPE is needed for the separator test, and MIIM_SUBMENU for hSubMenu; without them
        // those fields are not filled.
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = text;
        // cch counts characters, including the terminator, that dwTypeData can take.
        info.cch = sizeof text;
        ASSERT_TRUE(::GetMenuItemInfoA(menu, UINT(i), TRUE, &info));
        if (!items[i].caption) {
            EXPECT_TRUE(info.fType & MFT_SEPARATOR) << i;
            continue;
        }
        EXPECT_STREQ(text, items[i].caption);
        if (items[i].id >= 0) {
            EXPECT_EQ(int(info.wID), items[i].id) << items[i].caption;
        }
        // Only the item marked -1 may have a submenu, and it has to have one.
        EXPECT_EQ(info.hSubMenu != nullptr, items[i].id < 0) << items[i].caption;
    }
    // Position 8 is "Exit Windows", the only entry in the table with a submenu.
    HMENU exitWindows = ::GetSubMenu(menu, 8);
    ASSERT_TRUE(exitWindows);
    const char* exits[] = {"Log Off", "Restart", "Shutdown"};
    ASSERT_EQ(::GetMenuItemCount(exitWindows), 3);
    for (int i = 0; i < 3; ++i) {
        char text[64] = "";
        ::GetMenuStringA(exitWindows, UINT(i), text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, exits[i]);
        // The three exit items use consecutive ids that start at IdPopExit0, in the order of their
        // captions.
        EXPECT_EQ(int(::GetMenuItemID(exitWindows, i)), shell::IdPopExit0 + i);
    }
}

// A right click opens the menu at the pointer; the keyboard picks "Restore" as a user would.
TEST_F(Tray, RightClickOpensTheMenuAndRestoreBringsTheWindowBack) {
    HideToTray();
    recorded::Clear();
    // Atomics, because the user thread writes these while the test thread reads them after the
    // join.
    std::atomic<bool> menuSeen{false};
    std::atomic<HWND> foreground{nullptr};
    // Lets the hide finish before the menu is opened, so the foreground check below is not
    // disturbed by it.
    Pump(200);
    // The menu runs a modal loop on the test thread inside Notify, so the keys have to come from
    // another thread. Down moves onto the first item, "Restore", and Return picks it.
    std::thread user([&] {
        HWND menu = WaitForMenu();
        if (!menu) return;
        menuSeen = true;
        // Read while the menu is open, to show which window the program brought to the front
        // before opening it.
        foreground = ::GetForegroundWindow();
        ::PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
    });
    Notify(main.systray, WM_RBUTTONUP);  // returns when the menu has closed and its item has run
    user.join();
    EXPECT_TRUE(menuSeen);
    EXPECT_EQ(foreground.load(), main.hwnd()) << "the owner is brought to the front before the menu opens";
    MSG posted;
    EXPECT_TRUE(::PeekMessageA(&posted, main.hwnd(), WM_NULL, WM_NULL, PM_REMOVE)) << "WM_NULL after the menu";
    EXPECT_TRUE(main.Visible()) << "Restore";
    EXPECT_FALSE(main.systray.Visible());
    ASSERT_EQ(recorded::notifications.size(), 1u);
    EXPECT_EQ(recorded::notifications[0].message, DWORD(NIM_DELETE));
}

TEST_F(Tray, MenuClosedWithoutAChoiceChangesNothing) {
    HideToTray();
    Pump(200);
    std::atomic<bool> menuSeen{false};
    std::thread user([&] {
        if (HWND menu = WaitForMenu()) {
            menuSeen = true;
            ::PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        }
    });
    // Escape closes the menu without a choice; Notify returns only then.
    Notify(main.systray, WM_RBUTTONUP);
    user.join();
    EXPECT_TRUE(menuSeen);
    EXPECT_FALSE(main.Visible());
    EXPECT_TRUE(main.systray.Visible());
}

TEST_F(Tray, RestoreFromTheMenu) {
    HideToTray();
    recorded::Clear();
    // Offset 0 is the first menu position, "Restore". Its only seam call is the icon's delete.
    Command(shell::IdPopSystray0 + 0);
    EXPECT_TRUE(main.Visible());
    EXPECT_FALSE(main.systray.Visible());
    EXPECT_EQ(recorded::order, std::vector<std::string>{"notify " + std::to_string(NIM_DELETE)});
}

TEST_F(Tray, WebPagesOfTheProductSite) {
    HideToTray();
    char windows[MAX_PATH] = "";
    // The returned length must be more than two, so that the drive letter and colon are there to
    // copy.
    ASSERT_GT(::GetWindowsDirectoryA(windows, MAX_PATH), 2u);
    // The drive's root: "C:\Windows" gives "C:\".
    const std::string root = std::string(windows, 2) + "\\";
    const std::string site = std::string("https://") + shell::kProductSiteHost;
    const struct {
        int index;
        std::string url;
    } pages[] = {{2, site + "/index.php?page=download"}, {3, site}, {4, site + "/index.php?page=upload"}};
    for (const auto& page : pages) {
        recorded::Clear();
        Command(shell::IdPopSystray0 + page.index);
        ASSERT_EQ(recorded::shellCalls.size(), 1u) << page.url;
        const recorded::ShellCall& call = recorded::shellCalls[0];
        EXPECT_EQ(call.owner, TestProgram().info.hwnd());
        // No verb is given, so the shell runs the default action for the address.
        EXPECT_TRUE(call.noOperation);
        EXPECT_EQ(call.file, page.url);
        EXPECT_TRUE(call.noParameters);
        EXPECT_FALSE(call.noFolder);
        EXPECT_EQ(call.folder, root) << "the Windows drive's root";
        EXPECT_EQ(call.show, SW_SHOWNORMAL);
        EXPECT_TRUE(recorded::questions.empty());
    }
    EXPECT_FALSE(main.Visible()) << "the window stays in the tray";
    EXPECT_TRUE(main.systray.Visible());
    // OpenWebAddress hands back whatever the shell seam returns, unchanged.
    EXPECT_EQ(shell::OpenWebAddress(nullptr, "example.com"), INT_PTR(42)) << "ShellExecuteA's result";
}

TEST_F(Tray, LeavingWindowsAsksNothingAndEndsTheProgram) {
    const struct {
        int index;
        UINT flags;  // EWX_FORCEIFHUNG: only hung applications are forced
    } items[] = {{0, 0x10}, {1, 0x12}, {2, 0x11}};
    for (const auto& item : items) {
        HideToTray();
        recorded::Clear();
        Command(shell::IdPopExit0 + item.index);
        ASSERT_EQ(recorded::windowsExits.size(), 1u) << item.index;
        EXPECT_EQ(recorded::windowsExits[0].flags, item.flags);
        EXPECT_EQ(recorded::windowsExits[0].reason, 0xFFFFFFFFu);
        EXPECT_TRUE(recorded::questions.empty()) << "no question";
        // The exit is requested first; only after it is the icon removed and the process ended
        // with code 0, and nothing is asked.
        const std::vector<std::string> order = {"windows exit", "notify " + std::to_string(NIM_DELETE), "end 0"};
        EXPECT_EQ(recorded::order, order) << "then the program ends, its icon taken away";
        // Leaving Windows skips the "Closing Application" window that the plain Exit shows.
        EXPECT_FALSE(TestProgram().info.Visible()) << "no closing window";
        EXPECT_NE(TestProgram().info.Caption(), "Closing Application");
    }

    // The privilege that a log-off or shutdown needs is now enabled in the process's token.
    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    LUID shutdown{};
    ASSERT_TRUE(::LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &shutdown));
    // 4096 bytes is room for the token's privilege list; GetTokenInformation fails if the list
    // does not fit.
    std::vector<char> buffer(4096);
    DWORD length = 0;
    ASSERT_TRUE(::GetTokenInformation(token, TokenPrivileges, buffer.data(), DWORD(buffer.size()), &length));
    ::CloseHandle(token);
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    bool enabled = false;
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        const LUID_AND_ATTRIBUTES& p = privileges->Privileges[i];
        // LUID has no equality operator, so both halves are compared.
        if (p.Luid.LowPart == shutdown.LowPart && p.Luid.HighPart == shutdown.HighPart)
            enabled = (p.Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
    EXPECT_TRUE(enabled);
}

TEST(WindowsExit, KeywordsInAnyCase) {
    const struct {
        const char* keyword;
        bool known;
        UINT flags;
    } cases[] = {{"logoff", true, EWX_LOGOFF | EWX_FORCEIFHUNG},   {"LogOff", true, EWX_LOGOFF | EWX_FORCEIFHUNG},
                 {"REBOOT", true, EWX_REBOOT | EWX_FORCEIFHUNG},   {"Shutdown", true, EWX_SHUTDOWN | EWX_FORCEIFHUNG},
                 {"poweroff", false, 0},                          {"", false, 0},
                 {" logoff", false, 0}};
    for (const auto& c : cases) {
        UINT flags = 0;
        EXPECT_EQ(shell::WindowsExitFlags(c.keyword, flags), c.known) << c.keyword;
        if (c.known) {
            EXPECT_EQ(flags, c.flags) << c.keyword;
        }
        recorded::Clear();
        // The process end is recorded for every keyword, while only known keywords reach the
        // Windows exit seam.
        shell::RequestWindowsExit(c.keyword);
        EXPECT_EQ(recorded::windowsExits.size(), c.known ? 1u : 0u) << c.keyword;
        EXPECT_EQ(recorded::ends, std::vector<UINT>{0}) << "ends whatever the keyword: " << c.keyword;
    }
    EXPECT_NE(EWX_FORCEIFHUNG & 0x10, 0);
    EXPECT_EQ(EWX_FORCE & (EWX_LOGOFF | EWX_FORCEIFHUNG), 0) << "never the forced close of every application";
}

TEST_F(Tray, ExitAnsweredNoThenYes) {
    HideToTray();
    recorded::Clear();
    // The question seam answers from this queue, so the confirmation returns No without a real
    // box.
    recorded::answers = {IDNO};
    Command(shell::IdPopSystray0 + 8);
    ASSERT_EQ(recorded::questions.size(), 1u);
    EXPECT_EQ(recorded::questions[0].text, "Are you sure you want to exit?");
    EXPECT_EQ(recorded::questions[0].title, "Confirmation");
    // The exact style flags of the confirmation box, compared as a single number.
    EXPECT_EQ(recorded::questions[0].flags, 292u);
    EXPECT_TRUE(recorded::ends.empty());
    EXPECT_FALSE(main.Visible()) << "No: still hidden";
    EXPECT_TRUE(main.systray.Visible()) << "No: the icon stays";

    recorded::Clear();
    recorded::answers = {IDYES};
    Command(shell::IdPopSystray0 + 8);
    // Yes runs the closing sequence: the question, then the icon's delete, then the end with code
    // 0.
    const std::vector<std::string> order = {"question", "notify " + std::to_string(NIM_DELETE), "end 0"};
    EXPECT_EQ(recorded::order, order) << "the closing sequence takes the icon away before the end";
    EXPECT_FALSE(main.systray.Visible());
    EXPECT_EQ(TestProgram().info.Caption(), "Closing Application");
    // The Information window acts as the closing window, with its progress bar at 100 when the end
    // is requested.
    EXPECT_EQ(TestProgram().info.prgInfo.Value(), 100);
}

TEST_F(Tray, OtherCommandsOfTheInformationWindowDoNothing) {
    HideToTray();
    recorded::Clear();
    // Offsets that the handler leaves alone, one id past the three exit items, and the ids 0 and
    // 1.
    for (int id : {shell::IdPopSystray0 + 1, shell::IdPopSystray0 + 5, shell::IdPopSystray0 + 6,
                   shell::IdPopSystray0 + 7, shell::IdPopSystray0 + 9, shell::IdPopExit0 + 3, 0, 1})
        Command(id);
    // No seam call of any kind was recorded, so none of these ids reached the shell, Windows or
    // the end of the process.
    EXPECT_TRUE(recorded::order.empty());
    EXPECT_FALSE(main.Visible());
}
