// The quarantine: detected files moved into a folder of the program's own instead of being deleted,
// so that a false alarm can be undone. Plain C++ over a small file-system interface;
// remedies/quarantine_win32.cpp supplies the real files, tests an in-memory folder tree.
//
// One store file per quarantined file, so that adding it is one rename:
//
//   header   "OVAQUAR1", format 2, header length, original size, time (FILETIME, UTC), key,
//            the original's attributes and its three times (format 1 files have none of these
//            four, and still list and restore); non-zero filler up to position 512; the original path (UTF-16LE), the virus name
//            (ANSI) and the CRC-32 of the header's fields
//   content  the original bytes XOR a key stream: nothing of the original can run or be
//            recognised, and the filler at position 512 keeps the file off the signature that
//            every small file has
//   trailer  CRC-32 of the original content and its complement
//
// The original is open for the whole move with no writer beside it. A file is written under a
// temporary name, flushed, read back and checked, renamed, and only then is the original deleted,
// through the handle it was read with: a version saved meanwhile can't be the one removed.
// Restore writes under a temporary name in the target folder and renames, so a crash never
// leaves a truncated file at the original path. Memory is bounded by one chunk whatever the size
// of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/file_identity.h"

// What a file call of the store reports.
enum class QuarantineError { None, NotFound, InUse, AccessDenied, DiskFull, Exists, Other };

class QuarantineReader {
public:
    virtual ~QuarantineReader() = default;  // closes the file
    virtual std::uint64_t Size() = 0;
    // Reads up to `size` bytes from the current position; `got` is smaller only at the end of the
    // file. False on a read error.
    virtual bool Read(void* buffer, std::size_t size, std::size_t& got) = 0;
};

class QuarantineWriter {
public:
    virtual ~QuarantineWriter() = default;  // closes the file, as written so far
    virtual QuarantineError Write(const void* data, std::size_t size) = 0;
    // Flushes the file to the disk and closes it.
    virtual QuarantineError Finish() = 0;
};

// What a file carries besides its bytes: kept with it in the store, given back on restore.
struct QuarantineFileFacts {
    bool known = false;  // false: a store file of format 1, or facts that couldn't be read
    std::uint32_t attributes = 0;
    std::uint64_t created = 0, accessed = 0, written = 0;  // FILETIME values, UTC
};

// The file being quarantined, open so that nobody can write or delete it meanwhile.
class QuarantineOriginal : public QuarantineReader {
public:
    virtual QuarantineFileFacts Facts() = 0;
    // Marks this very file (the one open here) to go when it is closed, or takes the mark back.
    // Read-only, hidden or system attributes don't stop it; a failed mark leaves them as they were.
    virtual QuarantineError MarkForDeletion(bool on) = 0;
    // What identifies this very file (its CRC left unknown); false when it can't be told.
    virtual bool Identity(FileIdentity& identity) {
        identity = FileIdentity();
        return false;
    }
};

struct QuarantineListing {
    std::wstring name;
    std::uint64_t size = 0;
    std::uint64_t modified = 0;  // last write, as the listing gives it
};

