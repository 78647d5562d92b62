// What ovanantimal is asked to do by its command line: start as usual, start and scan a folder or
// drive at once (Explorer's verb, "Send To", a shortcut), or add or remove its entry in the context
// menu of folders and drives. Plain C++.
#pragma once

#include <string>
#include <vector>

namespace shell {

enum class StartAction { Start, ScanPath, Register, Unregister, Guard };

struct StartCommand {
    StartAction action = StartAction::Start;
    std::wstring path;  // ScanPath: the folder or drive, as it was handed over
    std::vector<std::wstring> guardArguments;  // Guard: the arguments after "/guard"
};

// The command line as GetCommandLineW gives it: nothing after the program's name is a plain
// start; "/register" and "/unregister" (in any case) are the context-menu entry; anything else is
// the one path to scan; "/guard" (in any case) as the first argument starts the guard hidden,
// with the arguments after it.
StartCommand ParseStartCommand(const std::wstring& commandLine);

// WM_COPYDATA's dwData for a path handed to the running copy (UTF-16, without the final NUL).
constexpr unsigned long kScanPathData = 0x4F564153;  // "OVAS"

}  // namespace shell
