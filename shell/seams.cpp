#include "shell/seams.h"

#include <shellapi.h>

namespace shell::seams {

namespace {
void EndProcessNow(UINT exitCode) { ::ExitProcess(exitCode); }
HINSTANCE ShellExecuteNow(HWND owner, const char* operation, const char* file, const char* parameters,
                          const char* folder, int show) {
    return ::ShellExecuteA(owner, operation, file, parameters, folder, show);
}
}  // namespace

void (*EndProcess)(UINT exitCode) = &EndProcessNow;
HINSTANCE (*ShellExecute)(HWND, const char*, const char*, const char*, const char*, int) = &ShellExecuteNow;

}  // namespace shell::seams
