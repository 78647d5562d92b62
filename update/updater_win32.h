// Database updates on Windows: the update itself from a web address or a folder, the remembered
// source (HVX.UPD), the highest version installed (HVX.VER) and the start-up recovery from
// HVX.EVD.bak. Every file beside the program is written under a temporary name, flushed and
// renamed into place; updates of one folder take turns under a named mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/handles.h"
#include "update/updater.h"

namespace update {

struct UpdateRequest {
    std::wstring folder;  // the program's folder: HVX.EVD, HVX.EVD.sig, HVX.KEY, HVX.EVD.bak
    std::wstring source;  // a web address or a folder
    bool force = false;   // accept a database that removes more than half of the entries
    // The download gives up when no byte arrives for this long, or when it takes longer in all.
    std::uint32_t stallMilliseconds = 60000;
    std::uint32_t totalMilliseconds = 30 * 60000;
    // Called from the updating thread with the bytes of HVX.EVD so far and its size (0: unknown).
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Called from the updating thread when another update holds the lock; this one waits for it.
    std::function<void()> waiting;
};

// The lock that the updates of one program folder take in turn: a named mutex (per folder), so a
// killed holder leaves nothing behind (the system hands the mutex on as abandoned). A mutex
// belongs to the thread that took it: take and drop it on one thread.
class UpdateLock {
public:
    explicit UpdateLock(const std::wstring& folder);
    ~UpdateLock();
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
    // Waits up to `milliseconds` for the lock (0: only looks); true when it is held. `busy` is
    // told once, before the wait, when another update holds it.
    bool Take(std::uint32_t milliseconds, const std::function<void()>& busy = {});

private:
    UniqueKernelHandle mutex_;
    bool held_ = false;
};

// Runs an update (update/updater.h) against the real files and the source.
UpdateOutcome UpdateDatabase(const UpdateRequest& request);

// The source remembered in HVX.UPD beside the program; empty when there is none (or it is
// unreadable: a damaged file stops nothing).
std::wstring RememberedSource(const std::wstring& folder);
// A remembered or typed source as both programs mean it: a relative folder is beside the program
// (`folder`), and a folder comes back as a full path; a web address stays as it is.
std::wstring ResolvedSource(const std::wstring& folder, const std::wstring& source);
// Writes HVX.UPD (temporary file + rename); false when the folder takes no file.
bool RememberSource(const std::wstring& folder, const std::wstring& source);

// The version of the database in `folder`: its HVX.EVD.sig's version=, 0 without a sound one.
std::uint64_t InstalledVersion(const std::wstring& folder);

// The highest version ever installed in `folder`: HVX.VER's, 0 when it is missing or damaged.
std::uint64_t HighestVersion(const std::wstring& folder);

// Start-up, when no update runs (the lock is free): removes the temporary files of an update that
// was killed, and records the installed version in HVX.VER when it is higher.
void TidyAtStart(const std::wstring& folder);

// Start-up: puts HVX.EVD.bak back as HVX.EVD (and its HVX.EVD.bak.sig as HVX.EVD.sig) when the
// backup holds at least one entry. The caller asks when HVX.EVD is missing or yields no entry; one
// that is there is kept as HVX.EVD.broken, and the version it had stays the floor (HVX.VER).
// False when there is no such backup or it could not be put in place.
bool RestoreFromBackup(const std::wstring& folder);

// The program's folder, with a trailing backslash.
std::wstring ProgramFolderPath();

}  // namespace update
