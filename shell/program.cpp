#include "shell/program.h"

#include <commctrl.h>

#include <memory>
#include <string>

#include "engine/database_win32.h"
#include "remedies/memory_scan.h"
#include "remedies/quarantine_win32.h"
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
    updater.installedEntries = [] { return ProgramVirusDatabase().size(); };
    updater.onUpdated = [this](std::unique_ptr<frmUpdate::Result> result) { TakeUpdatedDatabase(std::move(result)); };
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

// Hands `path` to the main window of the copy that runs. It may still be starting (its main
// window comes late in start-up), so it is looked for a while.
bool HandToRunningCopy(const std::wstring& path) {
    constexpr DWORD kPatience = 60000;
    const DWORD start = ::GetTickCount();
    do {
        if (HWND main = ::FindWindowA("OvaMainWindow", nullptr)) {
            DWORD process = 0;
            ::GetWindowThreadProcessId(main, &process);
            // This start came from the user: let the running copy come to the front.
            (void)::AllowSetForegroundWindow(process);  // refused: it shows itself behind others
            COPYDATASTRUCT data{};
            data.dwData = kScanPathData;
            data.cbData = DWORD(path.size() * sizeof(wchar_t));
            data.lpData = const_cast<wchar_t*>(path.data());
            DWORD_PTR accepted = 0;
            if (::SendMessageTimeoutA(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000,
                                      &accepted) &&
                accepted)
                return true;
        }
        ::Sleep(250);
    } while (::GetTickCount() - start < kPatience);
    return false;
}

}  // namespace

int Program::Run(const std::wstring& commandLine) {
    const StartCommand command = ParseStartCommand(commandLine);
    std::wstring error;
    switch (command.action) {
        case StartAction::Register:
        case StartAction::Unregister: {
            const bool done = command.action == StartAction::Register ? RegisterContextMenu(ProgramPath(), error)
                                                                      : UnregisterContextMenu(error);
            if (done) return 0;
            (void)::MessageBoxW(nullptr, error.c_str(), L"Ovan Antimalware", MB_OK | MB_ICONERROR);  // the exit code says it too
            return 1;
        }
        case StartAction::ScanPath:
            if (!IsFirstInstance(splash.instanceName.empty() ? kInstanceMutexName : splash.instanceName))
                return HandToRunningCopy(command.path) ? 0 : 1;
            main.QueueScan(command.path);
            break;
        case StartAction::Start:
            break;
    }
    return Run();
}

frmLoading::Steps Program::StartupSteps() {
    frmLoading::Steps steps;
    steps.loadDatabase = [this] {
        // A database that is missing or gives no entry is put back from the backup an update
        // kept, when that one loads; without it the missing one ends the program inside, an
        // unreadable or empty one leaves it empty.
        const std::wstring folder = update::ProgramFolderPath();
        bool restored = !IsExistingFile(folder + L"HVX.EVD") && update::RestoreFromBackup(folder);
        LoadVirusDatabase(ProgramMissingDatabaseActions([this] { splash.Hide(); }));
        if (!restored && ProgramVirusDatabase().size() == 0 && update::RestoreFromBackup(folder)) {
            restored = true;
            LoadVirusDatabase(ProgramMissingDatabaseActions([this] { splash.Hide(); }));
        }
        if (restored)
            (void)ui::MsgBox(splash.hwnd(),
                             "The virus database HVX.EVD was missing or damaged. It has been restored from the "
                             "backup HVX.EVD.bak, the database in use before the last update.",
                             "Ovan Antimalware", MB_OK | MB_ICONEXCLAMATION);
        WarnWhenNoSignatures(ProgramVirusDatabase().size(), splash.hwnd());
        WarnOfAnyFileSignatures(ProgramVirusDatabase(), splash.hwnd());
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
    steps.scanMemory = [this] { ScanMemory(false, scan.ProcessesScanned, ui::DoEvents); };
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
        // Owned by the main window, so that it stays in front of it.
        if (!quarantine.Create(main.exists() ? main.hwnd() : application.hwnd(), ProgramQuarantineFolder())) return;
    }
    quarantine.ShowList(owner);
}

void Program::ShowUpdate() {
    if (!updater.exists()) {
        // Owned by the main window, so that it stays in front of it.
        if (!updater.Create(main.exists() ? main.hwnd() : application.hwnd(), update::ProgramFolderPath())) return;
    }
    updater.Open();
}

void Program::ScanEnded() {
    if (pendingUpdate_) TakeUpdatedDatabase(std::move(pendingUpdate_));
}

void Program::TakeUpdatedDatabase(std::unique_ptr<frmUpdate::Result> result) {
    if (!result || !result->outcome.database) return;
    if (!main.exists() || main.ScanRunning()) {
        pendingUpdate_ = std::move(result);  // never during a scan: its end hands it back
        return;
    }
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
