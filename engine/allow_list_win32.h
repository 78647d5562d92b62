// HVX.ALW beside the program: reading it into an AllowList, writing it back atomically, and the
// entry that allows a file on disk. Windows build only.
#pragma once

#include <string>

#include "base/file_identity.h"

#include "engine/allow_list.h"

// HVX.ALW in the folder of the running program.
std::wstring ProgramAllowListPath();

enum class AllowListLoad {
    Missing,  // no file: nothing is allowed, nothing to report
    Loaded,
    Damaged,  // unreadable, or a line that is no exact line: nothing is allowed
};

// Reads the allow list at `path` into `list` (left empty unless it loads).
AllowListLoad LoadAllowListFile(const std::wstring& path, AllowList& list);

// Writes the list's text to `path` under a temporary name, then renames it over the old file:
// the file is whole, old or new, whatever happens meanwhile. False when it could not be written.
bool SaveAllowListFile(const std::wstring& path, const AllowList& list);

enum class AllowEntryRead {
    Done,
    Unreadable,  // the file can't be opened or read
    NoSha256,    // this Windows computes no SHA-256, without which no entry is made
    Changed,     // not the file that was judged (SameJudgedFile): no entry is made
};

// The entry that allows the file at `path` as it is now: signature, length, CRC-32 and SHA-256,
// the last two from one read of the file.
AllowEntryRead AllowListEntryFor(const std::wstring& path, const std::string& virusName, AllowList::Entry& entry);
// The same for the file that was judged, checked on the open the entry is read from: Changed when
// the file at the path is not that file.
AllowEntryRead AllowListEntryFor(const std::wstring& path, const std::string& virusName, const FileIdentity& judged,
                                 AllowList::Entry& entry);

// A program's allow list together with its file: read once, written again on every change, and
// when an old entry takes the SHA-256 of the file it met. The list it holds is what the scans are
// handed.
class AllowListFile {
public:
    explicit AllowListFile(std::wstring path) : path_(std::move(path)) {}
    // The list's keeper points back here.
    AllowListFile(const AllowListFile&) = delete;
    AllowListFile& operator=(const AllowListFile&) = delete;

    // Reads the file (a damaged one leaves the list empty and says so once, by the result).
    AllowListLoad Load();
    const AllowList& List() const { return list_; }
    const std::wstring& Path() const { return path_; }

    enum class Change {
        Done,        // allowed or removed, and written
        Already,     // the file was allowed before
        Unreadable,  // the file can't be read: nothing changed
        NotWritten,  // HVX.ALW can't be written: the list stays as it was
        NoSha256,    // this Windows computes no SHA-256: nothing changed
        Changed,     // not the file that was judged: nothing changed
    };
    // Allows the file at `path` as it is now, under the virus name it was detected by; only
    // while it is the file `judged` describes, when that is known.
    Change Allow(const std::wstring& path, const std::string& virusName, const FileIdentity& judged = FileIdentity());
    // Removes the entry at `index` (of List().Entries()).
    Change Remove(std::size_t index);

private:
    // An old entry met its file: it keeps that file's SHA-256, in the list and in the file.
    void Upgrade(std::size_t index, const Sha256Digest& digest);

    std::wstring path_;
    AllowList list_;
};
