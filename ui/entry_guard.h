// The guard around a program's entry: an exception that nothing else caught ends the program with
// a message that names it, instead of the process vanishing without a word.
#pragma once

#include <functional>
#include <string>

namespace ui {

// Runs `body` and returns its exit code. An exception escaping it is shown in a message box
// titled `program` ("<program> met an unexpected error and has to close: <what>") and gives 1.
int RunGuarded(const std::string& program, const std::function<int()>& body);

// The text of that message for an exception's description.
std::string UnexpectedErrorText(const std::string& program, const std::string& what);

}  // namespace ui
