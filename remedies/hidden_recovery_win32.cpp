#include "remedies/hidden_recovery_win32.h"

#include <windows.h>

#include "base/handles.h"

namespace {

std::wstring Widen(const std::string& text) {
    if (text.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(std::size_t(length), L'\0');
    (void)::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), &wide[0], length);
    return wide;
}

// cFileName up to its first NUL.
std::wstring NameOf(const WIN32_FIND_DATAW& data) {
    std::wstring name(data.cFileName, sizeof data.cFileName / sizeof data.cFileName[0]);
    const std::size_t end = name.find(L'\0');
    if (end != std::wstring::npos) name.resize(end);
    return name;
}

}  // namespace

void WindowsRecoveryFiles::Search(const RecoveryPath& pattern,
                                  const std::function<bool(const RecoveryEntry&)>& visit) {
    WIN32_FIND_DATAW data{};
    UniqueFind search(::FindFirstFileW(pattern.c_str(), &data));
    if (!search) return;
    do {
        if (!visit(RecoveryEntry{NameOf(data), data.dwFileAttributes})) return;
    } while (::FindNextFileW(search.get(), &data));
}

bool WindowsRecoveryFiles::GetAttributes(const RecoveryPath& path, std::uint32_t& attributes) {
    const DWORD value = ::GetFileAttributesW(path.c_str());
    if (value == INVALID_FILE_ATTRIBUTES) return false;
    attributes = value;
    return true;
}

void WindowsRecoveryFiles::SetAttributes(const RecoveryPath& path, std::uint32_t attributes) {
    // A refusal (access denied, a vanished entry) leaves the entry as it was; nothing to report.
    (void)::SetFileAttributesW(path.c_str(), attributes);
}

void RecoverHidden(const std::string& folder, SpinnerLabel& label, const bool& stopRequested,
                   const std::function<void()>& letMessagesRun) {
    WindowsRecoveryFiles files;
    RecoverHidden(files, Widen(folder), label, stopRequested, letMessagesRun);
}