// The file system as the store reaches it. Paths are ordinary full paths ("C:\Data\x.exe"); the
// Windows side turns each into the extended form.
class QuarantineFileSystem {
public:
    virtual ~QuarantineFileSystem() = default;
    // nullptr, with the reason in `error`, when the file can't be opened.
    virtual std::unique_ptr<QuarantineReader> OpenRead(const std::wstring& path, QuarantineError& error) = 0;
    // The file to quarantine, open for reading with no writer or deleter beside it (InUse when
    // another program writes it).
    virtual std::unique_ptr<QuarantineOriginal> OpenOriginal(const std::wstring& path, QuarantineError& error) = 0;
    // Gives a file the attributes and times it had (only those that are known).
    virtual QuarantineError SetFacts(const std::wstring& path, const QuarantineFileFacts& facts) = 0;
    // True when something (a file or a folder) has this name.
    virtual bool Exists(const std::wstring& path) = 0;
    // A new file; Exists when there is one of that name already (it is never replaced).
    virtual std::unique_ptr<QuarantineWriter> CreateNew(const std::wstring& path, QuarantineError& error) = 0;
    // Renames a file, never over an existing one, writing the change through to the disk.
    virtual QuarantineError Rename(const std::wstring& from, const std::wstring& to) = 0;
    // Deletes a file; read-only, hidden or system attributes don't stop it.
    virtual QuarantineError Delete(const std::wstring& path) = 0;
    // Makes the folder and any of its parents that are missing; None when it exists afterwards.
    virtual QuarantineError MakeFolders(const std::wstring& folder) = 0;
    // True when the folder carries the read-only attribute: the store takes that as the user's
    // word that nothing is to be written there, whatever the file system would allow.
    virtual bool MarkedReadOnly(const std::wstring& folder) = 0;
    // The files of a folder (not its subfolders); empty when it can't be listed.
    virtual std::vector<QuarantineListing> List(const std::wstring& folder) = 0;
    // The current time as a FILETIME value (100-ns units since 1601, UTC).
    virtual std::uint64_t Now() = 0;
    // A new value for store names and keys; need not be unpredictable.
    virtual std::uint64_t Random() = 0;
};

// What the store keeps about a quarantined file.
struct QuarantineRecord {
    std::wstring originalPath;
    std::string virusName;
    std::uint64_t size = 0;
    std::uint64_t time = 0;  // FILETIME, UTC
    QuarantineFileFacts facts;  // of the original when it was quarantined
};

// A path a record may name as its original: absolute ("C:\..." or "\\server\share\..."),
// without NUL, control characters, empty, "." or ".." parts. A record with any other path is
// restored only to a place the user picks.
bool IsSoundOriginalPath(const std::wstring& path);

struct QuarantineEntry {
    std::wstring file;  // the store file's name within the store folder
    // A file that isn't a complete store file (damaged, cut short, or not the store's at all):
    // listed, never restored; its record is empty.
    bool damaged = true;
    // A store file another program holds open: neither read nor judged now (damaged stays true).
    bool inUse = false;
    // A complete store file whose record names no sound path (IsSoundOriginalPath): listed as
    // damaged, restored only to a place the user picks.
    bool pathDamaged = false;
    QuarantineRecord record;
};

// Why a file stayed where it was.
enum class QuarantineFailure {
    None,
    Unreadable,        // missing, in use or access denied
    StoreNotWritable,  // the quarantine folder can't be made or written, or is marked read-only
    DiskFull,
    NotVerified,   // the copy read back differently
    NotRemovable,  // the original could not be deleted after its copy was made: the copy is gone again
    Changed,       // not the file that was judged (another file at the path, or changed since): left as it is
};
constexpr int kQuarantineFailureKinds = 7;

enum class RestoreResult {
    Restored,
    TargetExists,  // never overwritten: the caller asks for another name
    Damaged,       // the store file is damaged: nothing written
    TargetNotWritable,
    DiskFull,
    NotVerified,  // the restored file read back differently: it is gone again
    EntryKept,    // restored and verified, but the store file could not be deleted
    PathDamaged,  // the record's path is not sound, or the store file names another one than listed
    InUse,        // the store file is held open by another program
};

class QuarantineStore {
public:
    // Bytes read and written at a time.
    static constexpr std::size_t kChunk = std::size_t(1) << 20;
    // The store file name's extension, and that of a store file being written.
    static constexpr const wchar_t* kExtension = L".qtn";
    static constexpr const wchar_t* kTemporaryExtension = L".tmp";
    // The store's index of records, and the name it is written under before it replaces the old one.
    static constexpr const wchar_t* kIndexName = L"index.qti";
    static constexpr const wchar_t* kIndexTemporaryName = L"index.qti.tmp";
    // The largest index read or written: beyond it the headers are read instead (a cache only).
    static constexpr std::uint64_t kMostIndex = std::uint64_t(64) << 20;

