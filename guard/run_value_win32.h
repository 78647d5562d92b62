// The guard's value under HKCU\Software\Microsoft\Windows\CurrentVersion\Run ("Ovan Antimalware"),
// whose command line holds the guard's choices (guard/guard_command.h). Windows build only.
#pragma once

#include <string>

#include "guard/guard_command.h"

namespace guard {

// The value's text; false when there is none (or it can't be read).
bool ReadRunValue(std::wstring& data);
// Sets the value (REG_SZ); false with `error` saying why.
bool WriteRunValue(const std::wstring& data, std::wstring& error);
// Removes the value; true also when there was none.
bool RemoveRunValue(std::wstring& error);

// What "/unregister" does about the value: removes it when it starts the program at
// `programPath` (a value of another copy stays). `removed` says whether it went.
bool RemoveRunValueOf(const std::wstring& programPath, bool& removed, std::wstring& error);

// The Downloads folder of the user (the shell's known folder; on Windows before Vista, the
// "Downloads" folder in the user's profile); empty when neither is known.
std::wstring DownloadsFolder();

// The full path of the running program.
std::wstring ProgramFilePath();

}  // namespace guard
