// System DLLs loaded at run time, from the system folder alone. Windows build only.
#pragma once

#include "base/handles.h"

// The system's DLL `name` ("wininet.dll"), and the DLLs it needs, from the system folder: never a
// DLL of that name in the program's folder, the current folder or the PATH, where anyone who can
// write beside a portable copy could have put one. The empty owner when it can't be loaded.
UniqueModule LoadSystemLibrary(const char* name);
// The same with the way chosen: LoadLibraryEx's system-folder search where the system knows it,
// else the DLL's full path in the system folder (the way of older systems, tested on newer ones).
UniqueModule LoadSystemLibrary(const char* name, bool systemSearchKnown);

// The address of `function` in `module` as a pointer of type F; null when it isn't there.
template <typename F>
F SystemFunction(const UniqueModule& module, const char* function) {
    return module ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module.get(), function)))
                  : nullptr;
}
