#include "shell/frmLoading.h"

#include <map>
#include <string>
#include <vector>

#include "base/handles.h"
#include "engine/database.h"
#include "engine/signature.h"
#include "shell/seams.h"
#include "shell/window_helpers.h"
#include "ui/dpi.h"
#include "ui/message_pump.h"
#include "ui/msgbox.h"
#include "ui/resources.h"

namespace {

constexpr COLORREF kBackColor = RGB(192, 255, 192);
// No border, no caption bar.
constexpr DWORD kStyle = WS_POPUP | WS_CLIPCHILDREN;

ui::Bounds Px(int left, int top, int width, int height) { return ui::FromPixels96(left, top, width, height); }

}  // namespace

namespace shell {

const char* const kInstanceMutexName = "Local\\HalvexOvanAntimalware.Instance";

bool IsFirstInstance(const std::string& mutexName) {
    // Held until the process ends; a second copy finds the name taken.
    static std::map<std::string, UniqueKernelHandle> held;
    if (held.count(mutexName)) return true;
    UniqueKernelHandle mutex(::CreateMutexA(nullptr, FALSE, mutexName.c_str()));
    if (!mutex) return true;  // no mutex to tell by: better to run than to refuse
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return false;
    held.emplace(mutexName, std::move(mutex));
    return true;
}

void WarnWhenNoSignatures(std::size_t entries, HWND owner) {
    // Every scan would report the machine clean; "Signature: 0" alone is easily missed.
    if (entries == 0) (void)ui::MsgBox(owner, kNoSignaturesText, kNoSignaturesTitle, MB_OK | MB_ICONEXCLAMATION);
}

std::string AnyFileSignaturesText(const VirusDatabase& database) {
    const std::vector<std::size_t> entries = database.EntriesMatchingAnyFile();
    if (entries.empty()) return std::string();
    const VirusDatabase::TextList names = database.VirusNames();
    const VirusDatabase::TextList signatures = database.VirusSignatures();
    std::string text = "The virus database holds entries that match files of every kind:\r\n";
    for (std::size_t i = 0; i < entries.size() && i < kAnyFileNamesShown; ++i) {
        const std::size_t at = entries[i];
        text += "\r\n" + std::string(names[at]);
        text += signatures[at].empty() ? " (no signature): every file that cannot be read"
                                       : " (" + std::string(signatures[at]) + "): every file shorter than 512 bytes";
    }
    if (entries.size() > kAnyFileNamesShown)
        text += "\r\n... and " + std::to_string(entries.size() - kAnyFileNamesShown) + " more";
    text += "\r\n\r\nFiles found only through these entries are listed, but not ticked for Delete.";
    return text;
}

void WarnOfAnyFileSignatures(const VirusDatabase& database, HWND owner) {
    // One such line lists, ticks and would delete thousands of the user's own files.
    const std::string text = AnyFileSignaturesText(database);
    if (!text.empty()) (void)ui::MsgBox(owner, text, kAnyFileTitle, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace shell

bool frmLoading::Load(HWND owner) {
    if (instanceName.empty()) instanceName = shell::kInstanceMutexName;
    SetBackColor(kBackColor);
    ClassInfo cls{"OvaLoading"};
    cls.icon = ui::ProgramIcon();
    cls.iconSmall = ui::ProgramIconSmall();
    cls.cursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT));
    // Owned by the application window: no taskbar button. "Loading" is never seen.
    if (!ui::Window::Create(cls, "Loading", kStyle, 0, ui::Scale(174), ui::Scale(83), owner)) return false;
    CenterOnScreen();

    // Form_Load. Another copy runs: end before anything is shown.
    if (!shell::IsFirstInstance(instanceName)) {
        Destroy();
        shell::seams::EndProcess(0);
        return false;
    }
    shell::SetTopMost(hwnd(), true);
    OpacityLevel = 255;
    tmrMain.SetEnabled(true);
    return true;
}

void frmLoading::OnCreate() {
    font_ = ui::MakeFont("Tahoma", 8.25);
    loadFont_ = ui::MakeFont("Tahoma", 9, true);
    ::SendMessageA(hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);

    // A caption wider than the label wraps; only whole lines are shown.
    lblLoad.Create(hwnd(), IdLoad, kLoadingApplication, Px(24, 8, 129, 17), loadFont_.get(), false,
                   SS_CENTER | SS_EDITCONTROL);
    lblLoad.SetTextColor(RGB(64, 0, 0));
    lblStart[0].Create(hwnd(), IdStart0, "Loading configuring environment.", Px(8, 32, 169, 17), font_.get(), false,
                       SS_CENTER);
    lblStart[0].SetTextColor(RGB(128, 128, 128));
    prgLoad.Create(hwnd(), IdProgress, Px(8, 48, 158, 20));
    prgLoad.SetValue(0);
    prgLoad.SetColor(RGB(128, 255, 128));
    prgLoad.SetBrushStyle(0);
    prgLoad.SetScrolling(1);
    prgLoad.SetOrientation(1);

    tmrMain.SetInterval(2000);
    tmrMain.onTick = [this] { tmrMain_Timer(); };
    tmrStart.SetInterval(10);
    tmrStart.onTick = [this] { tmrStart_Timer(); };
    tmrFadeout.SetInterval(20);
    tmrFadeout.onTick = [this] { tmrFadeout_Timer(); };
    // Enabled by the loading steps, once the window is known to be the only copy's.
    tmrMain.SetEnabled(false);
    tmrStart.SetEnabled(false);
    tmrFadeout.SetEnabled(false);
}

void frmLoading::StopTimers() {
    tmrMain.SetEnabled(false);
    tmrStart.SetEnabled(false);
    tmrFadeout.SetEnabled(false);
}

void frmLoading::OnDestroy() { StopTimers(); }

bool frmLoading::OnClose() {
    // Alt+F4 would leave the program running without a window: the splash goes only when the
    // main window closes it.
    return true;
}

void frmLoading::Unload() {
    StopTimers();
    Destroy();
}

LRESULT frmLoading::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_MOUSEMOVE:
            Form_MouseMove();
            return 0;
        case WM_SETCURSOR:
            // The hourglass over the whole window, its labels and bar included; a move over them
            // counts as a move over the window.
            if (reinterpret_cast<HWND>(wParam) != hwnd() && HIWORD(lParam) == WM_MOUSEMOVE) Form_MouseMove();
            ::SetCursor(::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
            return TRUE;
        default:
            break;
    }
    return ui::Window::OnMessage(msg, wParam, lParam);
}

