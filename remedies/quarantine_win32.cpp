/*
 * Carries the quarantine store's file-system interface over to Win32 and adds two helpers, the
 * program's default quarantine folder and a date text for the list. Every path is passed through
 * ExtendedPath before it reaches the API, and every failure is mapped to a QuarantineError by
 * ErrorOf, which reads the last error right after the failing call. OpenOriginal hands out an
 * Original that reads, identifies and marks the file for deletion through the one handle it
 * opened. CreateNew hands out a Writer whose Finish must be called to flush and close it, and
 * Rename never replaces a file. Random keeps a per-object call count, counter_, across calls.
 */
#include "remedies/quarantine_win32.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "base/file_delete.h"
#include "base/file_identity_win32.h"
#include "base/file_read.h"
#include "base/handles.h"
#include "base/long_path.h"

namespace {

// Several codes fold into one kind; for example a sharing, lock or mapped-file violation are all
// InUse. Any code not listed, success aside, becomes Other.
QuarantineError ErrorOf(DWORD code) {
    switch (code) {
        case ERROR_SUCCESS: return QuarantineError::None;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH: return QuarantineError::NotFound;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE: return QuarantineError::InUse;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: return QuarantineError::AccessDenied;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return QuarantineError::DiskFull;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return QuarantineError::Exists;
        default: return QuarantineError::Other;
    }
}

// Must come straight after the failing call, before any other API call can overwrite the thread's
// last error.
QuarantineError LastError() { return ErrorOf(::GetLastError()); }

class Reader final : public QuarantineReader {
public:
    explicit Reader(UniqueFile file) : file_(std::move(file)) {}
    // A failed size query reads as 0, the same as an empty file.
    std::uint64_t Size() override {
        LARGE_INTEGER size{};
        return ::GetFileSizeEx(file_.get(), &size) ? std::uint64_t(size.QuadPart) : 0;
    }
    bool Read(void* buffer, std::size_t size, std::size_t& got) override { return ReadUpTo(file_.get(), buffer, size, got); }

private:
    UniqueFile file_;
};

class Writer final : public QuarantineWriter {
public:
    Writer(UniqueFile file, bool flush) : file_(std::move(file)), flush_(flush) {}
    QuarantineError Write(const void* data, std::size_t size) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        while (size > 0) {
            // Asks at most 16 MiB per call so the size always fits the DWORD; 40 MiB goes out as
            // 16, 16 and 8, or in more pieces when WriteFile takes less.
            const DWORD ask = DWORD(size < (std::size_t(1) << 24) ? size : (std::size_t(1) << 24));
            DWORD wrote = 0;
            if (!::WriteFile(file_.get(), bytes, ask, &wrote, nullptr)) return LastError();
            // A call that succeeds but writes nothing would loop for ever; it is reported as a
            // full disk instead.
            if (wrote == 0) return QuarantineError::DiskFull;
            bytes += wrote;
            size -= wrote;
        }
        return QuarantineError::None;
    }
    QuarantineError Finish() override {
        if (flush_ && !::FlushFileBuffers(file_.get())) return LastError();
        // release() hands the handle over first, so the UniqueFile won't close it a second time,
        // and a failing close is reported like a failing write.
        if (!::CloseHandle(file_.release())) return LastError();
        return QuarantineError::None;
    }

private:
    UniqueFile file_;
    bool flush_;
};

// Joins the two 32-bit halves into one 100-ns count; FileTimeOf splits it back, low half first.
std::uint64_t TimeOf(const FILETIME& time) { return std::uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime; }
FILETIME FileTimeOf(std::uint64_t time) { return FILETIME{DWORD(time), DWORD(time >> 32)}; }

// The attributes a file can be given back: read-only, hidden, system, archive, temporary,
// offline, not indexed. None of them: normal.
DWORD SettableAttributes(std::uint32_t attributes) {
    const DWORD settable = attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                         FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    // Anything outside the list is dropped, so directory and compressed bits are never passed on;
    // a file with only those, or none, gets FILE_ATTRIBUTE_NORMAL.
    return settable ? settable : FILE_ATTRIBUTE_NORMAL;
}

