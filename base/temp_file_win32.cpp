#include "base/temp_file.h"

#include <windows.h>

#include "base/long_path.h"
#include "base/text.h"

UniqueFile CreateTemporaryFile(const std::wstring& folder, const std::wstring& prefix, std::wstring& path) {
    // Names start at a value of this moment and this process, so two writers rarely meet; a name
    // that is taken is passed over, any other failure ends the attempt.
    unsigned long unique = ::GetTickCount() ^ (::GetCurrentProcessId() << 16);
    const std::wstring base = AddBackslash(folder) + prefix;
    for (int tries = 0; tries < 1000; ++tries, ++unique) {
        // Eight hexadecimal digits by hand: the C library's wide formatting would import functions
        // the oldest supported Windows lacks.
        std::wstring name = base;
        for (int shift = 28; shift >= 0; shift -= 4) name += L"0123456789ABCDEF"[(unique >> shift) & 0xF];
        name += L".tmp";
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