    // `folder`: the store's folder, without a trailing backslash; made when first needed.
    QuarantineStore(QuarantineFileSystem& files, std::wstring folder);

    // Moves the file at `path` into the store under `virusName`: nothing is deleted without a
    // verified copy, and on any failure the file stays as it was and no store file is left.
    QuarantineFailure Add(const std::wstring& path, const std::string& virusName);
    // The same for the file that was judged: when the file open at the path is not the one
    // `judged` describes (SameJudgedFile; its CRC-32 compared with what the copy read), it is
    // left as it is and nothing is kept (Changed).
    QuarantineFailure Add(const std::wstring& path, const std::string& virusName, const FileIdentity& judged);

    // Every file of the store, its record read from the header alone (the content is not read).
    // Complete store files in the order they were added, then damaged and foreign ones. The
    // records are kept in an index file of the store (kIndexName), a cache only: a store file
    // whose name, size and last write match its line there is not opened again, any other is
    // read and the index written anew. A missing or damaged index is simply made again. A store
    // file another program holds open is listed as in use. What a crash in the middle of Add left
    // (a temporary store file) is cleaned up: taken into the store when its original is gone,
    // else deleted.
    std::vector<QuarantineEntry> List();

    // Writes the original bytes of `entry` to `target` (the record's path or another), making its
    // folders as needed; never over an existing file. The bytes go under a temporary name in the
    // target folder, are flushed, read back and given the original's attributes and times, then
    // renamed to `target`; the store file goes only after that. A `target` equal to the listed
    // path is taken only when the store file names that very path and it is sound (else
    // PathDamaged): any other target is one the user picked.
    RestoreResult Restore(const QuarantineEntry& entry, const std::wstring& target);

    // Deletes the store file of `entry` for good.
    QuarantineError Remove(const QuarantineEntry& entry);

    const std::wstring& Folder() const { return folder_; }

private:
    std::wstring PathOf(const std::wstring& file) const { return folder_ + L'\\' + file; }
    // True when the store file at `path` holds exactly this header, content of this size and
    // CRC, and its trailer.
    // The listing without the temporary store files a crash in the middle of Add left: each is
    // taken into the store when complete and its original is gone, else deleted.
    std::vector<QuarantineListing> CleanUp(std::vector<QuarantineListing> listing);
    bool SameAsWritten(const std::wstring& path, const std::vector<std::uint8_t>& header, std::uint64_t key,
                       std::uint64_t size, std::uint32_t crc);

    QuarantineFileSystem& files_;
    std::wstring folder_;
    std::vector<std::uint8_t> buffer_;  // one chunk, made when first needed
};

// The message after a Delete that could not move every file: how many, and why. Empty when
// every count is 0.
std::string NotQuarantinedText(const std::int32_t (&counts)[kQuarantineFailureKinds]);

// Why a plain Delete (without the quarantine) left a file where it was.
enum class DeleteFailure { None, InUse, AccessDenied, Missing, Other, Changed };
constexpr int kDeleteFailureKinds = 6;

// The message after a plain Delete that could not delete every file: how many, and why. Empty
// when every count is 0.
std::string NotDeletedText(const std::int32_t (&counts)[kDeleteFailureKinds]);

// Store-file layout, for tests that damage files on purpose.
namespace quarantine_format {
// Where the filler ends and the path begins: every header is longer.
constexpr std::size_t kMinimumHeader = 512;
constexpr std::size_t kTrailer = 8;
// The header of a record with this key, as Add writes it (format 2), or as the store wrote it
// before it kept the original's attributes and times (format 1).
std::vector<std::uint8_t> Header(const QuarantineRecord& record, std::uint64_t key, std::uint32_t format = 2);
// Reads a record from the start of a store file; false when it isn't a store file's header.
// `headerLength` is set from the header, also when it is longer than `bytes`.
bool ReadHeader(const std::uint8_t* bytes, std::size_t length, QuarantineRecord& record, std::uint64_t& key,
                std::size_t& headerLength);
}  // namespace quarantine_format
