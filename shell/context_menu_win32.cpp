#include "shell/context_menu.h"

#include <windows.h>

#include "base/handles.h"

namespace shell {

namespace {

// The classes the entry is added to, below HKEY_CURRENT_USER.
const wchar_t* const kClassKeys[] = {L"Software\\Classes\\Directory", L"Software\\Classes\\Drive"};
// A value of the verb's key: how many keys above it (shell, then the class) registering made.
const wchar_t* const kMadeAbove = L"OvanMadeKeys";

bool KeyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    UniqueRegKey owner(key);
    return true;
}

bool SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            DWORD((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

DWORD ReadMadeAbove(const std::wstring& verbPath) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, verbPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    UniqueRegKey owner(key);
    DWORD made = 0, type = 0, size = sizeof made;
    if (::RegQueryValueExW(key, kMadeAbove, nullptr, &type, reinterpret_cast<BYTE*>(&made), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return 0;
    return made > 2 ? 2 : made;
}

bool IsEmptyKey(const std::wstring& path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    UniqueRegKey owner(key);
    DWORD subkeys = 0, values = 0;
    if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                           nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    return subkeys == 0 && values == 0;
}

std::wstring Reason(LONG code) {
    // Through the narrow text: the wide formatting of the C runtime is not on the oldest Windows.
    const std::string number = std::to_string(code);
    return L"registry error " + std::wstring(number.begin(), number.end());
}

}  // namespace

bool RegisterContextMenu(const std::wstring& program, std::wstring& error) {
    for (const wchar_t* classKey : kClassKeys) {
        const std::wstring shellPath = std::wstring(classKey) + L"\\shell";
        const std::wstring verbPath = shellPath + L"\\" + kContextMenuVerb;
        // Registered before: what that made stays noted; otherwise count what is made now.
        const DWORD made = KeyExists(verbPath) ? ReadMadeAbove(verbPath)
                           : !KeyExists(classKey)  ? 2
                           : !KeyExists(shellPath) ? 1
                                                   : 0;
        HKEY verb = nullptr;
        LONG result = ::RegCreateKeyExW(HKEY_CURRENT_USER, verbPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_WRITE, nullptr, &verb, nullptr);
        if (result != ERROR_SUCCESS) {
            error = verbPath + L": " + Reason(result);
            return false;
        }
        UniqueRegKey verbOwner(verb);
        HKEY command = nullptr;
        result = ::RegCreateKeyExW(verb, L"command", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &command,
                                   nullptr);
        if (result != ERROR_SUCCESS) {
            error = verbPath + L"\\command: " + Reason(result);
            return false;
        }
        UniqueRegKey commandOwner(command);
        // "%1" quoted: a folder name may hold spaces. The program takes the rest of its command
        // line as the path, so the backslash before the closing quote of a drive ("D:\") stays.
        const bool written = SetText(verb, nullptr, kContextMenuText) &&
                             ::RegSetValueExW(verb, kMadeAbove, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&made),
                                              sizeof made) == ERROR_SUCCESS &&
                             SetText(command, nullptr, L"\"" + program + L"\" \"%1\"");
        if (!written) {
            error = verbPath + L": the values could not be written";
            return false;
        }
    }
    return true;
}

bool UnregisterContextMenu(std::wstring& error) {
    bool removed = true;
    for (const wchar_t* classKey : kClassKeys) {
        const std::wstring shellPath = std::wstring(classKey) + L"\\shell";
        const std::wstring verbPath = shellPath + L"\\" + kContextMenuVerb;
        if (!KeyExists(verbPath)) continue;  // not registered: nothing to take away
        const DWORD made = ReadMadeAbove(verbPath);
        LONG result = ::RegDeleteKeyW(HKEY_CURRENT_USER, (verbPath + L"\\command").c_str());
        if (result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND)
            result = ::RegDeleteKeyW(HKEY_CURRENT_USER, verbPath.c_str());
        if (result != ERROR_SUCCESS) {
            error = verbPath + L": " + Reason(result);
            removed = false;
            continue;
        }
        // The keys registering made, unless something else has moved in since.
        if (made >= 1 && IsEmptyKey(shellPath)) (void)::RegDeleteKeyW(HKEY_CURRENT_USER, shellPath.c_str());  // kept when it can't go
        if (made >= 2 && IsEmptyKey(classKey)) (void)::RegDeleteKeyW(HKEY_CURRENT_USER, classKey);  // likewise
    }
    return removed;
}

bool ContextMenuRegistered() {
    for (const wchar_t* cls : kClassKeys)
        if (KeyExists(std::wstring(cls) + L"\\shell\\" + kContextMenuVerb)) return true;
    return false;
}

}  // namespace shell
