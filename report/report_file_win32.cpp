#include "report/report_file.h"

#include <windows.h>

#include <algorithm>

#include "base/handles.h"
#include "base/long_path.h"
#include "engine/database_win32.h"

namespace report {

namespace {

// The folder part of a path ("." for a bare name), where the temporary file must lie so that the
// final move is a rename within one volume.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return ".";
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);  // a root
    return path.substr(0, slash);
}

bool WriteAll(HANDLE file, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const DWORD chunk = DWORD(std::min<std::size_t>(text.size() - done, 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(file, text.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

std::string Formatted(int (*format)(char* buffer, int size)) {
    char buffer[256] = "";
    const int length = format(buffer, int(sizeof buffer));
    return length > 1 ? std::string(buffer, std::size_t(length - 1)) : std::string();  // length counts the NUL
}

}  // namespace

bool WriteTextFile(const std::string& path, const std::string& text) {
    // A read-only file is not to be changed. Windows refuses to move a file over one; Wine
    // doesn't, so it is asked here first.
    const DWORD existing = ::GetFileAttributesA(path.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY)) return false;
    char temporary[MAX_PATH + 1] = "";
    if (!::GetTempFileNameA(FolderOf(path).c_str(), "hvx", 0, temporary)) return false;  // folder missing or read-only
    bool written = false;
    {
        UniqueFile file(::CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
        written = file && WriteAll(file.get(), text) && ::FlushFileBuffers(file.get());
    }
    // A locked target, or a folder of that name, refuses the move and stays as it was.
    if (written && ::MoveFileExA(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    (void)::DeleteFileA(temporary);  // nothing more to do when even that fails
    return false;
}

bool WriteTextFile(const std::wstring& path, const std::string& text) {
    const std::wstring target = ExtendedPath(path);
    const DWORD existing = ::GetFileAttributesW(target.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY)) return false;
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash + 1);
    wchar_t temporary[MAX_PATH + 1] = L"";
    if (!::GetTempFileNameW(folder.c_str(), L"hvx", 0, temporary)) return false;  // folder missing or read-only
    const std::wstring temp = ExtendedPath(temporary);
    bool written = false;
    {
        UniqueFile file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
        written = file && WriteAll(file.get(), text) && ::FlushFileBuffers(file.get());
    }
    if (written && ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    (void)::DeleteFileW(temp.c_str());  // nothing more to do when even that fails
    return false;
}

std::string ReportLogPath() { return ProgramFolder() + "\\HVX.LOG"; }

std::string ReportDate() {
    return Formatted([](char* buffer, int size) {
        return ::GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, nullptr, nullptr, buffer, size);
    });
}

std::string ReportTime() {
    return Formatted([](char* buffer, int size) {
        return ::GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buffer, size);
    });
}

}  // namespace report