void frmLoading::Form_MouseMove() {
    // Back in front of a topmost window that was opened over it.
    shell::SetTopMost(hwnd(), true);
}

void frmLoading::PauseWith(const std::function<void()>& work, DWORD milliseconds) {
    if (!work) {
        steps.sleep(milliseconds);
        return;
    }
    const DWORD start = ::GetTickCount();
    work();
    const DWORD spent = ::GetTickCount() - start;
    if (spent < milliseconds) steps.sleep(milliseconds - spent);
}

void frmLoading::tmrMain_Timer() {
    tmrStart.SetEnabled(true);
    prgLoad.SetOrientation(0);
    tmrMain.SetEnabled(false);
}

void frmLoading::tmrStart_Timer() {
    if (prgLoad.Value() >= 100) {
        prgLoad.SetValue(100);
        lblLoad.SetText(kLoadComplete);
        tmrStart.SetEnabled(false);
        tmrFadeout.SetEnabled(true);
        return;
    }
    ui::DoEvents();
    prgLoad.SetValue(prgLoad.Value() + 1);
    switch (prgLoad.Value()) {
        case 20:
            lblLoad.SetText(kBuildingDatabase);
            ui::DoEvents();  // paints the caption before the thread is busy
            steps.loadDatabase();
            PauseWith(steps.prepareList, 1000);
            break;
        case 60:
            lblLoad.SetText(kScanningMemory);
            ui::DoEvents();
            steps.scanMemory();
            PauseWith(steps.orderList, 1000);
            break;
        case 90:
            tmrStart.SetEnabled(false);
            lblLoad.SetText(kCreatingEnvironment);
            ui::DoEvents();
            steps.fillList();
            steps.sleep(1000);
            tmrStart.SetEnabled(true);
            break;
        default:
            break;
    }
}

void frmLoading::tmrFadeout_Timer() {
    if (OpacityLevel <= 0) {
        OpacityLevel = 0;
        // Its activation closes this window. The system may refuse to activate a window while
        // the user works in another program; the fade stops here all the same, so the main window
        // is shown once and can still be hidden afterwards.
        tmrFadeout.SetEnabled(false);
        steps.showMain();
        return;
    }
    ui::DoEvents();
    OpacityLevel = std::int16_t(OpacityLevel - 5);
    steps.setOpacity(hwnd(), OpacityLevel);
}
