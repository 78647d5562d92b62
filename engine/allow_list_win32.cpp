/*
 * Ties the allow list to the HVX.ALW file beside the program. LoadAllowListFile reads and parses
 * the file. SaveAllowListFile writes a temporary file in the list's folder and moves it over the
 * old one. AllowListEntryFor reads a file's signature, length, CRC-32 and SHA-256 into a new
 * entry. AllowListFile holds the path and the list: Allow and Remove change a copy, save it, and
 * adopt it only after a successful save, while Load installs a keeper that writes upgraded old
 * entries.
 */
#include "engine/allow_list_win32.h"

#include <windows.h>

#include <vector>

#include "base/file_identity_win32.h"
#include "base/file_read.h"
#include "base/long_path.h"
#include "base/temp_file.h"
#include "engine/file_signature_win32.h"
#include "engine/whole_file_win32.h"

std::wstring ProgramAllowListPath() {
    // 32768 wide characters fit an extended-length path. A result that fills the buffer is taken
    // as cut short and gives an empty folder.
    std::vector<wchar_t> path(32768);
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    std::wstring folder(path.data(), length < path.size() ? length : 0);
    const std::size_t slash = folder.find_last_of(L'\\');
    folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
    return OrdinaryPath(folder) + L"\\HVX.ALW";
}

AllowListLoad LoadAllowListFile(const std::wstring& path, AllowList& list) {
    // The list is reset first, so after any result but Loaded it is empty, and no keeper remains
    // on it.
    list = AllowList();
    const DWORD attributes = ::GetFileAttributesW(ExtendedPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        // Only a missing file or folder means there is no list; any other failure to reach the
        // file is reported as Damaged.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return AllowListLoad::Missing;
        return AllowListLoad::Damaged;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return AllowListLoad::Damaged;
    const UniqueFile file = OpenForReading(path);
    if (!file) return AllowListLoad::Damaged;
    LARGE_INTEGER size{};
    // An allow list holds a line per file a user allowed: anything near this size is no allow list.
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > (64ll << 20)) return AllowListLoad::Damaged;
    std::string text(std::size_t(size.QuadPart), '\0');
    std::size_t got = 0;
    if (!text.empty() && !ReadUpTo(file.get(), &text[0], text.size(), got)) return AllowListLoad::Damaged;
    // Only the bytes actually read are parsed, in case the file shrank after its size was taken.
    text.resize(got);
    return list.Load(text) ? AllowListLoad::Loaded : AllowListLoad::Damaged;
}

bool SaveAllowListFile(const std::wstring& path, const AllowList& list) {
    const std::string text = list.Text();
    const std::size_t slash = path.find_last_of(L'\\');
    // A path without a backslash puts the temporary file in the current folder, where the list
    // itself lies.
    const std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
    std::wstring temporary;
    bool written = false;
    {
        const UniqueFile file = CreateTemporaryFile(folder, L"alw", temporary);
        if (!file) return false;  // the folder takes no new file
        DWORD done = 0;
        written = ::WriteFile(file.get(), text.data(), DWORD(text.size()), &done, nullptr) && done == text.size() &&
                  ::FlushFileBuffers(file.get());
    }
    if (written && ::MoveFileExW(ExtendedPath(temporary).c_str(), ExtendedPath(path).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    (void)::DeleteFileW(ExtendedPath(temporary).c_str());  // the old list stays; nothing more to do
    return false;
}

AllowEntryRead AllowListEntryFor(const std::wstring& path, const std::string& virusName, AllowList::Entry& entry) {
    return AllowListEntryFor(path, virusName, FileIdentity(), entry);
}

AllowEntryRead AllowListEntryFor(const std::wstring& path, const std::string& virusName, const FileIdentity& judged,
                                 AllowList::Entry& entry) {
    const UniqueFile file = OpenForReading(path, FILE_FLAG_SEQUENTIAL_SCAN);
    if (!file) return AllowEntryRead::Unreadable;
    FileIdentity now;
    // The open file's identity is read only when the caller judged a known identity; failing to
    // read it counts as a change.
    if (judged.known && !ReadFileIdentity(file.get(), now)) return AllowEntryRead::Changed;
    entry.signature = FileSignatureOf(file.get());
    if (!WholeFileFacts(file.get(), entry.facts, &entry.sha256)) return AllowEntryRead::Unreadable;
    // The CRC just computed joins the identity, so that SameJudgedFile compares the content as
    // well as the file.
    now.crcKnown = true;
    now.crc = entry.facts.crc;
    // The content read must be the content that was judged.
    if (!SameJudgedFile(judged, now)) return AllowEntryRead::Changed;
    // A file read without a SHA-256 gives no entry, because every entry added here carries one.
    if (!entry.sha256) return AllowEntryRead::NoSha256;
    entry.name = virusName;
    return AllowEntryRead::Done;
}

AllowListLoad AllowListFile::Load() {
    const AllowListLoad result = LoadAllowListFile(path_, list_);
    // Old entries come only from the file: the list keeps what they meet from now on.
    list_.SetKeeper([this](std::size_t index, const Sha256Digest& digest) { Upgrade(index, digest); });
    return result;
}

void AllowListFile::Upgrade(std::size_t index, const Sha256Digest& digest) {
    // An index past the end, as after a removal, changes nothing and writes nothing.
    if (!list_.Upgrade(index, digest)) return;
    // Not written: this run allows only that content already; the file keeps the old line until
    // the next change is written, and the next start honours it once more.
    (void)SaveAllowListFile(path_, list_);
}

AllowListFile::Change AllowListFile::Allow(const std::wstring& path, const std::string& virusName,
                                           const FileIdentity& judged) {
    AllowList::Entry entry;
    switch (AllowListEntryFor(path, virusName, judged, entry)) {
        case AllowEntryRead::Done: break;
        case AllowEntryRead::Unreadable: return Change::Unreadable;
        case AllowEntryRead::NoSha256: return Change::NoSha256;
        case AllowEntryRead::Changed: return Change::Changed;
    }
    // The change is made on a copy and adopted only once saved, so a failed write leaves the list
    // in memory as the file on disk holds it.
    AllowList changed = list_;
    if (!changed.Add(entry)) return Change::Already;
    if (!SaveAllowListFile(path_, changed)) return Change::NotWritten;
    list_ = std::move(changed);
    return Change::Done;
}

AllowListFile::Change AllowListFile::Remove(std::size_t index) {
    AllowList changed = list_;
    // Already here means the index named no entry.
    if (!changed.Remove(index)) return Change::Already;
    if (!SaveAllowListFile(path_, changed)) return Change::NotWritten;
    list_ = std::move(changed);
    return Change::Done;
}
