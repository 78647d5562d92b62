/*
 * Reads, writes and removes the guard's value under the current user's Run key, and finds the
 * user's Downloads folder and this program's own path. Each registry function opens the key with
 * only the access it needs and gives the handle to UniqueRegKey, so it is closed on every return.
 * Write and removal failures fill `error` with the key path and the registry code.
 */
#include "guard/run_value_win32.h"

#include <windows.h>

#include <vector>

#include "base/handles.h"
#include "base/system_library_win32.h"

namespace guard {

namespace {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Code 2 gives "registry error 2".
std::wstring Reason(LONG code) {
    // Through the narrow text: the wide formatting of the C runtime is not on the oldest Windows.
    const std::string number = std::to_string(code);
    return L"registry error " + std::wstring(number.begin(), number.end());
}

}  // namespace

bool ReadRunValue(std::wstring& data) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    UniqueRegKey owner(key);
    // The first query passes no buffer, only learning the type and the size in bytes; other types
    // and values over 64 KiB are refused.
    DWORD type = 0, size = 0;
    if (::RegQueryValueExW(key, kRunValueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size > 65536)
        return false;
    // One zeroed character beyond the stored size guarantees a terminator: a 7-byte value gives 3
    // + 1 characters, and the second query may fill only `size` bytes.
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(key, kRunValueName, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    data.assign(text.data());  // up to the first NUL, whether the value carried one or not
    return true;
}

bool WriteRunValue(const std::wstring& data, std::wstring& error) {
    HKEY key = nullptr;
    // Creates the Run key when it is missing, so the first registration can't fail on that.
    LONG result = ::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                    nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) {
        error = std::wstring(L"HKEY_CURRENT_USER\\") + kRunKey + L": " + Reason(result);
        return false;
    }
    UniqueRegKey owner(key);
    result = ::RegSetValueExW(key, kRunValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                              DWORD((data.size() + 1) * sizeof(wchar_t)));
    if (result != ERROR_SUCCESS) {
        error = std::wstring(L"HKEY_CURRENT_USER\\") + kRunKey + L"\\" + kRunValueName + L": " + Reason(result);
        return false;
    }
    return true;
}

bool RemoveRunValue(std::wstring& error) {
    HKEY key = nullptr;
    LONG result = ::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key);
    // No key means no value, which counts as removed.
    if (result == ERROR_FILE_NOT_FOUND) return true;
    if (result != ERROR_SUCCESS) {
        error = std::wstring(L"HKEY_CURRENT_USER\\") + kRunKey + L": " + Reason(result);
        return false;
    }
    UniqueRegKey owner(key);
    result = ::RegDeleteValueW(key, kRunValueName);
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
        error = std::wstring(L"HKEY_CURRENT_USER\\") + kRunKey + L"\\" + kRunValueName + L": " + Reason(result);
        return false;
    }
    return true;
}

bool RemoveRunValueOf(const std::wstring& programPath, bool& removed, std::wstring& error) {
    removed = false;
    std::wstring data;
    // An unreadable value or one starting another program returns true with `removed` false; only
    // a failed deletion returns false.
    if (!ReadRunValue(data) || !StartsProgram(data, programPath)) return true;
    if (!RemoveRunValue(error)) return false;
    removed = true;
    return true;
}

std::wstring DownloadsFolder() {
    // SHGetKnownFolderPath and FOLDERID_Downloads came with Vista: looked up at run time.
    using GetKnownFolderPath = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, PWSTR*);
    static const GUID kDownloads = {0x374DE290, 0x123F, 0x4565, {0x91, 0x64, 0x39, 0xC4, 0x92, 0x5E, 0x46, 0x7B}};
    const UniqueModule shell = LoadSystemLibrary("shell32.dll");
    const UniqueModule ole = LoadSystemLibrary("ole32.dll");
    const auto known = SystemFunction<GetKnownFolderPath>(shell, "SHGetKnownFolderPath");
    using FreeTask = void(WINAPI*)(void*);
    const auto free = SystemFunction<FreeTask>(ole, "CoTaskMemFree");
    PWSTR path = nullptr;
    std::wstring folder;
    // Any missing function or failed call leaves `folder` empty and falls through to the profile.
    if (known && free && SUCCEEDED(known(kDownloads, 0, nullptr, &path)) && path) folder = path;
    // Freed whenever a path came back, even when the call's result was not a success.
    if (path && free) free(path);
    if (!folder.empty()) return folder;
    wchar_t profile[MAX_PATH] = L"";
    const DWORD length = ::GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
    // A variable that doesn't fit makes GetEnvironmentVariableW return the size it needs, at least
    // MAX_PATH, so that case yields an empty folder as well.
    if (length == 0 || length >= MAX_PATH) return L"";
    return std::wstring(profile) + L"\\Downloads";
}

std::wstring ProgramFilePath() {
    std::wstring name(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, &name[0], DWORD(name.size()));
    // A truncated name makes the length equal the buffer size, and the result is then empty rather
    // than cut short.
    name.resize(length < name.size() ? length : 0);
    return name;
}

}  // namespace guard
