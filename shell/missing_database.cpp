/*
 * Builds the start-up actions for a missing signature database: the caller's splash hider, an
 * ownerless message box per message, then the end of the process.
 */
#include "shell/missing_database.h"

#include <windows.h>

#include <utility>

namespace shell {

MissingDatabaseActions ProgramMissingDatabaseActions(std::function<void()> hideSplash) {
    MissingDatabaseActions actions;
    actions.hideSplash = std::move(hideSplash);
    actions.showMessage = [](const std::string& text, const std::string& title, unsigned style) {
        (void)::MessageBoxA(nullptr, text.c_str(), title.c_str(), style);  // OK is the only answer
    };
    // Exit code 1, the same code Program::Run returns when start-up fails.
    actions.endProgram = [] { ::ExitProcess(1); };
    return actions;
}

}  // namespace shell
