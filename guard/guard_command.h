// The guard's choices and the command line that carries them: "/guard" followed by what differs
// from the defaults. The value under the Run key is that command line, so it is where the choices
// live between runs; nothing else is stored. Plain C++.
//
//   "<program>" /guard                       the defaults: drives scanned, the Downloads folder watched
//   "<program>" /guard /nodrives             no drive scan, the default folder
//   "<program>" /guard "D:\In" "E:\Mail"     these folders instead of the default one
//   "<program>" /guard /nofolders            no folder watched
#pragma once

#include <string>
#include <vector>

namespace guard {

// The name of the value under HKCU\Software\Microsoft\Windows\CurrentVersion\Run.
constexpr wchar_t kRunValueName[] = L"Ovan Antimalware";
constexpr wchar_t kGuardSwitch[] = L"/guard";

struct GuardChoices {
    bool scanDrives = true;
    std::vector<std::wstring> folders;  // watched, each with its subfolders

    bool operator==(const GuardChoices& other) const {
        return scanDrives == other.scanDrives && folders == other.folders;
    }
    bool operator!=(const GuardChoices& other) const { return !(*this == other); }
};

// The defaults: drives scanned, `defaultFolder` watched (none when it is empty).
GuardChoices DefaultChoices(const std::wstring& defaultFolder);

// True for "/guard" in any case of letters.
bool IsGuardSwitch(const std::wstring& argument);

// The arguments after "/guard". Folders are kept as given but for trailing backslashes ("D:\"
// stays); repeated folders (ignoring case) count once; switches it doesn't know are passed over.
GuardChoices ParseGuardArguments(const std::vector<std::wstring>& arguments, const std::wstring& defaultFolder);

// One argument quoted so that SplitCommandLine gives it back unchanged.
std::wstring QuoteArgument(const std::wstring& argument);

// The whole command line: the program quoted, "/guard", then what differs from the defaults.
std::wstring GuardCommandLine(const std::wstring& programPath, const GuardChoices& choices,
                              const std::wstring& defaultFolder);

// True when the command line `data` starts the program at `programPath` (the same path, ignoring
// the case of ASCII letters and "/" for "\").
bool StartsProgram(const std::wstring& data, const std::wstring& programPath);

// The choices of a Run value: true when it starts this program with "/guard" as its first
// argument; `choices` are then what it says.
bool ParseGuardCommandLine(const std::wstring& data, const std::wstring& programPath,
                           const std::wstring& defaultFolder, GuardChoices& choices);

// True when the two name the same folder (ASCII letters in any case, "/" for "\").
bool SameFolder(const std::wstring& a, const std::wstring& b);

// A folder as the choices keep it: without trailing backslashes, except after a drive ("D:\").
std::wstring NormalFolder(const std::wstring& folder);

}  // namespace guard
