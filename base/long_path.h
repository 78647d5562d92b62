// Paths as the file system calls take them. The program keeps and shows paths in their ordinary
// form ("C:\Data\x.exe", "\\server\share\x.exe"); every wide file call is handed the extended form
// ("\\?\C:\Data\x.exe", "\\?\UNC\server\share\x.exe"), which has no 260-character limit and
// takes a name as it stands: "aux.exe" is a file, not the device AUX, and a trailing dot or space
// is kept. Plain C++: no Windows headers.
#pragma once

#include <string>

// The extended form of an absolute path: "\\?\" before a drive path, "\\?\UNC\" in place of the
// "\\" of a network path; forward slashes become backslashes and "." and ".." parts are resolved,
// since the extended form takes neither; every other name stays as it is.
// A path already in extended or device form ("\\?\", "\\.\") and a relative path are returned as
// they are: a relative one has no extended form.
std::wstring ExtendedPath(const std::wstring& path);

// The ordinary form of a path that may be in extended form: the inverse of ExtendedPath for the
// paths it makes; any other path is returned as it is.
std::wstring OrdinaryPath(const std::wstring& path);
