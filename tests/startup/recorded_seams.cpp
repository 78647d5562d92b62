/*
 * Records what the program gives each seam and answers in the way the tests choose. A static
 * initialiser installs the replacements before main(): ending the process, the shell, the
 * notification area, the Windows exit and message boxes. Every call is also noted in `order`, so
 * tests can check the sequence across different kinds of call. Clear wipes every record between
 * tests and turns refuseAdds off again. PumpUntil and Pump run the message loop, so that timers
 * and posted messages reach the windows under test.
 */
#include "tests/startup/recorded_seams.h"

#include <cstring>

#include "shell/seams.h"
#include "ui/message_pump.h"
#include "ui/msgbox.h"

namespace recorded {

std::vector<NotifyCall> notifications;
std::vector<ShellCall> shellCalls;
std::vector<WindowsExitCall> windowsExits;
std::vector<UINT> ends;
std::vector<Question> questions;
std::vector<int> answers;
std::vector<std::string> order;
bool refuseAdds = false;

void Clear() {
    notifications.clear();
    shellCalls.clear();
    windowsExits.clear();
    ends.clear();
    questions.clear();
    answers.clear();
    order.clear();
    refuseAdds = false;
}

namespace {

void End(UINT code) {
    ends.push_back(code);
    order.push_back("end " + std::to_string(code));
}

HINSTANCE Shell(HWND owner, const char* operation, const char* file, const char* parameters, const char* folder,
                int show) {
    shellCalls.push_back({owner, operation == nullptr, file ? file : "", parameters == nullptr,
                          parameters ? parameters : "", folder == nullptr, folder ? folder : "", show});
    order.push_back("shell");
    // Any value above 32 is what ShellExecute returns for success, so callers take the call as
    // done.
    return reinterpret_cast<HINSTANCE>(42);
}

BOOL Notify(DWORD message, NOTIFYICONDATAA* record) {
    NotifyCall call{message, {}, {}, {}};
    std::memcpy(&call.record, record, sizeof call.record);
    // Balloon text exists only in records of the second version or later that have NIF_INFO set.
    // strnlen keeps the copy inside the fixed buffers even when they are not terminated.
    if (record->cbSize >= NOTIFYICONDATAA_V2_SIZE && (record->uFlags & NIF_INFO)) {
        call.infoTitle.assign(record->szInfoTitle, strnlen(record->szInfoTitle, sizeof record->szInfoTitle));
        call.info.assign(record->szInfo, strnlen(record->szInfo, sizeof record->szInfo));
    }
    notifications.push_back(call);
    order.push_back("notify " + std::to_string(message));
    // Only NIM_ADD is refused, which lets a test check how the program copes with an icon the
    // shell would not add. Later modify or delete calls still succeed.
    return refuseAdds && message == NIM_ADD ? FALSE : TRUE;
}

BOOL WindowsExit(UINT flags, DWORD reason) {
    windowsExits.push_back({flags, reason});
    order.push_back("windows exit");
    return TRUE;
}

int Ask(HWND owner, const std::string& text, const std::string& title, UINT flags) {
    questions.push_back({owner, text, title, flags});
    order.push_back("question");
    // Answers are used front first. A test that queues none gets IDNO, so an unexpected question
    // never confirms anything.
    if (answers.empty()) return IDNO;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

// Before main(): no test of this executable can reach the real calls.
const bool kReplaced = [] {
    shell::seams::EndProcess = &End;
    shell::seams::ShellExecute = &Shell;
    shell::seams::NotifyIcon = &Notify;
    shell::seams::WindowsExit = &WindowsExit;
    ui::SetMessageBoxHandler(&Ask);
    return true;
}();

}  // namespace

}  // namespace recorded

bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds) {
    const DWORD start = ::GetTickCount();
    while (!done()) {
        // done() is checked once more at the deadline, so a condition met during the last pass
        // still counts. The unsigned subtraction stays correct across a GetTickCount wrap.
        if (::GetTickCount() - start > milliseconds) return done();
        ui::DoEvents();
        ::Sleep(1);
    }
    return true;
}

void Pump(DWORD milliseconds) {
    (void)PumpUntil([] { return false; }, milliseconds);
}
