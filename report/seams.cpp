/*
 * Supplies the default target of each outside call of the report windows. Each pointer starts at a
 * function here that makes the real system call, and a test may point it somewhere else.
 */
#include "report/seams.h"

#include <string>

#include "base/handles.h"

namespace report::seams {

namespace {

BOOL SaveFileDialogNow(OPENFILENAMEA* dialog) { return ::GetSaveFileNameA(dialog); }

BOOL StartProgramNow(const char* application, const char* commandLine, int show) {
    std::string line = commandLine;  // CreateProcessA may write into its command line
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = WORD(show);
    PROCESS_INFORMATION started{};
    // On failure nothing was started and there is no handle to close, so FALSE is returned at once
    // and GetLastError still holds the cause.
    if (!::CreateProcessA(application, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return FALSE;
    UniqueKernelHandle process(started.hProcess), thread(started.hThread);  // not waited for
    return TRUE;
}

BOOL SoundBeepNow(DWORD frequency, DWORD milliseconds) { return ::Beep(frequency, milliseconds); }

}  // namespace

BOOL (*SaveFileDialog)(OPENFILENAMEA*) = &SaveFileDialogNow;
BOOL (*StartProgram)(const char*, const char*, int) = &StartProgramNow;
BOOL (*SoundBeep)(DWORD, DWORD) = &SoundBeepNow;

}  // namespace report::seams
