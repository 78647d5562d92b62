#include "ui/entry_guard.h"

#include <windows.h>

#include <exception>

#include "ui/msgbox.h"

namespace ui {

std::string UnexpectedErrorText(const std::string& program, const std::string& what) {
    return program + " met an unexpected error and has to close:\r\n\r\n" + what;
}

int RunGuarded(const std::string& program, const std::function<int()>& body) {
    std::string what;
    try {
        return body();
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "an exception of an unknown kind";
    }
    ::OutputDebugStringA((UnexpectedErrorText(program, what) + "\n").c_str());
    // No owner: the program's windows may be in any state by now.
    (void)MsgBox(nullptr, UnexpectedErrorText(program, what), program, MB_OK | MB_ICONHAND | MB_SETFOREGROUND);  // OK only
    return 1;
}

}  // namespace ui
