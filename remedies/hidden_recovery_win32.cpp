/*
 * Implements the recovery's file-system interface with the wide Windows calls on extended-form
 * paths, and adds an ANSI entry point that widens the folder text before running the shared
 * recovery.
 */
#include "remedies/hidden_recovery_win32.h"

#include <windows.h>

#include "base/code_page.h"
#include "base/handles.h"
#include "base/long_path.h"
#include "base/text.h"

namespace {

// cFileName up to its first NUL.
std::wstring NameOf(const WIN32_FIND_DATAW& data) {
    return TrimAtNull(std::wstring(data.cFileName, sizeof data.cFileName / sizeof data.cFileName[0]));
}

}  // namespace

void WindowsRecoveryFiles::Search(const RecoveryPath& pattern,
                                  const std::function<bool(const RecoveryEntry&)>& visit) {
    WIN32_FIND_DATAW data{};
    UniqueFind search(::FindFirstFileW(ExtendedPath(pattern).c_str(), &data));
    // A pattern that can't be searched yields no entries, as the interface requires.
    if (!search) return;
    do {
        // For a reparse point, dwReserved0 holds its tag.
        const std::uint32_t tag = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
        // Returning here stops at once when visit declines, with no further FindNextFileW call.
        if (!visit(RecoveryEntry{NameOf(data), data.dwFileAttributes, tag})) return;
    } while (::FindNextFileW(search.get(), &data));
}

bool WindowsRecoveryFiles::GetAttributes(const RecoveryPath& path, std::uint32_t& attributes) {
    const DWORD value = ::GetFileAttributesW(ExtendedPath(path).c_str());
    // On failure attributes is left untouched, and the caller leaves the entry as it is.
    if (value == INVALID_FILE_ATTRIBUTES) return false;
    attributes = value;
    return true;
}

void WindowsRecoveryFiles::SetAttributes(const RecoveryPath& path, std::uint32_t attributes) {
    // A refusal (access denied, a vanished entry) leaves the entry as it was; nothing to report.
    (void)::SetFileAttributesW(ExtendedPath(path).c_str(), attributes);
}

void RecoverHidden(const std::string& folder, SpinnerLabel& label, const bool& stopRequested,
                   const std::function<void()>& letMessagesRun) {
    WindowsRecoveryFiles files;
    // The shared recovery works only on wide paths; WidenAnsi converts the system-code-page text
    // first.
    RecoverHidden(files, WidenAnsi(folder), label, stopRequested, letMessagesRun);
}
