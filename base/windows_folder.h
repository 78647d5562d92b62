// Where Windows itself lies. Windows build only (base/windows_folder_win32.cpp); the header is plain C++.
#pragma once

#include <string>

// The shared Windows folder ("C:\WINDOWS"), where Notepad and the system's programs are. On a
// terminal server GetWindowsDirectory names the user's private Windows folder instead, which holds
// none of them. The empty text when it can't be told.
std::string SystemWindowsFolder();
