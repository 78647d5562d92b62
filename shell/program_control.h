// What the windows of ovanantimal ask of the program that owns them: its application window, the
// end of the splash and of the program, the tray's menu and the finish window. The windows hold a
// reference to it and include nothing of the program itself; shell::Program implements it.
#pragma once

#include <windows.h>

#include <string>

#include "base/file_identity.h"
#include "engine/allow_list.h"
#include "scan/scan_state.h"

namespace shell {

class ApplicationWindow;

class ProgramControl {
public:
    virtual ~ProgramControl() = default;

    // The never-seen window that carries the application title and the task-list entry.
    virtual ApplicationWindow& Application() = 0;
    // The values of the scan, the program's one instance (handed on to each phase of a run).
    virtual ScanValues& Scan() = 0;
    // Closes the splash window when it is open.
    virtual void CloseSplash() = 0;
    // Hides the program, runs the "Closing Application" window and ends the process. Does not
    // return (unless a test has replaced the end of the process).
    virtual void CloseApplication() = 0;
    // Closes the finish window of a scan when it is open.
    virtual void CloseFinishWindow() = 0;
    // Shows the tray menu at the pointer as a popup of `owner` and runs the chosen item.
    virtual void PopupSystrayMenu(HWND owner) = 0;
    // Runs the tray menu's item with this command id; false when the id is none of the menu's.
    virtual bool SystrayMenuCommand(int id) = 0;
    // Shows the Quarantine window, modal over `owner` (which may be hidden), until it is closed.
    virtual void ShowQuarantine(HWND owner) = 0;
    // The files allowed as false alarms (HVX.ALW beside the program), the program's one list,
    // handed to every scan. A new virus database leaves it as it is.
    virtual const AllowList& AllowedFiles() = 0;
    // Allows a detected file as it is now, under the virus name it was found by, and writes
    // HVX.ALW; when it can't (or the file is not the one `identity` describes), says why in a
    // message box over `owner`. True when it is allowed.
    virtual bool AllowFile(HWND owner, const std::wstring& path, const std::string& virusName,
                           const FileIdentity& identity) = 0;
    // Shows the Update Database window (and starts an update from the remembered source).
    virtual void ShowUpdate() = 0;
    // A scan has ended: a database that an update brought meanwhile is taken in now.
    virtual void ScanEnded() = 0;
    // Between scans: takes in a newer database installed beside the program meanwhile (by
    // ovanscan --update), told by the version of its HVX.EVD.sig. Cheap when there is none.
    virtual void NoticeInstalledDatabase() = 0;

protected:
    ProgramControl() = default;
    ProgramControl(const ProgramControl&) = delete;
    ProgramControl& operator=(const ProgramControl&) = delete;
};

}  // namespace shell
