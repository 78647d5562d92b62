// ovanantimal.exe driven from outside, as a user would: the folder chooser, the panel switch, the
// window settings, "Exit" answered No and Yes, and the close box.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "shell/frmMain.h"  // control ids only: nothing of the program is linked in
#include "shell/title.h"

namespace {

constexpr DWORD kWait = 15000;

bool WaitFor(const std::function<bool()>& done, DWORD ms = kWait) {
    const DWORD start = ::GetTickCount();
    while (!done()) {
        if (::GetTickCount() - start > ms) return false;
        ::Sleep(20);
    }
    return true;
}

// A caption of a top-level window is read without a message (so even while the program is busy);
// a control's text needs WM_GETTEXT.
std::string TextOf(HWND w) {
    char text[512] = "";
    if (!(::GetWindowLongA(w, GWL_STYLE) & WS_CHILD)) {
        ::GetWindowTextA(w, text, sizeof text);
        return text;
    }
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 10000, &ignored);
    return text;
}

std::string ClassOf(HWND w) {
    char name[128] = "";
    ::GetClassNameA(w, name, sizeof name);
    return name;
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One run of the program.
class Program {
public:
    Program() {
        char self[MAX_PATH] = "";
        ::GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string exe = self;
        exe = exe.substr(0, exe.find_last_of('\\') + 1) + "ovanantimal.exe";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        std::string command = "\"" + exe + "\"";
        if (!::CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_)) return;
        ::CloseHandle(pi_.hThread);
        WaitFor([&] { return (main_ = TopLevel("OvaMainWindow", true)) != nullptr; });
    }
    ~Program() {
        if (!pi_.hProcess) return;
        if (::WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(pi_.hProcess, 99);
            ::WaitForSingleObject(pi_.hProcess, 5000);
        }
        ::CloseHandle(pi_.hProcess);
    }

    HWND main() const { return main_; }
    bool Running() const { return pi_.hProcess && ::WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }
    bool Ended(DWORD ms, DWORD* code) const {
        if (::WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return false;
        ::GetExitCodeProcess(pi_.hProcess, code);
        return true;
    }

    // The first top-level window of the program with this class (and, if asked, visible).
    HWND TopLevel(const std::string& className, bool visible = false, const std::string& caption = "") const {
        Search s{this, className, visible, caption, nullptr};
        ::EnumWindows(&Program::Visit, reinterpret_cast<LPARAM>(&s));
        return s.found;
    }
    std::vector<HWND> Listed() const {
        std::vector<HWND> all;
        ListSearch s{this, &all};
        ::EnumWindows(&Program::VisitListed, reinterpret_cast<LPARAM>(&s));
        return all;
    }

    // A control of the main window by its id, however deep in the panels it lies.
    HWND Control(int id) const {
        IdSearch s{id, nullptr};
        ::EnumChildWindows(main_, &Program::VisitChild, reinterpret_cast<LPARAM>(&s));
        return s.found;
    }
    bool Enabled(int id) const { return ::IsWindowEnabled(Control(id)) != FALSE; }
    bool Visible(int id) const { return ::IsWindowVisible(Control(id)) != FALSE; }
    bool Checked(int id) const { return Send(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    // A click that returns at once (the handler may open a modal window).
    void PostClick(int id) const { ::PostMessageA(Control(id), BM_CLICK, 0, 0); }
    // A click that returns when its handler has run.
    void Click(int id) const { Send(Control(id), BM_CLICK, 0, 0); }
    static LRESULT Send(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
        DWORD_PTR result = 0;
        ::SendMessageTimeoutA(w, msg, wParam, lParam, SMTO_NORMAL, 10000, &result);
        return LRESULT(result);
    }

    LONG ExStyle() const { return ::GetWindowLongA(main_, GWL_EXSTYLE); }
    bool TopMost() const { return (ExStyle() & WS_EX_TOPMOST) != 0; }
    int Alpha() const {
        BYTE alpha = 0;
        DWORD flags = 0;
        if (!(ExStyle() & WS_EX_LAYERED) || !::GetLayeredWindowAttributes(main_, nullptr, &alpha, &flags)) return -1;
        return alpha;
    }
    HANDLE process() const { return pi_.hProcess; }
    DWORD pid() const { return pi_.dwProcessId; }

private:
    struct Search {
        const Program* self;
        std::string className;
        bool visible;
        std::string caption;
        HWND found;
    };
    struct ListSearch {
        const Program* self;
        std::vector<HWND>* all;
    };
    struct IdSearch {
        int id;
        HWND found;
    };
    bool Mine(HWND w) const {
        DWORD process = 0;
        ::GetWindowThreadProcessId(w, &process);
        return process == pi_.dwProcessId;
    }
    static BOOL CALLBACK Visit(HWND w, LPARAM p) {
        auto* s = reinterpret_cast<Search*>(p);
        if (!s->self->Mine(w) || ClassOf(w) != s->className) return TRUE;
        if (s->visible && !::IsWindowVisible(w)) return TRUE;
        if (!s->caption.empty() && TextOf(w) != s->caption) return TRUE;
        s->found = w;
        return FALSE;
    }
    static BOOL CALLBACK VisitListed(HWND w, LPARAM p) {
        auto* s = reinterpret_cast<ListSearch*>(p);
        if (!s->self->Mine(w) || !::IsWindowVisible(w)) return TRUE;
        const LONG ex = ::GetWindowLongA(w, GWL_EXSTYLE);
        // The shell's rule for an entry among the running applications.
        if ((ex & WS_EX_APPWINDOW) || (::GetWindow(w, GW_OWNER) == nullptr && !(ex & WS_EX_TOOLWINDOW)))
            s->all->push_back(w);
        return TRUE;
    }
    static BOOL CALLBACK VisitChild(HWND w, LPARAM p) {
        auto* s = reinterpret_cast<IdSearch*>(p);
        if (::GetDlgCtrlID(w) != s->id) return TRUE;
        s->found = w;
        return FALSE;
    }

    PROCESS_INFORMATION pi_{};
    HWND main_ = nullptr;
};

// Text written into the program's memory, for messages that carry a pointer.
class RemoteText {
public:
    RemoteText(HANDLE process, const std::string& text) : process_(process) {
        address_ = ::VirtualAllocEx(process, nullptr, text.size() + 1, MEM_COMMIT, PAGE_READWRITE);
        if (address_) ::WriteProcessMemory(process, address_, text.c_str(), text.size() + 1, nullptr);
    }
    ~RemoteText() {
        if (address_) ::VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    }
    LPARAM get() const { return reinterpret_cast<LPARAM>(address_); }

private:
    HANDLE process_;
    void* address_ = nullptr;
};

// Opens the folder chooser with "Browse" and returns it.
HWND OpenChooser(const Program& p) {
    p.PostClick(frmMain::IdBrowse);
    HWND chooser = nullptr;
    WaitFor([&] { return (chooser = p.TopLevel("#32770", true, "Browse for Folder")) != nullptr; });
    return chooser;
}

bool IsTitleOfTheAlphabet(const std::string& title) {
    if (title.size() != 8) return false;
    for (char c : title)
        if (std::string(shell::TitleAlphabet.begin(), shell::TitleAlphabet.end()).find(c) == std::string::npos)
            return false;
    return true;
}

}  // namespace

TEST(MainWindowFromOutside, SettingsBrowseAndExit) {
    Program p;
    ASSERT_TRUE(p.main()) << "the main window comes up";
    EXPECT_EQ(TextOf(p.main()), "Ovan Antimalware");

    // Start: out of the task list under eight random letters; topmost once activated.
    HWND app = p.TopLevel("OvaApplication");
    ASSERT_TRUE(app);
    EXPECT_TRUE(p.Listed().empty());
    EXPECT_TRUE(IsTitleOfTheAlphabet(TextOf(app))) << TextOf(app);
    EXPECT_TRUE(WaitFor([&] { return p.TopMost(); }, 5000));
    EXPECT_TRUE(p.Visible(frmMain::IdPanel0));
    EXPECT_FALSE(p.Visible(frmMain::IdPanel0 + 1));

    // Panel switch by the image button and by the menu.
    p.Click(frmMain::IdGeneral0 + 1);
    EXPECT_FALSE(p.Visible(frmMain::IdPanel0));
    EXPECT_TRUE(p.Visible(frmMain::IdPanel0 + 1));
    ::PostMessageA(p.main(), WM_COMMAND, MAKEWPARAM(frmMain::IdMnuScanner, 0), 0);
    EXPECT_TRUE(WaitFor([&] { return p.Visible(frmMain::IdPanel0); }, 5000));
    EXPECT_FALSE(p.Visible(frmMain::IdPanel0 + 1));
    ::PostMessageA(p.main(), WM_COMMAND, MAKEWPARAM(frmMain::IdMnuSettings, 0), 0);
    EXPECT_TRUE(WaitFor([&] { return p.Visible(frmMain::IdPanel0 + 1); }, 5000));

    // "Always On Top" and "Transparent".
    p.Click(frmMain::IdOnTop);
    EXPECT_FALSE(p.Checked(frmMain::IdOnTop));
    EXPECT_FALSE(p.TopMost());
    p.Click(frmMain::IdOnTop);
    EXPECT_TRUE(p.TopMost());
    EXPECT_EQ(p.Alpha(), -1) << "opaque and not layered before the first fade";
    p.Click(frmMain::IdTrans);
    EXPECT_TRUE(p.ExStyle() & WS_EX_LAYERED);
    EXPECT_EQ(p.Alpha(), 190);
    p.Click(frmMain::IdTrans);
    EXPECT_TRUE(p.ExStyle() & WS_EX_LAYERED);
    EXPECT_EQ(p.Alpha(), 255);

    // "Hide Window Title": listed under the decorated title, then hidden under a new random one.
    const std::string first = TextOf(app);
    p.Click(frmMain::IdHideTitle);
    EXPECT_EQ(p.Listed(), std::vector<HWND>{app});
    EXPECT_EQ(TextOf(app), shell::DecoratedTitle());
    p.Click(frmMain::IdHideTitle);
    EXPECT_TRUE(p.Listed().empty());
    EXPECT_TRUE(IsTitleOfTheAlphabet(TextOf(app)));
    EXPECT_NE(TextOf(app), first);
    EXPECT_EQ(TextOf(p.main()), "Ovan Antimalware");

    // The location decides "Scan", however it changes.
    p.Click(frmMain::IdGeneral0);
    HWND location = p.Control(frmMain::IdLocation);
    const struct {
        const char* text;
        bool enabled;
    } cases[] = {{"D:\\Data", true}, {"", false}, {"C:\\", true}, {"\\\\server\\share", false}};
    for (const auto& c : cases) {
        // The system carries WM_SETTEXT's text across to the program.
        Program::Send(location, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.text));
        EXPECT_EQ(p.Enabled(frmMain::IdScan), c.enabled) << c.text;
    }

    // "Browse" cancelled: nothing changes.
    HWND chooser = OpenChooser(p);
    ASSERT_TRUE(chooser) << "the folder chooser opens";
    EXPECT_FALSE(::IsWindowEnabled(p.main())) << "the chooser is modal";
    ::PostMessageA(chooser, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(chooser); }, 5000));
    EXPECT_EQ(TextOf(location), "\\\\server\\share");
    EXPECT_FALSE(p.Enabled(frmMain::IdScan));

    // "Browse" to a drive and to a folder.
    const struct {
        const char* choose;
        const char* shown;
    } picks[] = {{"C:\\", "c:\\"}, {"C:\\windows", "c:\\windows"}};
    for (const auto& pick : picks) {
        chooser = OpenChooser(p);
        ASSERT_TRUE(chooser);
        RemoteText path(p.process(), pick.choose);
        Program::Send(chooser, BFFM_SETSELECTIONA, TRUE, path.get());
        ::PostMessageA(chooser, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(WaitFor([&] { return !::IsWindow(chooser); }, 5000));
        EXPECT_TRUE(WaitFor([&] { return Lower(TextOf(location)) == pick.shown; }, 5000)) << TextOf(location);
        EXPECT_TRUE(p.Enabled(frmMain::IdScan)) << pick.choose;
    }

    // "Exit" answered No: everything stays.
    p.PostClick(frmMain::IdExit);
    HWND question = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (question = p.TopLevel("#32770", true, "Confirmation")) != nullptr; }));
    HWND no = ::GetDlgItem(question, IDNO);
    ASSERT_TRUE(no);
    EXPECT_TRUE(::GetDlgItem(question, IDYES));
    ::PostMessageA(question, WM_COMMAND, IDNO, 0);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(question); }, 5000));
    ::Sleep(200);
    EXPECT_TRUE(p.Running());
    EXPECT_TRUE(::IsWindowVisible(p.main()));

    // Answered Yes: the window goes, the closing window runs, the program ends.
    p.PostClick(frmMain::IdExit);
    ASSERT_TRUE(WaitFor([&] { return (question = p.TopLevel("#32770", true, "Confirmation")) != nullptr; }));
    ::PostMessageA(question, WM_COMMAND, IDYES, 0);
    bool sawClosing = false, mainHiddenMeanwhile = true;
    WaitFor([&] {
        if (!p.Running()) return true;
        if (p.TopLevel("OvaInformation", true, "Closing Application")) {
            sawClosing = true;
            mainHiddenMeanwhile = mainHiddenMeanwhile && !::IsWindowVisible(p.main());
        }
        return false;
    });
    DWORD code = 1;
    ASSERT_TRUE(p.Ended(5000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(sawClosing) << "the closing window was on view";
    EXPECT_TRUE(mainHiddenMeanwhile);
}

TEST(MainWindowFromOutside, CloseBoxEndsWithoutAQuestion) {
    Program p;
    ASSERT_TRUE(p.main());
    ::PostMessageA(p.main(), WM_SYSCOMMAND, SC_CLOSE, 0);
    bool asked = false;
    WaitFor([&] {
        asked = asked || p.TopLevel("#32770", true) != nullptr;
        return !p.Running();
    });
    DWORD code = 1;
    ASSERT_TRUE(p.Ended(5000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(asked);
}
