#include "base/temp_file.h"

#include <windows.h>

#include <cwchar>

#include "base/long_path.h"
#include "base/text.h"

UniqueFile CreateTemporaryFile(const std::wstring& folder, const std::wstring& prefix, std::wstring& path) {
    // Names start at a value of this moment and this process, so two writers rarely meet; a name
    // that is taken is passed over, any other failure ends the attempt.
    unsigned long unique = ::GetTickCount() ^ (::GetCurrentProcessId() << 16);
    const std::wstring base = AddBackslash(folder) + prefix;
    for (int tries = 0; tries < 1000; ++tries, ++unique) {
        wchar_t hex[16];
        std::swprintf(hex, sizeof hex / sizeof hex[0], L"%08lX.tmp", unique & 0xFFFFFFFFul);
        const std::wstring name = base + hex;
        UniqueFile file(::CreateFileW(ExtendedPath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) {
            path = name;
            return file;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    return UniqueFile();
}
