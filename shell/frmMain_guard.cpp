// The guard's side of the main window: its group "Guard" (shown below the row of buttons with the
// settings panel), drives scanned when they arrive, and the files of the folder watch judged and
// reported as they come.
#include <windows.h>
#include <dbt.h>

#include "base/code_page.h"
#include "engine/database.h"
#include "engine/verdict_win32.h"
#include "guard/run_value_win32.h"
#include "guard/settle_queue.h"
#include "shell/browse_folder.h"
#include "shell/frmMain.h"
#include "ui/dpi.h"
#include "ui/msgbox.h"

namespace {

// Posted by the folder watch's thread when examined files wait.
constexpr UINT kGuardExamined = WM_APP + 10;
// Files judged per message: a burst never keeps the window from its other messages for long.
constexpr std::size_t kJudgedPerMessage = 128;
// The set of drive letters is looked at no more often than this.
constexpr UINT kDrivePoll = 2000;

// The group lies below the row of buttons; the window grows by this much while it is shown.
constexpr int kGuardLeft = 8, kGuardTop = 462, kGuardWidth = 547, kGuardHeight = 120;
constexpr int kClientWidth = 560, kClientHeight = 465, kGuardClientHeight = kGuardTop + kGuardHeight + 6;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kSettingsTitle = RGB(128, 64, 0);

ui::Bounds Px(int left, int top, int width, int height) { return ui::FromPixels96(left, top, width, height); }

}  // namespace

