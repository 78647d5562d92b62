// The splash window: a small borderless window in front of all others while the program prepares
// itself. A bar counts from 0 to 100 under a timer; at 20 the signature database is loaded, at 60
// the running processes are scanned silently, at 90 the main window is created and its detection
// list filled. Then the splash fades out and the main window is shown, which closes the splash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/controls.h"
#include "ui/gdi.h"
#include "ui/progress_bar.h"
#include "ui/timer.h"
#include "ui/window.h"

class VirusDatabase;

class frmLoading : public ui::Window {
    // Declared before the controls that use them, so they outlive the controls.
    ui::Font font_;      // Tahoma 8.25 pt: the window's own
    ui::Font loadFont_;  // Tahoma 9 pt bold

public:
    enum Id { IdLoad = 101, IdStart0 = 102, IdProgress = 110 };

    // The captions of lblLoad, in the order they appear.
    static constexpr const char* kLoadingApplication = "Loading Application";
    static constexpr const char* kBuildingDatabase = "Building Database";
    static constexpr const char* kScanningMemory = "Scanning Memory";
    static constexpr const char* kCreatingEnvironment = "Creating Application Environtment";
    static constexpr const char* kLoadComplete = "Load Complete";

    // What start-up does at its steps: the program's are shell::Program::StartupSteps; tests put
    // in their own.
    struct Steps {
        // value 20: LoadVirusDatabase (hides the splash when missing), then the warning when it
        // gave no entry
        std::function<void()> loadDatabase;
        // In the pauses after loading the database and after the memory scan: the detection
        // list's order in two parts (shell/detection_list.h), so the pauses are spent on it rather
        // than on sleeping alone. May be empty.
        std::function<void()> prepareList;
        std::function<void()> orderList;
        std::function<void()> scanMemory;    // value 60: ScanMemory(False)
        std::function<void()> fillList;      // value 90: the main window's lstVirList gets VirusNames
        std::function<void()> showMain;      // after the fade: the main window, modeless
        std::function<void(DWORD milliseconds)> sleep;
        std::function<void(HWND window, std::int16_t level)> setOpacity;
    };

    frmLoading() = default;
    ~frmLoading() override { Destroy(); }

    Steps steps;
    // The named mutex that marks a running copy of the program.
    std::string instanceName;

    // Creates the window hidden and runs its loading steps. False when another copy of the
    // program runs (then the end of the process has been requested and the window is gone) or
    // when the window cannot be made.
    bool Load(HWND owner);
    // Closes the window and stops its timers; nothing when it isn't open.
    void Unload();

    ui::Label lblLoad;
    ui::Label lblStart[1];
    ui::XPProgressBar prgLoad;
    ui::Timer tmrMain, tmrStart, tmrFadeout;
    std::int16_t OpacityLevel = 255;

    // Event handlers.
    void Form_MouseMove();
    void tmrMain_Timer();
    void tmrStart_Timer();
    void tmrFadeout_Timer();

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;
    void OnDestroy() override;
    bool OnClose() override;

private:
    void StopTimers();
    // A fixed pause that does `work` first and then sleeps for what is left of it.
    void PauseWith(const std::function<void()>& work, DWORD milliseconds);
};

namespace shell {

// The name of the mutex that marks a running copy, in the namespace of the logged-on session.
extern const char* const kInstanceMutexName;

// True when no other process holds the named mutex; this process holds it from then on, until
// it ends. A failure to make the mutex counts as no other copy.
bool IsFirstInstance(const std::string& mutexName);

// The warning after loading a database that gave no entry (unreadable, empty, or with lines
// that don't end in CR LF): OK only, an exclamation icon, owned by `owner`. Nothing otherwise.
constexpr const char* kNoSignaturesTitle = "Ovan Antimalware";
constexpr const char* kNoSignaturesText = "The virus database holds no signatures. Scans will not detect anything.";
void WarnWhenNoSignatures(std::size_t entries, HWND owner);

// The warning after loading a database with entries whose signature every file shorter than 512
// bytes or every unreadable file has (MatchesAnyFile, engine/signature.h): one box naming up to
// five of them, OK only, an exclamation icon, owned by `owner`. Nothing otherwise.
constexpr const char* kAnyFileTitle = "Ovan Antimalware";
constexpr std::size_t kAnyFileNamesShown = 5;
// The box's text; empty when the database holds no such entry.
std::string AnyFileSignaturesText(const VirusDatabase& database);
void WarnOfAnyFileSignatures(const VirusDatabase& database, HWND owner);

}  // namespace shell
