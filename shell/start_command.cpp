#include "shell/start_command.h"

#include "base/command_line.h"

namespace shell {

namespace {

bool SameSwitch(const std::wstring& text, const wchar_t* name) {
    const std::wstring wanted = name;
    if (text.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
        if (c != wanted[i]) return false;
    }
    return true;
}

}  // namespace

StartCommand ParseStartCommand(const std::wstring& commandLine) {
    StartCommand command;
    const std::wstring argument = SinglePathArgument(commandLine);
    if (argument.empty()) return command;
    const std::vector<std::wstring> arguments = SplitCommandLine(commandLine);
    if (arguments.size() >= 2 && SameSwitch(arguments[1], L"/guard")) {
        command.action = StartAction::Guard;
        command.guardArguments.assign(arguments.begin() + 2, arguments.end());
        return command;
    }
    if (SameSwitch(argument, L"/register")) {
        command.action = StartAction::Register;
    } else if (SameSwitch(argument, L"/unregister")) {
        command.action = StartAction::Unregister;
    } else {
        command.action = StartAction::ScanPath;
        command.path = argument;
        // "C:" alone names the drive's current folder; Explorer means the drive.
        if (command.path.size() == 2 && command.path[1] == L':') command.path += L'\\';
    }
    return command;
}

}  // namespace shell
