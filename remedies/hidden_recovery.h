// Hidden-file recovery: gives the files and folders of a tree ordinary attributes again, so that
// whatever an infection hid becomes visible. The walk over a small file-system interface, free of
// Windows; remedies/hidden_recovery_win32.cpp supplies the real folders, tests an in-memory tree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Paths are wide (UTF-16 on Windows) so that names outside the ANSI code page are reached too.
using RecoveryPath = std::wstring;

struct RecoveryEntry {
    RecoveryPath name;  // as the search returns it ("." and ".." included)
    std::uint32_t attributes = 0;
    std::uint32_t reparseTag = 0;  // of a reparse point: what kind of place it is
};

// The folders as the recovery reaches them.
class RecoveryFileSystem {
public:
    virtual ~RecoveryFileSystem() = default;
    // Searches `pattern` (a folder and a wildcard) and calls `visit` with each entry in the order
    // the file system returns them, until `visit` returns false; the search is closed before
    // returning. A folder that can't be searched yields no entries.
    virtual void Search(const RecoveryPath& pattern, const std::function<bool(const RecoveryEntry&)>& visit) = 0;
    // The attributes of a path; false when they can't be read.
    virtual bool GetAttributes(const RecoveryPath& path, std::uint32_t& attributes) = 0;
    // Sets the attributes of a path; a refusal is passed over (the entry keeps its own).
    virtual void SetAttributes(const RecoveryPath& path, std::uint32_t attributes) = 0;
};

// A label whose caption shows the recovery's four-frame animation.
class SpinnerLabel {
public:
    virtual ~SpinnerLabel() = default;
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;
};

namespace recovery {

// A reparse tag that names another place (a junction, a mount point, a symbolic link): the
// recovery does not follow one. Folders with other reparse points (cloud-synced ones) are walked.
constexpr std::uint32_t kNameSurrogateTag = 0x20000000;
constexpr std::uint32_t kReadOnly = 0x1;
constexpr std::uint32_t kHidden = 0x2;
constexpr std::uint32_t kSystem = 0x4;
constexpr std::uint32_t kDirectory = 0x10;
constexpr std::uint32_t kArchive = 0x20;
constexpr std::uint32_t kNormal = 0x80;
constexpr std::uint32_t kReparsePoint = 0x400;
// What a reset entry is given: normal and archive, so every other attribute goes.
constexpr std::uint32_t kRecoveredAttributes = kNormal | kArchive;
}  // namespace recovery

// The frame after `caption`: "[-]" -> "[\]" -> "[|]" -> "[/]" -> "[-]"; any other caption is
// returned unchanged.
std::string NextSpinnerFrame(const std::string& caption);

// Moves the label's caption on by one frame (a caption that is no frame stays as it is).
void AdvanceSpinner(SpinnerLabel& label);

// Resets the attributes of `folder`'s entries and of every entry below it, level by level: a
// first search collects the subfolders (every folder but "." and "..", dot-named ones such as
// ".git" too; reparse points such as junctions are not descended into), a second search over "*.*" handles every entry, "." (the
// folder itself) and ".." (its parent) included. Only an entry that carries the hidden or system
// attribute is reset, to normal + archive, so attributes the user or Windows set on purpose on
// ordinary files stay. For each entry of the second search `letMessagesRun` runs once, then
// `stopRequested` is tested (true ends the whole recovery at once), then the label's animation
// moves on. Both searches of a level are closed before it descends: at most one is open at a time.
void RecoverHidden(RecoveryFileSystem& files, const RecoveryPath& folder, SpinnerLabel& label,
                   const bool& stopRequested, const std::function<void()>& letMessagesRun);
