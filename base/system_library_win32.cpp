#include "base/system_library_win32.h"

#include <string>

namespace {

// LoadLibraryEx knows LOAD_LIBRARY_SEARCH_SYSTEM32 where AddDllDirectory is: Windows 8 and later,
// and Vista and 7 with the update that brought both. Older systems refuse the flag.
bool SystemSearchKnown() {
    static const bool known =
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "AddDllDirectory") != nullptr;
    return known;
}

}  // namespace

UniqueModule LoadSystemLibrary(const char* name) { return LoadSystemLibrary(name, SystemSearchKnown()); }

UniqueModule LoadSystemLibrary(const char* name, bool systemSearchKnown) {
    if (systemSearchKnown) return UniqueModule(::LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    char folder[MAX_PATH + 1] = "";
    const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return UniqueModule();
    // By its full path; the altered search has the DLLs it needs looked for in its own folder
    // rather than the program's.
    const std::string path = std::string(folder, length) + "\\" + name;
    return UniqueModule(::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}
