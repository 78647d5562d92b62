// Database updates on Windows: the update itself from a web address or a folder, the remembered
// source (HVX.UPD) and the start-up recovery from HVX.EVD.bak. Every file beside the program is
// written under a temporary name and renamed into place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "update/updater.h"

namespace update {

struct UpdateRequest {
    std::wstring folder;  // the program's folder: HVX.EVD, HVX.EVD.sig, HVX.KEY, HVX.EVD.bak
    std::wstring source;  // a web address or a folder
    bool force = false;   // accept a database that removes more than half of the entries
    // The entries of the installed database when the caller has it loaded; npos: count them.
    std::size_t installedEntries = static_cast<std::size_t>(-1);
    // The download gives up when no byte arrives for this long, or when it takes longer in all.
    std::uint32_t stallMilliseconds = 60000;
    std::uint32_t totalMilliseconds = 30 * 60000;
    // Called from the updating thread with the bytes of HVX.EVD so far and its size (0: unknown).
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

// Runs an update (update/updater.h) against the real files and the source.
UpdateOutcome UpdateDatabase(const UpdateRequest& request);

// The source remembered in HVX.UPD beside the program; empty when there is none (or it is
// unreadable: a damaged file stops nothing).
std::wstring RememberedSource(const std::wstring& folder);
// Writes HVX.UPD (temporary file + rename); false when the folder takes no file.
bool RememberSource(const std::wstring& folder, const std::wstring& source);

// The version of the database in `folder`: its HVX.EVD.sig's version=, 0 without a sound one.
std::uint64_t InstalledVersion(const std::wstring& folder);

// Start-up: puts HVX.EVD.bak back as HVX.EVD (and its HVX.EVD.bak.sig as HVX.EVD.sig) when the
// backup holds at least one entry. The caller asks when HVX.EVD is missing or yields no entry.
// False when there is no such backup or it could not be put in place.
bool RestoreFromBackup(const std::wstring& folder);

// The program's folder, with a trailing backslash.
std::wstring ProgramFolderPath();

}  // namespace update
