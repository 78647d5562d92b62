// The system's folder chooser.
#pragma once

#include <windows.h>

#include <string>

namespace shell {

// Lets the user choose a drive or folder; returns its path (C:\ for a drive, C:\Windows for a
// folder), or the empty text when the user cancels, chooses an item without a file-system path
// (the computer itself, the control panel) or anything fails.
std::string BrowseForFolder(HWND owner, const std::string& title);

}  // namespace shell
