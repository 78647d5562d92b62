#include "report/report_file.h"

#include <windows.h>

#include <algorithm>

#include "base/code_page.h"
#include "base/handles.h"
#include "base/long_path.h"
#include "base/temp_file.h"
#include "engine/database_win32.h"

namespace report {

namespace {

// The folder part of a path ("." for a bare name), where the temporary file must lie so that the
// final move is a rename within one volume. Split in UTF-16: in a double-byte code page the second
// byte of a character can be 0x5C without being a separator.
std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return L".";
    if (slash == 0 || (slash == 2 && path[1] == L':')) return path.substr(0, slash + 1);  // a root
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
    const std::wstring target = WidenAnsi(path);
    return !target.empty() && WriteTextFile(target, text);
}

bool WriteTextFile(const std::wstring& target, const std::string& text) {
    std::uint32_t error = 0;
    return WriteTextFile(target, text, error);
}

bool WriteTextFile(const std::wstring& target, const std::string& text, std::uint32_t& error) {
    error = 0;
    // A read-only file is not to be changed. Windows refuses to move a file over one; Wine
    // doesn't, so it is asked here first.
    const DWORD existing = ::GetFileAttributesW(ExtendedPath(target).c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY)) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    std::wstring temporary;
    bool written = false;
    {
        UniqueFile file = CreateTemporaryFile(FolderOf(target), L"hvx", temporary);
        if (!file) {  // folder missing or read-only
            error = ::GetLastError();
            return false;
        }
        written = WriteAll(file.get(), text) && ::FlushFileBuffers(file.get());
        if (!written) error = ::GetLastError();
    }
    // A locked target, or a folder of that name, refuses the move and stays as it was.
    if (written) {
        if (::MoveFileExW(ExtendedPath(temporary).c_str(), ExtendedPath(target).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        error = ::GetLastError();
    }
    (void)::DeleteFileW(ExtendedPath(temporary).c_str());  // nothing more to do when even that fails
    if (error == 0) error = ERROR_WRITE_FAULT;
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
