// System DLLs loaded at run time come from the system folder alone, both ways (the system-folder
// search of newer systems and the full path of older ones): a DLL of the same name elsewhere on
// the search path is never loaded.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "base/system_library_win32.h"
#include "tests/support/remote.h"
#include "tests/support/temp_dir.h"

namespace {

std::string FileOf(const UniqueModule& module) {
    char name[MAX_PATH + 1] = "";
    const DWORD length = ::GetModuleFileNameA(module.get(), name, MAX_PATH);
    return std::string(name, length < MAX_PATH ? length : 0);
}

std::string SystemFolder() {
    char folder[MAX_PATH + 1] = "";
    const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder, length < MAX_PATH ? length : 0);
}

bool SameText(const std::string& a, const std::string& b) { return ::lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// SetDllDirectoryA (XP SP1): a folder searched for a bare name after the program's own.
bool SetDllFolder(const char* folder) {
    using SetDllDirectoryFunction = BOOL(WINAPI*)(const char*);
    const auto set = reinterpret_cast<SetDllDirectoryFunction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "SetDllDirectoryA")));
    return set && set(folder);
}

}  // namespace

TEST(LoadSystemLibrary, OnlyTheSystemFolderIsSearched) {
    // A DLL that leaves planted.txt beside itself when loaded, in a folder on the search path.
    TempDir planted;
    ASSERT_TRUE(::CopyFileA((TestBinaryFolder() + "..\\planted\\wininet.dll").c_str(), (planted / "ovaplanted.dll").c_str(),
                            FALSE));
    ASSERT_TRUE(SetDllFolder(planted.path().c_str()));
    {
        // A bare name finds it: the fixture is live.
        const UniqueModule bare(::LoadLibraryA("ovaplanted.dll"));
        EXPECT_TRUE(bare);
        EXPECT_NE(::GetFileAttributesA((planted / "planted.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    }
    ASSERT_TRUE(::DeleteFileA((planted / "planted.txt").c_str()));
    for (const bool systemSearch : {true, false}) {
        SCOPED_TRACE(systemSearch ? "system-folder search" : "full path");
        EXPECT_FALSE(LoadSystemLibrary("ovaplanted.dll", systemSearch));
        EXPECT_EQ(::GetFileAttributesA((planted / "planted.txt").c_str()), INVALID_FILE_ATTRIBUTES);
        const UniqueModule wininet = LoadSystemLibrary("wininet.dll", systemSearch);
        ASSERT_TRUE(wininet);
        EXPECT_TRUE(SameText(FileOf(wininet), SystemFolder() + "\\wininet.dll")) << FileOf(wininet);
        EXPECT_TRUE(::GetProcAddress(wininet.get(), "InternetOpenW"));
    }
    EXPECT_TRUE(SetDllFolder(nullptr));
}
