// The calls of the report windows that reach beyond the program: the Save dialog, starting
// Notepad and the beeps. They go through these pointers so that tests can see them made without
// their effect.
#pragma once

#include <windows.h>
#include <commdlg.h>

namespace report::seams {

// GetSaveFileNameA by default.
extern BOOL (*SaveFileDialog)(OPENFILENAMEA* dialog);
// CreateProcessA by default: starts `application` (a full path, never searched for) with this
// command line, its first window shown as `show`; the handles it returns are closed at once.
extern BOOL (*StartProgram)(const char* application, const char* commandLine, int show);
// Beep by default.
extern BOOL (*SoundBeep)(DWORD frequency, DWORD milliseconds);

}  // namespace report::seams
