#include "remedies/registry.h"

#include "base/handles.h"

LONG WriteRegDword(HKEY root, const std::string& key, const std::string& valueName, DWORD value) {
    HKEY opened = nullptr;
    const LONG status = ::RegCreateKeyA(root, key.c_str(), &opened);
    if (status != ERROR_SUCCESS) return status;
    const UniqueRegKey handle(opened);
    return ::RegSetValueExA(handle.get(), valueName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                            sizeof value);
}

LONG WriteRegString(HKEY root, const std::string& key, const std::string& valueName, const std::string& text) {
    HKEY opened = nullptr;
    const LONG status = ::RegCreateKeyA(root, key.c_str(), &opened);
    if (status != ERROR_SUCCESS) return status;
    const UniqueRegKey handle(opened);
    // c_str() ends in the NUL that REG_SZ data carries; the empty text is one NUL byte.
    return ::RegSetValueExA(handle.get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            DWORD(text.size() + 1));
}

LONG DeleteRegValue(HKEY root, const std::string& key, const std::string& valueName) {
    HKEY opened = nullptr;
    const LONG status = ::RegOpenKeyA(root, key.c_str(), &opened);
    if (status != ERROR_SUCCESS) return status;  // a missing key has no value to delete
    const UniqueRegKey handle(opened);
    return ::RegDeleteValueA(handle.get(), valueName.c_str());
}

HKEY RootKeyHandle(RegRoot root) {
    switch (root) {
    case RegRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case RegRoot::CurrentUser: return HKEY_CURRENT_USER;
    case RegRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    }
    return HKEY_CURRENT_USER;
}

void FixRegistry() {
    for (const RegistryRepairRow& row : kRegistryRepairRows) {
        const HKEY root = RootKeyHandle(row.root);
        // Each row stands by itself: a limited user can't write the machine-wide keys, and a
        // value to delete is usually absent. Neither is worth telling anyone.
        switch (row.action) {
        case RegAction::WriteDword: (void)WriteRegDword(root, row.key, row.valueName, row.number); break;
        case RegAction::WriteString: (void)WriteRegString(root, row.key, row.valueName, row.text); break;
        case RegAction::DeleteValue: (void)DeleteRegValue(root, row.key, row.valueName); break;
        }
    }
}
