// "Scan with Ovan Antimalware" in the context menu of folders and drives, for the current user
// alone (HKEY_CURRENT_USER\Software\Classes: no administrator rights needed). Windows build only.
#pragma once

#include <string>

namespace shell {

constexpr const wchar_t* kContextMenuText = L"Scan with Ovan Antimalware";
// The verb's key below Directory\shell and Drive\shell.
constexpr const wchar_t* kContextMenuVerb = L"OvanAntimalware.Scan";

// Adds the entry, its command starting `program` with the chosen folder or drive. Keys that had
// to be made above the entry are noted in it, so that removing takes away exactly what was
// added. False with the reason when the registry refuses.
bool RegisterContextMenu(const std::wstring& program, std::wstring& error);
// True when the entry is there (for folders or for drives).
bool ContextMenuRegistered();
// Removes the entry and the keys above it that adding it made, when nothing else is in them.
bool UnregisterContextMenu(std::wstring& error);

}  // namespace shell
