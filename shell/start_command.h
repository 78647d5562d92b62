// What ovanantimal is asked to do by its command line: start as usual, start and scan folders,
// drives or files at once (Explorer's verb, "Send To", a shortcut), or add or remove its entry in
// the context menu of folders and drives. Plain C++.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace shell {

enum class StartAction { Start, ScanPath, Register, Unregister, Guard };

struct StartCommand {
    StartAction action = StartAction::Start;
    std::wstring path;                // ScanPath: the first path, as it was handed over
    std::vector<std::wstring> paths;  // ScanPath: every path, in the order given
    bool quiet = false;               // Register, Unregister: "--quiet", no message
    std::vector<std::wstring> guardArguments;  // Guard: the arguments after "/guard"
};

// The command line as GetCommandLineW gives it: nothing after the program's name is a plain
// start; "/register" and "/unregister" (in any case, "--quiet" after them) are the context-menu
// entry; "/guard" (in any case) as the first argument starts the guard hidden, with the
// arguments after it; anything else names the paths to scan. Paths are separated by white space outside
// quotes, as "Send To" hands several over; quotes are taken out, backslashes are literal (so
// "D:\" stays D:\). An unquoted text with spaces that names one existing path as a whole, where
// its pieces don't (`exists`, handed the resolved path), stays one path, as before.
StartCommand ParseStartCommand(const std::wstring& commandLine,
                               const std::function<bool(const std::wstring&)>& exists = nullptr);

// `path` as a full path, resolved against `folder` (a full path: the current folder of the
// program that was started): "x" and "..\x" below it, "\x" on its drive, "D:x" on drive D: (its
// root unless `folder` lies on D:), "/" as "\"; "." and ".." parts taken out (never above the
// root); a trailing backslash stays as given. "C:" alone is the drive's root.
// Extended paths ("\\?\...") are kept as they are.
std::wstring ResolvePath(const std::wstring& folder, const std::wstring& path);

// WM_COPYDATA's dwData for a path handed to the running copy (UTF-16, without the final NUL).
constexpr unsigned long kScanPathData = 0x4F564153;  // "OVAS"
// WM_COPYDATA's dwData for paths handed to the running copy: the sender's current folder, then
// each path as given, each followed by a NUL (UTF-16).
constexpr unsigned long kScanPathsData = 0x4F56414D;  // "OVAM"
// WM_COPYDATA's dwData of a plain second start: the running copy comes to the front.
constexpr unsigned long kShowData = 0x4F564146;  // "OVAF"

// The block of kScanPathsData, and the folder and paths back from it (false: not such a block).
std::wstring PathsBlock(const std::wstring& folder, const std::vector<std::wstring>& paths);
bool ReadPathsBlock(const std::wstring& block, std::wstring& folder, std::vector<std::wstring>& paths);

}  // namespace shell