// The file being quarantined: read, and deleted, through the one handle.
class Original final : public QuarantineOriginal {
public:
    // The facts are taken once, at open, before MarkForDeletion clears any attribute, so they hold
    // what the file had. If the query fails, known stays false and MarkForDeletion leaves the
    // attributes alone.
    explicit Original(UniqueFile file) : file_(std::move(file)) {
        BY_HANDLE_FILE_INFORMATION information{};
        if (::GetFileInformationByHandle(file_.get(), &information)) {
            facts_.known = true;
            facts_.attributes = information.dwFileAttributes;
            facts_.created = TimeOf(information.ftCreationTime);
            facts_.accessed = TimeOf(information.ftLastAccessTime);
            facts_.written = TimeOf(information.ftLastWriteTime);
        }
    }
    std::uint64_t Size() override {
        LARGE_INTEGER size{};
        return ::GetFileSizeEx(file_.get(), &size) ? std::uint64_t(size.QuadPart) : 0;
    }
    bool Read(void* buffer, std::size_t size, std::size_t& got) override { return ReadUpTo(file_.get(), buffer, size, got); }
    QuarantineFileFacts Facts() override { return facts_; }
    // Read through the open handle, so it describes the file being copied and not whatever the
    // path names now.
    bool Identity(FileIdentity& identity) override { return ReadFileIdentity(file_.get(), identity); }
    QuarantineError MarkForDeletion(bool on) override {
        HandleInformation information;
        // Only a file whose attributes are known and carry read-only, hidden or system is touched.
        const bool guarded = facts_.known && (facts_.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                                   FILE_ATTRIBUTE_SYSTEM));
        if (on) {
            // Read-only refuses the delete: cleared first, and put back when the delete is refused all the same.
            if (guarded) (void)information.SetAttributes(file_.get(), FILE_ATTRIBUTE_NORMAL);  // a refusal shows below
            const QuarantineError error = ErrorOf(information.SetDeletion(file_.get(), true));
            if (error != QuarantineError::None && guarded)
                (void)information.SetAttributes(file_.get(), SettableAttributes(facts_.attributes));  // best effort
            return error;
        }
        // Taking the mark back puts the saved attributes back only once the mark is really gone,
        // because they were cleared when it was set.
        const QuarantineError error = ErrorOf(information.SetDeletion(file_.get(), false));
        if (error == QuarantineError::None && guarded)
            (void)information.SetAttributes(file_.get(), SettableAttributes(facts_.attributes));  // best effort
        return error;
    }

private:
    UniqueFile file_;
    QuarantineFileFacts facts_;
};

