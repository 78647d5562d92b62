#include "shell/program.h"

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "engine/database_win32.h"
#include "guard/run_value_win32.h"
#include "remedies/memory_scan.h"
#include "remedies/quarantine_win32.h"
#include "base/long_path.h"
#include "shell/context_menu.h"
#include "shell/detection_list.h"
#include "shell/missing_database.h"
#include "shell/seams.h"
#include "shell/start_command.h"
#include "shell/title.h"
#include "shell/tray_menu.h"
#include "shell/window_helpers.h"
#include "ui/message_pump.h"
#include "ui/msgbox.h"
#include "update/updater_win32.h"

namespace shell {

Program::Program() : info(*this), main(*this) {
    splash.steps = StartupSteps();
    updater.onUpdated = [this](std::unique_ptr<frmUpdate::Result> result) { TakeUpdatedDatabase(std::move(result)); };
    updater.onUpToDate = [this] { NoticeInstalledDatabase(); };
    updater.showProgress = [this](const std::string& text) {
        if (main.exists()) main.systray.SetToolTipText(text.empty() ? std::string("Halvex") : text);
    };
    // Closing the program from the task list is closing its main window.
    application.onClose = [this] {
        if (main.exists()) (void)::PostMessageA(main.hwnd(), WM_CLOSE, 0, 0);
    };
}

// The windows go before the members they use: each window's own destructor destroys it, in the
// reverse order of the declarations, the application window (their owner) last.
Program::~Program() = default;

bool Program::Create() {
    if (!application.exists() && !application.Create()) return false;
    if (!info.exists() && !info.Create(application.hwnd())) return false;
    return true;
}

bool Program::CreateMainWindow() {
    if (main.exists()) return true;
    return Create() && main.Create(application.hwnd());
}

int Program::Run() {
    // The classes of the extended combo box; the main window registers the rest when it is made.
    // With the manifest's common controls 6 the standard controls take the system's visual style.
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_USEREX_CLASSES;
    static_assert(sizeof icc == 8 && ICC_USEREX_CLASSES == 0x200, "the structure and class set of the first version");
    (void)::InitCommonControlsEx(&icc);  // without it the windows still come up in the classic style

    if (!Create()) return 1;  // no window to show anything in
    // Out of the task list, under a random title: the default of "Hide Window Title".
    application.SetTaskVisible(false);
    application.SetTitle(RandomTitle());

    if (!splash.Load(application.hwnd())) return 1;
    splash.Show(SW_SHOW);
    return ui::RunMessageLoop();
}

namespace {

// The path of the running program, for the context menu's command.
std::wstring ProgramPath() {
    std::wstring name(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, &name[0], DWORD(name.size()));
    name.resize(length < name.size() ? length : 0);
    return name;
}

// This process's current folder, against which relative paths of its command line are meant.
std::wstring CurrentFolder() {
    // The full path of "." is the current folder (GetFullPathNameW is the wide call the oldest
    // Windows this runs on has for it).
    std::wstring folder(32768, L'\0');
    const DWORD length = ::GetFullPathNameW(L".", DWORD(folder.size()), &folder[0], nullptr);
    folder.resize(length < folder.size() ? length : 0);
    return OrdinaryPath(folder);
}

// Sends one WM_COPYDATA to the main window of the copy that runs; false when there is none or it
// refused.
bool SendToRunningCopy(HWND main, unsigned long kind, const std::wstring& text) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(main, &process);
    // This start came from the user: let the running copy come to the front.
    (void)::AllowSetForegroundWindow(process);  // refused: it shows itself behind others
    COPYDATASTRUCT data{};
    data.dwData = kind;
    data.cbData = DWORD(text.size() * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(text.data());
    DWORD_PTR accepted = 0;
    return ::SendMessageTimeoutA(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000,
                                 &accepted) &&
           accepted;
}

// Hands `paths` (as given, with this process's current folder for those that are relative) to
// the main window of the copy that runs. It may still be starting (its main window comes late in
// start-up), so it is looked for a while.
bool HandToRunningCopy(const std::vector<std::wstring>& paths) {
    const std::wstring block = PathsBlock(CurrentFolder(), paths);
    constexpr DWORD kPatience = 60000;
    const DWORD start = ::GetTickCount();
    do {
        if (HWND main = ::FindWindowA("OvaMainWindow", nullptr)) {
            if (SendToRunningCopy(main, kScanPathsData, block)) return true;
        }
        ::Sleep(250);
    } while (::GetTickCount() - start < kPatience);
    return false;
}

// What else /unregister took away besides the context menu's entry, a line each: the place where
// other entries the program makes (such as a start with Windows) add their removal.
// What /unregister removes beside the context-menu entry: the guard's Run value when it starts
// this program. Its failure makes the whole /unregister fail with its reason.
std::vector<std::wstring> UnregisterOtherEntries(bool& done, std::wstring& error) {
    bool guardValueRemoved = false;
    std::wstring guardError;
    if (!guard::RemoveRunValueOf(ProgramPath(), guardValueRemoved, guardError)) {
        if (done) error = guardError;
        done = false;
        return {};
    }
    if (guardValueRemoved) return {L"The guard no longer starts with Windows: its Run value has been removed."};
    return {};
}

// The one message of /register and /unregister: what was done, or why not.
void TellRegistration(const StartCommand& command, bool done, bool wasRegistered, const std::wstring& error,
                      const std::vector<std::wstring>& others) {
    if (command.quiet) return;  // scripts read the exit code
    std::wstring text;
    UINT icon = MB_ICONINFORMATION;
    const std::wstring entry = std::wstring(L"\"") + kContextMenuText + L"\"";
    if (!done) {
        text = error;
        icon = MB_ICONERROR;
    } else if (command.action == StartAction::Register) {
        text = entry + L" has been added to the context menu of folders and drives.";
    } else if (wasRegistered) {
        text = entry + L" has been removed from the context menu of folders and drives.";
    } else {
        text = entry + L" was not in the context menu of folders and drives: nothing to remove there.";
    }
    for (const std::wstring& line : others) text += L"\r\n" + line;
    (void)::MessageBoxW(nullptr, text.c_str(), L"Ovan Antimalware", MB_OK | icon);
}

// A plain second start: the running copy's window comes to the front (from the tray too).
void ShowRunningCopy() {
    if (HWND main = ::FindWindowA("OvaMainWindow", nullptr))
        (void)SendToRunningCopy(main, kShowData, std::wstring());  // still starting: it shows itself
}

}  // namespace

int Program::Run(const std::wstring& commandLine) {
    const std::wstring here = CurrentFolder();
    const StartCommand command = ParseStartCommand(commandLine, [&here](const std::wstring& path) {
        return ::GetFileAttributesW(ExtendedPath(ResolvePath(here, path)).c_str()) != INVALID_FILE_ATTRIBUTES;
    });
    const std::string instance = splash.instanceName.empty() ? kInstanceMutexName : splash.instanceName;
    std::wstring error;
    switch (command.action) {
        case StartAction::Register:
        case StartAction::Unregister: {
            const bool wasRegistered = ContextMenuRegistered();
            bool done = command.action == StartAction::Register ? RegisterContextMenu(ProgramPath(), error)
                                                                : UnregisterContextMenu(error);
            std::vector<std::wstring> others;
            if (command.action == StartAction::Unregister) others = UnregisterOtherEntries(done, error);
            TellRegistration(command, done, wasRegistered, error, others);
            return done ? 0 : 1;
        }
        case StartAction::ScanPath:
            if (!IsFirstInstance(instance)) return HandToRunningCopy(command.paths) ? 0 : 1;
            for (const std::wstring& path : command.paths) main.QueueScan(ResolvePath(here, path));
            break;
        case StartAction::Guard:
            // A copy that runs already guards as its panel says.
            if (!IsFirstInstance(instance)) return 0;
            PrepareGuard(&command.guardArguments);
            return RunGuard();
        case StartAction::Start:
            if (!IsFirstInstance(instance)) {
                ShowRunningCopy();
                return 0;
            }
            break;
    }
    return Run();
}

void Program::PrepareGuard(const std::vector<std::wstring>* guardArguments) {
    guardPrepared_ = true;
    programPath_ = guard::ProgramFilePath();
    defaultWatchFolder_ = guard::DownloadsFolder();
    std::wstring value;
    guard::GuardChoices fromValue;
    startWithWindows_ = guard::ReadRunValue(value) &&
                        guard::ParseGuardCommandLine(value, programPath_, defaultWatchFolder_, fromValue);
    if (guardArguments) {
        guardChoices_ = guard::ParseGuardArguments(*guardArguments, defaultWatchFolder_);
    } else {
        guardChoices_ = startWithWindows_ ? fromValue : guard::DefaultChoices(defaultWatchFolder_);
    }
}

int Program::RunGuard() {
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_USEREX_CLASSES;
    (void)::InitCommonControlsEx(&icc);  // without it the windows still come up in the classic style
    if (!Create()) return 1;  // no window to show anything in
    application.SetTaskVisible(false);
    application.SetTitle(RandomTitle());

    // The splash's steps, without the splash and its pauses.
    frmLoading::Steps steps = StartupSteps();
    steps.loadDatabase();
    steps.prepareList();
    steps.scanMemory();
    steps.orderList();
    steps.fillList();
    if (!main.exists()) return 1;
    // In the tray; an icon the shell refuses would leave nothing to reach the program by.
    main.SetTrayIconVisible(true);
    if (!main.systray.Visible()) main.Show(SW_SHOW);
    main.SetReady();  // drives and paths handed over are scanned from now on
    return ui::RunMessageLoop();
}

frmLoading::Steps Program::StartupSteps() {
    frmLoading::Steps steps;
    steps.loadDatabase = [this] {
        // A database that is missing or gives no entry is put back from the backup an update
        // kept, when that one loads; without it the missing one ends the program inside, an
        // unreadable or empty one leaves it empty.
        const std::wstring folder = update::ProgramFolderPath();
        // What an update killed on the way left behind, and the floor of the versions.
        update::TidyAtStart(folder);
        bool restored = !IsExistingFile(folder + L"HVX.EVD") && update::RestoreFromBackup(folder);
        databaseVersion_ = update::InstalledVersion(folder);
        LoadVirusDatabase(ProgramMissingDatabaseActions([this] { splash.Hide(); }));
        if (!restored && ProgramVirusDatabase().size() == 0 && update::RestoreFromBackup(folder)) {
            restored = true;
            databaseVersion_ = update::InstalledVersion(folder);
            LoadVirusDatabase(ProgramMissingDatabaseActions([this] { splash.Hide(); }));
        }
        if (restored)
            (void)ui::MsgBox(splash.hwnd(),
                             "The virus database HVX.EVD was missing or damaged. It has been restored from the "
                             "backup HVX.EVD.bak, the database in use before the last update.",
                             "Ovan Antimalware", MB_OK | MB_ICONEXCLAMATION);
        WarnWhenNoSignatures(ProgramVirusDatabase().size(), splash.hwnd());
        WarnOfAnyFileSignatures(ProgramVirusDatabase(), splash.hwnd());
        // Once, at start-up: a damaged allow list allows nothing until a file is allowed again.
        if (allowed.Load() == AllowListLoad::Damaged)
            (void)ui::MsgBox(splash.hwnd(),
                             "The list of allowed files " + NarrowAnsi(allowed.Path()) +
                                 " is damaged. No file is allowed until a file is allowed again, which replaces it.",
                             "HVX Virus Scanner", MB_OK | MB_ICONEXCLAMATION);
    };
    // The detection list's order, made in the two pauses after loading the database and after
    // the memory scan, shown at the fill.
    auto prepared = std::make_shared<DetectionListOrder>();
    auto orderOfTheDatabase = [prepared] {
        const VirusDatabase::TextList names = VirusNames();  // the program's database lives until the end
        *prepared = DetectionListOrder(names.size(), [names](std::size_t i) { return names[i]; });
    };
    steps.prepareList = [prepared, orderOfTheDatabase] {
        orderOfTheDatabase();
        prepared->MakeKeys();
    };
    steps.scanMemory = [this] { ScanMemory(false, scan.ProcessesScanned, ui::DoEvents, {}, &allowed.List()); };
    steps.orderList = [prepared] { prepared->MakeOrder(); };
    steps.fillList = [this, prepared, orderOfTheDatabase] {
        // The main window is made here, hidden. Without it there is nothing to go on with.
        if (!CreateMainWindow()) {
            ::OutputDebugStringA("ovanantimal: the main window could not be created\n");
            ::PostQuitMessage(1);
            return;
        }
        if (prepared->count != VirusNames().size()) orderOfTheDatabase();
        FillDetectionList(main.lstVirList, *prepared);
        // The guard works whenever the program runs, shown or in the tray.
        if (!guardPrepared_) PrepareGuard(nullptr);
        main.StartGuard(guardChoices_, startWithWindows_, programPath_, defaultWatchFolder_);
    };
    steps.showMain = [this] {
        if (!main.exists()) return;
        main.Show(SW_SHOW);
        main.SetReady();  // a path from the command line is scanned now
    };
    steps.sleep = [](DWORD milliseconds) { ::Sleep(milliseconds); };
    steps.setOpacity = [](HWND window, std::int16_t level) { SetWindowOpacity(window, level); };
    return steps;
}

void Program::CloseSplash() { splash.Unload(); }

void Program::CloseApplication() {
    // Each step goes on whatever the one before gave.
    application.SetTaskVisible(false);
    main.Hide();
    main.SetTrayIconVisible(false);
    info.SetCaption("Closing Application");
    info.prgInfo.SetColor(RGB(128, 64, 0));
    info.ShowModal(application.hwnd());
    // No further window events: the process ends with every window as it is.
    seams::EndProcess(0);
}

void Program::CloseFinishWindow() { main.CloseFinishWindow(); }

void Program::PopupSystrayMenu(HWND owner) {
    const int id = TrackSystrayMenu(info.mnuSystray.get(), owner);
    // After the menu has closed: the item's action belongs to the menu's window.
    if (id != 0) (void)::SendMessageA(info.hwnd(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

bool Program::SystrayMenuCommand(int id) {
    if (id >= IdPopSystray0 && id <= IdPopSystray0 + 8) {
        popSystray_Click(id - IdPopSystray0);
        return true;
    }
    if (id == IdPopQuarantine) {
        ShowQuarantine(main.exists() ? main.hwnd() : nullptr);
        return true;
    }
    if (id == IdPopUpdate) {
        ShowUpdate();
        return true;
    }
    if (id >= IdPopExit0 && id <= IdPopExit0 + 2) {
        popExit_Click(id - IdPopExit0);
        return true;
    }
    return false;
}

void Program::ShowQuarantine(HWND owner) {
    if (!quarantine.exists()) {
        quarantine.setTopMost = &SetTopMost;
        quarantine.allowed = &allowed;
        // Owned by the main window, so that it stays in front of it.
        if (!quarantine.Create(main.exists() ? main.hwnd() : application.hwnd(), ProgramQuarantineFolder())) return;
    }
    quarantine.ShowList(owner);
}

bool Program::AllowFile(HWND owner, const std::wstring& path, const std::string& virusName,
                        const FileIdentity& identity) {
    const char* problem = nullptr;
    switch (allowed.Allow(path, virusName, identity)) {
        case AllowListFile::Change::Done:
        case AllowListFile::Change::Already:
            return true;
        case AllowListFile::Change::Unreadable:
            problem = "The file cannot be read, so it cannot be allowed:";
            break;
        case AllowListFile::Change::NotWritten:
            problem = "The list of allowed files cannot be written, so the file is not allowed:";
            break;
        case AllowListFile::Change::NoSha256:
            problem = "This Windows cannot compute the file's SHA-256 (the RSA and AES provider of Windows XP SP3 and "
                      "later), so the file cannot be allowed:";
            break;
        case AllowListFile::Change::Changed:
            problem = "The file is not allowed: it changed since it was found: scan it again.";
            break;
    }
    (void)ui::MsgBox(owner, std::string(problem) + "\r\n" + NarrowAnsi(path), "HVX Virus Scanner",
                     MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void Program::ShowUpdate() {
    // A database installed meanwhile is the one the update compares with and the window shows.
    NoticeInstalledDatabase();
    if (!updater.exists()) {
        // Owned by the main window, so that it stays in front of it.
        if (!updater.Create(main.exists() ? main.hwnd() : application.hwnd(), update::ProgramFolderPath())) return;
    }
    updater.Open();
}

void Program::ScanEnded() {
    if (pendingUpdate_) TakeUpdatedDatabase(std::move(pendingUpdate_));
    else NoticeInstalledDatabase();
}

void Program::NoticeInstalledDatabase() {
    if (!main.exists() || main.ScanRunning() || pendingUpdate_) return;  // the scan's end looks again
    const std::wstring folder = update::ProgramFolderPath();
    const std::uint64_t installed = update::InstalledVersion(folder);
    if (installed <= databaseVersion_) return;
    // Once per version: a file that gives no entry is never taken, and not read again and again.
    databaseVersion_ = installed;
    VirusDatabase fresh;
    MissingDatabaseActions none;
    none.showMessage = [](const std::string&, const std::string&, unsigned) {};
    none.endProgram = [] {};
    if (LoadVirusDatabaseFile(ProgramFolder() + "\\HVX.EVD", fresh, none) != DatabaseLoad::Loaded || fresh.size() == 0)
        return;
    VirusDatabase& database = ProgramVirusDatabase();
    database.SwapEntries(fresh);
    const VirusDatabase::TextList names = database.VirusNames();  // the program's database lives until the end
    FillDetectionList(main.lstVirList, names.size(), [names](std::size_t i) { return names[i]; });
    main.lblEmpty[33].SetText("Signature: " + std::to_string(main.lstVirList.ListCount()));
}

void Program::TakeUpdatedDatabase(std::unique_ptr<frmUpdate::Result> result) {
    if (!result || !result->outcome.database) return;
    if (!main.exists() || main.ScanRunning()) {
        pendingUpdate_ = std::move(result);  // never during a scan: its end hands it back
        return;
    }
    // A newer one installed meanwhile (by ovanscan) goes in instead.
    if (update::InstalledVersion(update::ProgramFolderPath()) > result->outcome.version) {
        NoticeInstalledDatabase();
        return;
    }
    databaseVersion_ = result->outcome.version;
    VirusDatabase& database = ProgramVirusDatabase();
    database.SwapEntries(*result->outcome.database);
    result->outcome.database.reset();  // the old entries
    const VirusDatabase::TextList names = database.VirusNames();  // the program's database lives until the end
    result->order.nameAt = [names](std::size_t i) { return names[i]; };
    FillDetectionList(main.lstVirList, result->order);
    const std::string count = std::to_string(main.lstVirList.ListCount());
    main.lblEmpty[33].SetText("Signature: " + count);
    (void)ui::MsgBox(main.hwnd(),
                     "The virus database has been updated to version " + std::to_string(result->outcome.version) +
                         ". It now holds " + count + " signatures.",
                     "Update Database", MB_OK | MB_ICONINFORMATION);
}

void Program::popSystray_Click(int index) {
    switch (index) {
        case 0:
            RestoreFromTray();
            break;
        case 2:
        case 3:
        case 4:
            (void)OpenWebAddress(info.hwnd(), ProductPageAddress(index));
            break;
        case 8:
            if (ui::MsgBox(main.hwnd(), "Are you sure you want to exit?", "Confirmation",
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
                CloseApplication();
            break;
        default:
            break;  // separators and the submenu's own item do nothing
    }
}

void Program::popExit_Click(int index) {
    static const char* const kKeywords[] = {"logoff", "reboot", "shutdown"};
    // The icon would otherwise stay behind until the pointer passes over it.
    if (index >= 0 && index < 3) RequestWindowsExit(kKeywords[index], [this] { main.SetTrayIconVisible(false); });
}

void Program::RestoreFromTray() {
    main.Show();
    main.SetTrayIconVisible(false);
    CloseFinishWindow();
}

}  // namespace shell
