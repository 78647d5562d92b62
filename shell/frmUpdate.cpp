#include "shell/frmUpdate.h"

#include <new>

#include "ui/dpi.h"
#include "ui/msgbox.h"
#include "ui/resources.h"
#include "update/updater_win32.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
constexpr int kClientWidth = 440, kClientHeight = 136;
constexpr UINT kUpdateProgress = WM_APP + 40;  // wParam: KiB so far, lParam: KiB in all (0: unknown)
constexpr UINT kUpdateDone = WM_APP + 41;      // lParam: the frmUpdate::Result, which the window takes
constexpr UINT kUpdateStart = WM_APP + 42;     // the remembered source's update, once the window is shown
constexpr UINT kUpdateWaiting = WM_APP + 43;   // another update holds the lock: this one waits for it
constexpr DWORD kProgressInterval = 100;       // ms between two posts of progress

ui::Bounds Px(int left, int top, int width, int height) { return ui::FromPixels96(left, top, width, height); }

std::string Megabytes(std::uint64_t kib) {
    const std::uint64_t tenths = kib * 10 / 1024;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

// What the updating thread is handed: nothing of the window but its handle.
struct Job {
    HWND window = nullptr;
    update::UpdateRequest request;
};

DWORD WINAPI UpdateThread(void* parameter) {
    std::unique_ptr<Job> job(static_cast<Job*>(parameter));
    std::unique_ptr<frmUpdate::Result> result;
    try {
        result = std::make_unique<frmUpdate::Result>();
        DWORD last = 0;
        const HWND window = job->window;
        job->request.waiting = [window] {
            (void)::PostMessageA(window, kUpdateWaiting, 0, 0);  // lost only with the window: the end tells
        };
        job->request.progress = [window, &last](std::uint64_t done, std::uint64_t total) {
            const DWORD now = ::GetTickCount();
            if (now - last < kProgressInterval && done != total) return;
            last = now;
            (void)::PostMessageA(window, kUpdateProgress, WPARAM(done / 1024), LPARAM(total / 1024));  // the next one tells
        };
        result->outcome = update::UpdateDatabase(job->request);
        if (result->outcome.database) {
            // The order of the detection list, made here so that the window only shows it.
            const VirusDatabase::TextList names = result->outcome.database->VirusNames();
            result->order = shell::DetectionListOrder(names.size(), [names](std::size_t i) { return names[i]; });
            result->order.MakeKeys();
            result->order.MakeOrder();
        }
    } catch (const std::bad_alloc&) {
        if (!result) return 1;  // nothing to tell with: the window's Update button stays disabled
        result->outcome = update::UpdateOutcome();
        result->outcome.message = "there was not enough memory for the new database";
    }
    if (::PostMessageA(job->window, kUpdateDone, 0, reinterpret_cast<LPARAM>(result.get()))) (void)result.release();
    return 0;
}

}  // namespace

bool frmUpdate::Create(HWND owner, const std::wstring& folder) {
    folder_ = folder;
    SetBackColor(kWhite);
    ClassInfo cls{"OvaUpdate"};
    cls.icon = ui::ProgramIcon();
    cls.iconSmall = ui::ProgramIconSmall();
    if (!ui::Window::Create(cls, "Update Database", kStyle, kExStyle, ui::Scale(kClientWidth), ui::Scale(kClientHeight),
                            owner))
        return false;
    CenterOnScreen();
    return true;
}

