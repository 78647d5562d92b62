// The entries of the main window's extension list (cboExt), in its order. The first five
// characters of an entry are the name pattern of the extension mode ("*.EXE"); the whole entry is
// what the report names. The console scanner's --extension chooses among the same entries.
#pragma once

inline constexpr const char* kExtensionEntries[] = {
    "*.BAT - MS-DOS Batch File",   "*.CMD - Windows NT Command Script", "*.COM - MS-DOS Application",
    "*.DLL - Application Extension", "*.EXE - Application",             "*.OCX - ActiveX Control",
    "*.PIF - Shortcut to MS-DOS Program", "*.SCR - Screen Saver"};