// True only when the attributes can be read and carry the directory bit; a file of that name is
// false.
bool IsFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(ExtendedPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// splitmix64: spreads a few changing values over all 64 bits.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

std::unique_ptr<QuarantineReader> Win32QuarantineFileSystem::OpenRead(const std::wstring& path, QuarantineError& error) {
    UniqueFile file = OpenForReading(path, FILE_FLAG_SEQUENTIAL_SCAN);
    if (!file) {
        error = LastError();
        return nullptr;
    }
    error = QuarantineError::None;
    return std::make_unique<Reader>(std::move(file));
}

std::unique_ptr<QuarantineOriginal> Win32QuarantineFileSystem::OpenOriginal(const std::wstring& path,
                                                                       QuarantineError& error) {
    // Others may read it meanwhile, never write or delete it.
    const std::wstring name = ExtendedPath(path);
    // Sharing read alone makes the open fail with a sharing violation while another handle writes
    // or may delete, so the copy can't change underneath.
    UniqueFile file(::CreateFileW(name.c_str(), GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    // Refused the delete access only (a running program's file, one we may read but not delete):
    // still nobody writes it while it is copied, and the failed delete then says why it stayed.
    if (!file && (::GetLastError() == ERROR_SHARING_VIOLATION || ::GetLastError() == ERROR_ACCESS_DENIED))
        file = UniqueFile(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    // After a fallback this is the second attempt's error.
    if (!file) {
        error = LastError();
        return nullptr;
    }
    error = QuarantineError::None;
    return std::make_unique<Original>(std::move(file));
}

QuarantineError Win32QuarantineFileSystem::SetFacts(const std::wstring& path, const QuarantineFileFacts& facts) {
    // Facts that aren't known set nothing and count as success, so a format 1 record restores
    // without them.
    if (!facts.known) return QuarantineError::None;
    const std::wstring name = ExtendedPath(path);
    {
        // The times go in through a handle closed at the end of this block; the attributes are set
        // by name only after that.
        UniqueFile file(::CreateFileW(name.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
        if (!file) return LastError();
        const FILETIME created = FileTimeOf(facts.created), accessed = FileTimeOf(facts.accessed),
                       written = FileTimeOf(facts.written);
        // A zero time is passed as nullptr, which leaves that time as the new file has it.
        if (!::SetFileTime(file.get(), facts.created ? &created : nullptr, facts.accessed ? &accessed : nullptr,
                           facts.written ? &written : nullptr))
            return LastError();
    }
    if (!::SetFileAttributesW(name.c_str(), SettableAttributes(facts.attributes))) return LastError();
    return QuarantineError::None;
}

bool Win32QuarantineFileSystem::Exists(const std::wstring& path) {
    if (::GetFileAttributesW(ExtendedPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = ::GetLastError();
    // Anything but "not there" (access denied, a file about to go) may still be there.
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME;
}

std::unique_ptr<QuarantineWriter> Win32QuarantineFileSystem::CreateNew(const std::wstring& path, QuarantineError& error) {
    // CREATE_NEW fails with ERROR_FILE_EXISTS (Exists) when the name is taken, and no sharing
    // keeps every other opener out while it is written.
    UniqueFile file(::CreateFileW(ExtendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        error = LastError();
        return nullptr;
    }
    error = QuarantineError::None;
    // The writer gets the flush setting; Finish flushes only when it is set.
    return std::make_unique<Writer>(std::move(file), flush);
}

QuarantineError Win32QuarantineFileSystem::Rename(const std::wstring& from, const std::wstring& to) {
    // Without MOVEFILE_REPLACE_EXISTING an existing target fails the move; MOVEFILE_WRITE_THROUGH
    // makes the call return only after the move is on the disk.
    if (::MoveFileExW(ExtendedPath(from).c_str(), ExtendedPath(to).c_str(), MOVEFILE_WRITE_THROUGH)) return QuarantineError::None;
    return LastError();
}

QuarantineError Win32QuarantineFileSystem::Delete(const std::wstring& path) {
    if (ForceDeleteFile(path)) return QuarantineError::None;
    return LastError();
}

QuarantineError Win32QuarantineFileSystem::MakeFolders(const std::wstring& folder) {
    if (IsFolder(folder)) return QuarantineError::None;
    // Each missing folder from the top down; the root of a drive or share is never made.
    std::size_t from = 0;
    // The first folder tried is past the root. "C:\Data\Q" starts at 3, so "C:\Data" is made, then
    // the whole. "\\srv\share\Q\R" starts at 12, past the share, so "\\srv\share\Q" is made, then
    // the whole.
    if (folder.size() >= 2 && folder[1] == L':') {
        from = 3;
    } else if (folder.compare(0, 2, L"\\\\") == 0) {
        const std::size_t server = folder.find(L'\\', 2);
        const std::size_t share = server == std::wstring::npos ? server : folder.find(L'\\', server + 1);
        from = share == std::wstring::npos ? folder.size() : share + 1;
    }
    DWORD last = ERROR_SUCCESS;
    // Parents that exist already fail with ERROR_ALREADY_EXISTS; last keeps the latest failure,
    // and the check below decides.
    for (std::size_t end = folder.find(L'\\', from);; end = folder.find(L'\\', end + 1)) {
        const std::wstring part = folder.substr(0, end);
        // An empty part, from a path that starts with a backslash, is skipped.
        if (!part.empty() && !::CreateDirectoryW(ExtendedPath(part).c_str(), nullptr)) last = ::GetLastError();
        if (end == std::wstring::npos) break;
    }
    if (IsFolder(folder)) return QuarantineError::None;
    // Example: a file named like the folder makes the call fail with ERROR_ALREADY_EXISTS, giving
    // Exists, which becomes AccessDenied. None here means every call succeeded and still there's
    // no folder.
    const QuarantineError error = ErrorOf(last);
    // A file in the way of a folder: the folder can't be made there.
    return error == QuarantineError::Exists || error == QuarantineError::None ? QuarantineError::AccessDenied : error;
}

bool Win32QuarantineFileSystem::MarkedReadOnly(const std::wstring& folder) {
    const DWORD attributes = ::GetFileAttributesW(ExtendedPath(folder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

std::vector<QuarantineListing> Win32QuarantineFileSystem::List(const std::wstring& folder) {
    std::vector<QuarantineListing> files;
    WIN32_FIND_DATAW found;
    // A folder that can't be searched gives an empty list, the same as one with no files.
    UniqueFind search(::FindFirstFileW(ExtendedPath(folder + L"\\*").c_str(), &found));
    if (!search) return files;
    do {
        // Subfolders, "." and ".." among them, are left out by their directory bit.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        QuarantineListing entry;
        entry.name = found.cFileName;
        entry.size = std::uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
        entry.modified = std::uint64_t(found.ftLastWriteTime.dwHighDateTime) << 32 | found.ftLastWriteTime.dwLowDateTime;
        files.push_back(std::move(entry));
    } while (::FindNextFileW(search.get(), &found));
    return files;
}

std::uint64_t Win32QuarantineFileSystem::Now() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return std::uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

std::uint64_t Win32QuarantineFileSystem::Random() {
    LARGE_INTEGER counter{};
    (void)::QueryPerformanceCounter(&counter);  // without it the time and the count still differ per call
    // Time, performance count, process id and this object's address are mixed, and the per-object
    // call count keeps two calls in the same tick apart.
    std::uint64_t seed = Now() ^ std::uint64_t(counter.QuadPart) << 7 ^ std::uint64_t(::GetCurrentProcessId()) << 40;
    seed ^= reinterpret_cast<std::uintptr_t>(this);
    return Mix(seed + ++counter_ * 0xD1B54A32D192ED03ull);
}

std::wstring ProgramQuarantineFolder() {
    std::vector<wchar_t> path(32768);
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    // A length of 0 (failure) or of the whole buffer (a cut-off name) leaves the name empty.
    std::wstring folder(path.data(), length < path.size() ? length : 0);
    const std::size_t slash = folder.find_last_of(L'\\');
    // Keeps the folder of the program file; with no backslash the folder part is empty.
    folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
    return OrdinaryPath(folder) + L"\\Quarantine";
}

std::string QuarantineDateText(std::uint64_t time) {
    FILETIME utc{DWORD(time), DWORD(time >> 32)}, local;
    SYSTEMTIME at;
    // Converted to local time first; either conversion failing gives an empty text.
    if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &at)) return std::string();
    char text[32];
    // Year in four digits, then month, day, hour and minute in two; seconds are dropped.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", at.wYear, at.wMonth, at.wDay, at.wHour, at.wMinute);
    return text;
}
