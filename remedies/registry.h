// Registry access and registry repair. Windows build only.
#pragma once

#include <windows.h>

#include <string>

#include "remedies/registry_repair_table.h"

// Each operation opens the key, does its one change and closes the key again; the result is
// the status of the change (ERROR_SUCCESS = 0), or of the open when the key can't be opened.

// Writes a REG_DWORD value, creating the key and any missing parents.
LONG WriteRegDword(HKEY root, const std::string& key, const std::string& valueName, DWORD value);

// Writes a REG_SZ value: the text's ANSI bytes and a terminating NUL, the NUL counted in the
// data size. Creates the key and any missing parents.
LONG WriteRegString(HKEY root, const std::string& key, const std::string& valueName, const std::string& text);

// Deletes a value; never creates a key.
LONG DeleteRegValue(HKEY root, const std::string& key, const std::string& valueName);

// The predefined key of a root.
HKEY RootKeyHandle(RegRoot root);

// Applies every row of kRegistryRepairRows in order. A row that fails (no right to write, a
// value to delete that isn't there) leaves its value as it was; the next row runs all the same.
void FixRegistry();
