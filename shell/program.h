// The program ovanantimal as one object, made in WinMain: it owns its windows and the values of
// the scan, creates each window explicitly, hands the windows a reference to itself
// (ProgramControl) and runs start-up, the tray menu's items and the end of the program.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "guard/guard_command.h"

#include "engine/allow_list_win32.h"
#include "scan/scan_state.h"
#include "shell/app.h"
#include "shell/frmInfo.h"
#include "shell/frmLoading.h"
#include "shell/frmMain.h"
#include "shell/frmQuarantine.h"
#include "shell/frmUpdate.h"
#include "shell/program_control.h"

namespace shell {

class Program final : public ProgramControl {
public:
    Program();
    ~Program() override;

    // The application window and the Information window (which carries the tray menu). False
    // when either cannot be made; what was made stays until the object goes.
    bool Create();
    // The main window, hidden; true also when it exists already.
    bool CreateMainWindow();
    // Start-up (mdlMain): the common controls, the disguise among the running applications, the
    // splash, whose timers do the rest; then the message loop, whose exit code it returns. A
    // second copy ends inside, before it shows anything.
    int Run();
    // The same after the command line (GetCommandLineW's text): "/register" and "/unregister"
    // change the context menu and end; a path is scanned once start-up is done, or handed to the
    // copy that runs already, and this one ends.
    int Run(const std::wstring& commandLine);

    // Guard mode ("/guard" and its arguments): start-up without the splash and without showing
    // the main window; the database is loaded and the tray icon shown. Returns the message loop's
    // exit code.
    int RunGuard();
    // The guard's choices at start: `guardArguments` when the program was started with "/guard",
    // else those of the Run value when it starts this program, else the defaults.
    void PrepareGuard(const std::vector<std::wstring>* guardArguments);

    // What start-up does at the splash's steps: load the database, scan the memory silently,
    // create the main window and fill its detection list, show it.
    frmLoading::Steps StartupSteps();

    // ProgramControl.
    ApplicationWindow& Application() override { return application; }
    ScanValues& Scan() override { return scan; }
    void CloseSplash() override;
    void CloseApplication() override;
    void CloseFinishWindow() override;
    void PopupSystrayMenu(HWND owner) override;
    bool SystrayMenuCommand(int id) override;
    void ShowQuarantine(HWND owner) override;
    const AllowList& AllowedFiles() override { return allowed.List(); }
    bool AllowFile(HWND owner, const std::wstring& path, const std::string& virusName,
                   const FileIdentity& identity) override;
    void ShowUpdate() override;
    void ScanEnded() override;
    void NoticeInstalledDatabase() override;
    // Puts the database an update brought in place of the program's, between scans: the
    // detection list, the signature count and the next report show it.
    void TakeUpdatedDatabase(std::unique_ptr<frmUpdate::Result> result);

    // The tray menu's items (run through the Information window once the menu has closed).
    void popSystray_Click(int index);
    void popExit_Click(int index);
    // Shows the main window, takes the icon out of the notification area and closes the finish window.
    void RestoreFromTray();

    // Declared first, destroyed last: it owns the windows below, which go before it.
    // Before the windows, which are handed it.
    AllowListFile allowed{ProgramAllowListPath()};
    ApplicationWindow application;
    frmInfo info;
    frmMain main;
    frmLoading splash;
    // Made the first time it is shown, hidden between uses.
    frmQuarantine quarantine;
    frmUpdate updater;
    ScanValues scan;

private:
    bool guardPrepared_ = false;
    guard::GuardChoices guardChoices_;
    bool startWithWindows_ = false;
    std::wstring programPath_, defaultWatchFolder_;
    std::unique_ptr<frmUpdate::Result> pendingUpdate_;  // waits for the end of the scan that runs
    std::uint64_t databaseVersion_ = 0;  // the version (HVX.EVD.sig) of the database the program holds
};

}  // namespace shell