void frmMain::CreateGuardGroup() {
    HWND self = hwnd();
    HFONT plain = plainFont_.get();
    picGuard.Create(self, IdGuardPanel, Px(kGuardLeft, kGuardTop, kGuardWidth, kGuardHeight), kWhite);
    // Over picMenu(2), which lies in the same place and holds nothing.
    if (picMenu[2].hwnd())
        ::SetWindowLongA(picMenu[2].hwnd(), GWL_STYLE, ::GetWindowLongA(picMenu[2].hwnd(), GWL_STYLE) | WS_CLIPSIBLINGS);
    ::SetWindowPos(picGuard.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    HWND panel = picGuard.hwnd();

    chkGuardDrives.Create(panel, IdGuardDrives, "Scan Drives When Inserted", Px(32, 28, 209, 16), plain);
    chkGuardDrives.SetValue(true);
    chkGuardStart.Create(panel, IdGuardStart, "Start With Windows", Px(32, 48, 209, 16), plain);
    lblGuardRun.Create(panel, IdGuardRun, "", Px(32, 68, 225, 42), plain, false, SS_LEFT | SS_NOPREFIX);
    lblGuardRun.SetTextColor(RGB(96, 96, 96));
    lblGuardFolders.Create(panel, IdGuardFoldersTitle, "Watch Folders", Px(272, 26, 177, 14), plain);
    lstGuardFolders.Create(panel, IdGuardFolders, Px(272, 42, 177, 68), plain, false);
    cmdGuardAdd.Create(panel, IdGuardAdd, "Add", Px(456, 42, 65, 25), font_.get());
    cmdGuardRemove.Create(panel, IdGuardRemove, "Remove", Px(456, 72, 65, 25), font_.get());
    // The title first: the first-made sibling lies on top, over the box's line.
    lblGuard.Create(panel, IdGuardTitle, "Guard", Px(24, 8, 0, 0), font_.get(), true);
    lblGuard.SetTextColor(kSettingsTitle);
    fraGuard.Create(panel, IdGuardFrame, Px(16, 8, 521, 108));
    ::SetWindowPos(lblGuard.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    picGuard.SetVisible(false);

    tmrGuardDrives.onTick = [this] { GuardLookAtDrives(); };
    tmrGuardDrives.SetInterval(kDrivePoll);
    tmrGuardDrives.SetEnabled(false);

    systray.BalloonClick = [this] {
        balloonIconOnly_ = false;
        systray_DoubleClick();
        cmdGeneral_Click(0);
        (void)::SetForegroundWindow(hwnd());  // Windows may refuse the focus; the window is shown all the same
    };
    systray.BalloonGone = [this] {
        // Shown for the balloon alone: the window is there, so the icon goes again.
        if (balloonIconOnly_ && Visible()) SetTrayIconVisible(false);
        balloonIconOnly_ = false;
    };
}

void frmMain::FitToPanel(int index) {
    if (!picGuard.hwnd()) return;
    picGuard.SetVisible(index == 1);
    RECT client, frame;
    ::GetClientRect(hwnd(), &client);
    ::GetWindowRect(hwnd(), &frame);
    const int wanted = ui::Scale(index == 1 ? kGuardClientHeight : kClientHeight);
    if (client.bottom == wanted) return;
    ::SetWindowPos(hwnd(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + wanted - client.bottom,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    (void)kClientWidth;
}

void frmMain::StartGuard(const guard::GuardChoices& choices, bool startWithWindows, const std::wstring& programPath,
                         const std::wstring& defaultFolder) {
    guardProgramPath_ = programPath;
    guardDefaultFolder_ = defaultFolder;
    chkGuardDrives.SetValue(choices.scanDrives);
    chkGuardStart.SetValue(startWithWindows);
    guardFolders_ = choices.folders;
    lstGuardFolders.Clear();
    for (const std::wstring& folder : guardFolders_) lstGuardFolders.AddItem(NarrowAnsi(folder));
    ShowGuardRunValue();

    knownDrives_ = ::GetLogicalDrives();
    tmrGuardDrives.SetEnabled(choices.scanDrives);
    HWND self = hwnd();
    guardWatch_ = std::make_unique<guard::FolderWatch>([self] {
        (void)::PostMessageA(self, kGuardExamined, 0, 0);  // lost only with the window
    });
    guardWatch_->SetFolders(guardFolders_);
    guardStarted_ = true;
}

guard::GuardChoices frmMain::CurrentGuardChoices() const {
    guard::GuardChoices choices;
    choices.scanDrives = chkGuardDrives.Value();
    choices.folders = guardFolders_;
    return choices;
}

void frmMain::ShowGuardRunValue() {
    std::wstring value;
    lblGuardRun.SetText(guard::ReadRunValue(value) ? NarrowAnsi(value) : std::string());
}

void frmMain::GuardChoicesChanged() {
    lstGuardFolders.Clear();
    for (const std::wstring& folder : guardFolders_) lstGuardFolders.AddItem(NarrowAnsi(folder));
    if (guardWatch_) guardWatch_->SetFolders(guardFolders_);
    tmrGuardDrives.SetEnabled(guardStarted_ && chkGuardDrives.Value());
    if (guardStarted_) knownDrives_ = ::GetLogicalDrives();  // drives there when the box was ticked aren't new
    if (chkGuardStart.Value()) {
        // The value is where the choices live: it follows each change.
        std::wstring error;
        if (!guard::WriteRunValue(guard::GuardCommandLine(guardProgramPath_, CurrentGuardChoices(), guardDefaultFolder_),
                                  error))
            (void)::MessageBoxW(hwnd(), error.c_str(), L"Ovan Antimalware", MB_OK | MB_ICONERROR);  // the box says it all
    }
    ShowGuardRunValue();
}

void frmMain::chkGuardDrives_Click() { GuardChoicesChanged(); }

void frmMain::chkGuardStart_Click() {
    std::wstring error;
    bool done = true;
    if (chkGuardStart.Value()) {
        done = guard::WriteRunValue(guard::GuardCommandLine(guardProgramPath_, CurrentGuardChoices(), guardDefaultFolder_),
                                    error);
    } else {
        bool removed = false;
        done = guard::RemoveRunValueOf(guardProgramPath_, removed, error);
    }
    if (!done) {
        chkGuardStart.SetValue(!chkGuardStart.Value());  // the box shows what the registry holds
        (void)::MessageBoxW(hwnd(), error.c_str(), L"Ovan Antimalware", MB_OK | MB_ICONERROR);  // the box says it all
    }
    ShowGuardRunValue();
}

void frmMain::cmdGuardAdd_Click() {
    const std::string chosen = shell::BrowseForFolder(hwnd(), "Select Folder To Watch: ");
    if (chosen.empty()) return;
    const std::wstring folder = guard::NormalFolder(WidenAnsi(chosen));
    for (const std::wstring& known : guardFolders_) {
        if (guard::SameFolder(known, folder)) return;
    }
    guardFolders_.push_back(folder);
    GuardChoicesChanged();
}

void frmMain::cmdGuardRemove_Click() {
    const LRESULT selected = ::SendMessageA(lstGuardFolders.hwnd(), LB_GETCURSEL, 0, 0);
    if (selected < 0 || std::size_t(selected) >= guardFolders_.size()) return;
    guardFolders_.erase(guardFolders_.begin() + selected);
    GuardChoicesChanged();
}

void frmMain::GuardLookAtDrives() {
    const std::uint32_t now = ::GetLogicalDrives();
    const std::uint32_t arrived = now & ~knownDrives_;
    knownDrives_ = now;
    if (arrived) GuardDrivesArrived(arrived);
}

void frmMain::GuardDrivesArrived(std::uint32_t letters) {
    if (!guardStarted_ || !chkGuardDrives.Value()) return;
    for (int letter : guard::ArrivedLetters(0, letters)) {
        const std::wstring root = guard::DriveRoot(letter);
        const UINT type = ::GetDriveTypeW(root.c_str());
        if (type == DRIVE_REMOVABLE || type == DRIVE_CDROM) QueueUnattendedScan(root);
    }
}

bool frmMain::GuardVerdict(const guard::ExaminedFile& file, std::string& virusName, bool& anyFile,
                           FileIdentity& identity) {
    // The verdict every scan gives, on one open of the file: its signature, its whole content
    // where exact lines and allowed files ask, and what identifies it, all of the same file.
    FileVerdict verdict;
    if (!JudgeOneOpen(file.path, ProgramVirusDatabase(), &program_.AllowedFiles(), verdict, identity)) return false;
    if (!verdict.infected) return false;
    virusName = verdict.virusName;
    anyFile = verdict.matchesAnyFile;
    return true;
}

void frmMain::GuardTakeExamined() {
    if (!guardWatch_) return;
    for (const guard::ExaminedFile& file : guardWatch_->Take(kJudgedPerMessage)) {
        std::string name;
        bool anyFile = false;
        FileIdentity identity;
        if (GuardVerdict(file, name, anyFile, identity)) GuardDetection(name, file.path, anyFile, identity);
    }
    // The rest after the messages that came meanwhile.
    if (guardWatch_->Waiting() > 0) (void)::PostMessageA(hwnd(), kGuardExamined, 0, 0);  // lost only with the window
}

void frmMain::GuardDetection(const std::string& virusName, const std::wstring& path, bool anyFile,
                             const FileIdentity& identity) {
    // During a run, listed with its rows (but not counted as its detections) and ticked (or not)
    // when the run presents them.
    results.AddGuardRow(virusName, path, anyFile, identity, scanRun_.running());
    if (anyFile) return;  // every small file has that signature: listed, without a balloon
    if (!systray.Visible()) {
        SetTrayIconVisible(true);
        balloonIconOnly_ = systray.Visible() && Visible();
    }
    (void)systray.ShowBalloon("Virus Found", virusName + "\n" + NarrowAnsi(path));  // refused: the row is there
}

bool frmMain::GuardOnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (msg) {
        case kGuardExamined:
            GuardTakeExamined();
            result = 0;
            return true;
        case WM_DEVICECHANGE: {
            const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
            if (!header || header->dbch_devicetype != DBT_DEVTYP_VOLUME) return false;
            const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(lParam);
            const std::uint32_t letters = std::uint32_t(volume->dbcv_unitmask);
            if (wParam == DBT_DEVICEARRIVAL) {
                // A disc put into a drive that was there: the letter is not new.
                const std::uint32_t arrived = (volume->dbcv_flags & DBTF_MEDIA) ? letters : letters & ~knownDrives_;
                knownDrives_ |= letters;
                if (arrived) GuardDrivesArrived(arrived);
            } else if (wParam == DBT_DEVICEREMOVECOMPLETE && !(volume->dbcv_flags & DBTF_MEDIA)) {
                knownDrives_ &= ~letters;
            }
            result = TRUE;
            return true;
        }
        default:
            return false;
    }
}
