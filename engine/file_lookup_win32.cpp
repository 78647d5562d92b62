// The lookups of files and the program's folder: apart from the loading of HVX.EVD
// (database_win32.cpp), so that a program that loads its database otherwise (ovanscan) needs no
// shell path functions, whose library Windows would load at every start.
#include "engine/database_win32.h"

#include <windows.h>

#include "base/code_page.h"
#include "base/long_path.h"
#include "engine/signature.h"
#include "engine/whole_file_win32.h"

bool IsExistingFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(ExtendedPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ProgramFolder() {
    char name[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, name, MAX_PATH);
    std::string folder(name, length < MAX_PATH ? length : 0);  // a cut-off name is no folder
    const std::size_t slash = folder.find_last_of('\\');
    folder.resize(slash == std::string::npos ? 0 : slash);
    return folder;
}

bool VirusDatabase::FindSignature(const std::string& path) {
    WholeFileOnDisk file(WidenAnsi(path));
    return Find(FileSignature(path), &file);
}

bool FindSignature(const std::string& path) { return ProgramVirusDatabase().FindSignature(path); }