void frmUpdate::OnCreate() {
    font_ = ui::MakeFont("Tahoma", 8.25);
    boldFont_ = ui::MakeFont("Tahoma", 8.25, true);
    HWND self = hwnd();
    ::SendMessageA(self, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    lblPrompt.Create(self, IdPrompt, "Update source (a web address such as https://... or a folder):", Px(10, 10, 420, 14),
                     font_.get());
    txtSource.Create(self, IdSource, Px(10, 28, 420, 21), false);
    txtSource.SetFont(font_.get());
    prgUpdate.Create(self, IdProgress, Px(10, 58, 420, 14));
    prgUpdate.SetShowText(false);
    lblStatus.Create(self, IdStatus, "", Px(10, 78, 420, 14), font_.get());
    lblStatus.SetTextColor(RGB(64, 64, 64));
    cmdUpdate.Create(self, IdUpdate, "Update", Px(277, 102, 73, 25), boldFont_.get());
    cmdClose.Create(self, IdClose, "Close", Px(357, 102, 73, 25), boldFont_.get());
}

void frmUpdate::OnCommand(int id, int /*code*/, HWND /*control*/) {
    switch (id) {
        case IdUpdate: cmdUpdate_Click(); break;
        case IdClose: cmdClose_Click(); break;
        case IDCANCEL: cmdClose_Click(); break;
        default: break;
    }
}

bool frmUpdate::OnClose() {
    Hide();  // kept for the next use; an update going on goes on and tells its end
    return true;
}

std::wstring frmUpdate::SourceText() const {
    std::wstring text(32768, L'\0');  // a path of any length the system takes
    const int length = ::GetWindowTextW(txtSource.hwnd(), &text[0], int(text.size()));
    text.resize(std::size_t(length > 0 ? length : 0));
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.pop_back();
    while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.erase(0, 1);
    return text;
}

void frmUpdate::Open() {
    if (!running_) {
        const std::wstring source = update::RememberedSource(folder_);
        ::SetWindowTextW(txtSource.hwnd(), source.c_str());
        if (source.empty()) {
            prgUpdate.SetValue(0);
            lblStatus.SetText("Give the source once; it is remembered for the next updates.");
        }
        Show(SW_SHOW);
        (void)::SetForegroundWindow(hwnd());  // refused: the window shows behind others
        // Started by a message of its own: showing the window and starting the thread are each
        // a round trip to the window system, and the program answers in between.
        if (!source.empty()) (void)::PostMessageA(hwnd(), kUpdateStart, 0, 0);  // lost only with the window
        else (void)::SetFocus(txtSource.hwnd());
        return;
    }
    Show(SW_SHOW);
    (void)::SetForegroundWindow(hwnd());  // as above
}

void frmUpdate::cmdUpdate_Click() {
    if (running_) return;
    const std::wstring source = SourceText();
    if (source.empty()) {
        lblStatus.SetText("Give a web address or a folder to update from.");
        return;
    }
    auto job = std::make_unique<Job>();
    job->window = hwnd();
    job->request.folder = folder_;
    job->request.source = source;
    // A relative folder means one beside the program, not the current folder of the moment.
    job->request.source = update::ResolvedSource(folder_, source);
    job->request.stallMilliseconds = stallMilliseconds;
    DWORD id = 0;
    HANDLE thread = ::CreateThread(nullptr, 0, &UpdateThread, job.get(), 0, &id);
    if (!thread) {
        lblStatus.SetText("The update could not start.");
        return;
    }
    (void)job.release();  // the thread owns it now
    thread_.reset(thread);
    running_ = true;
    cmdUpdate.Enable(false);
    txtSource.Enable(false);
    prgUpdate.SetValue(0);
    lblStatus.SetText("Checking the source...");
    if (showProgress) showProgress("Updating the virus database...");
}

LRESULT frmUpdate::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case kUpdateProgress: {
            const std::uint64_t done = wParam, total = std::uint64_t(lParam);
            const int percent = total ? int(done * 100 / total) : 0;
            prgUpdate.SetValue(percent > 100 ? 100 : percent);
            const std::string text = "Downloading HVX.EVD: " + Megabytes(done) + (total ? " of " + Megabytes(total) : "");
            lblStatus.SetText(text);
            if (showProgress)
                showProgress("Updating the virus database: " + (total ? std::to_string(percent) + "%" : Megabytes(done)));
            return 0;
        }
        case kUpdateWaiting:
            lblStatus.SetText("Waiting for another update of the database to end...");
            return 0;
        case kUpdateStart:
            cmdUpdate_Click();
            return 0;
        case kUpdateDone:
            Finished(std::unique_ptr<Result>(reinterpret_cast<Result*>(lParam)));
            return 0;
        default:
            break;
    }
    return ui::Window::OnMessage(msg, wParam, lParam);
}

void frmUpdate::Finished(std::unique_ptr<Result> result) {
    if (thread_) (void)::WaitForSingleObject(thread_.get(), 5000);  // it has posted its last message and ends
    thread_.reset();
    running_ = false;
    cmdUpdate.Enable(true);
    txtSource.Enable(true);
    if (showProgress) showProgress("");
    const update::UpdateOutcome& outcome = result->outcome;
    const std::wstring source = SourceText();
    switch (outcome.status) {
        case update::UpdateStatus::Updated:
            prgUpdate.SetValue(100);
            lblStatus.SetText("Updated to version " + std::to_string(outcome.version) + ".");
            (void)update::RememberSource(folder_, source);  // not remembered: asked again next time
            if (onUpdated) onUpdated(std::move(result));
            break;
        case update::UpdateStatus::UpToDate:
            prgUpdate.SetValue(100);
            lblStatus.SetText("The virus database is " + outcome.message + ".");
            (void)update::RememberSource(folder_, source);  // as above
            if (onUpToDate) onUpToDate();
            break;
        case update::UpdateStatus::Failed:
            prgUpdate.SetValue(0);
            lblStatus.SetText("Update failed; the database was not changed.");
            (void)ui::MsgBox(hwnd(), ("The virus database could not be updated: " + outcome.message +
                                   ".\r\n\r\nThe database in use was not changed.").c_str(),
                          "Update Database", MB_OK | MB_ICONEXCLAMATION);
            break;
    }
}
