// Every message box of the programs goes through MsgBox, so tests can answer them.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace ui {

using MessageBoxHandler = std::function<int(HWND owner, const std::string& text, const std::string& title, UINT flags)>;

// Shows a message box and returns the button pressed (IDYES, IDNO, ...).
int MsgBox(HWND owner, const std::string& text, const std::string& title, UINT flags);

// Replaces the system's message box (tests); an empty handler brings it back.
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace ui
