#include "scan/walker_win32.h"

#include <windows.h>

#include <utility>

#include "engine/database_win32.h"
#include "base/file_identity_win32.h"
#include "base/handles.h"
#include "base/long_path.h"
#include "base/code_page.h"
#include "base/file_read.h"
#include "engine/file_signature_win32.h"
#include "engine/signature.h"
#include "engine/whole_file_win32.h"

namespace {

// A reparse point whose tag names another place: junctions, mount points, symbolic links.
constexpr DWORD kNameSurrogateBit = 0x20000000;
// A file kept in the cloud that only opening (or reading) would bring down.
constexpr DWORD kOffline = 0x00001000;
constexpr DWORD kRecallOnOpen = 0x00040000;
constexpr DWORD kRecallOnDataAccess = 0x00400000;

class Win32Listing final : public FolderListing {
public:
    Win32Listing(UniqueFind find, const WIN32_FIND_DATAW& first) : find_(std::move(find)), data_(first) {}

    bool Next(WalkEntry& entry) override {
        if (!pending_) {
            if (!::FindNextFileW(find_.get(), &data_)) return false;  // the end, or a failing search
        }
        pending_ = false;
        // cFileName holds the name up to its first NUL.
        entry.name.assign(data_.cFileName);
        entry.folder = (data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // For a reparse point, dwReserved0 holds its tag.
        entry.link = (data_.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && (data_.dwReserved0 & kNameSurrogateBit);
        entry.placeholder = (data_.dwFileAttributes & (kOffline | kRecallOnOpen | kRecallOnDataAccess)) != 0;
        return true;
    }

private:
    UniqueFind find_;
    WIN32_FIND_DATAW data_;
    bool pending_ = true;  // the entry FindFirstFileW returned is still to be handed out
};

}  // namespace

std::unique_ptr<FolderListing> Win32WalkFileSystem::List(const std::wstring& pattern) {
    std::uint32_t error = 0;
    return TryList(pattern, error);
}

std::unique_ptr<FolderListing> Win32WalkFileSystem::TryList(const std::wstring& pattern, std::uint32_t& error) {
    error = 0;
    WIN32_FIND_DATAW first;
    UniqueFind find(::FindFirstFileW(ExtendedPath(pattern).c_str(), &first));
    if (find) return std::make_unique<Win32Listing>(std::move(find), first);
    const DWORD code = ::GetLastError();
    // The folder is there and nothing in it matches (an empty drive, no file of the extension).
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_NO_MORE_FILES) error = code == 0 ? ERROR_PATH_NOT_FOUND : code;
    return nullptr;
}

bool Win32WalkFileSystem::ExamineFile(const std::wstring& path, const WalkEntry& listed, std::string& signature) {
    signature.clear();
    examined_.reset();
    examinedPath_.clear();
    if (listed.folder) return false;  // the listing said so: no call needed
    // A file that opens exists and is no folder (a folder can't be opened this way). Only when
    // the open fails are the attributes asked for: a file gone since it was listed is not
    // examined, one that exists but can't be read is, with the empty signature.
    UniqueFile file = OpenForReading(path);
    if (!file) return ::IsExistingFile(path);
    signature = FileSignatureOf(file.get());
    examined_ = std::move(file);
    examinedPath_ = path;
    return true;
}

std::unique_ptr<WholeFileSource> Win32WalkFileSystem::WholeFile(const std::wstring& path) {
    if (examined_ && path == examinedPath_) return std::make_unique<WholeFileOfHandle>(examined_.get());
    return std::make_unique<WholeFileOnDisk>(path);
}

bool Win32WalkFileSystem::ExaminedIdentity(const std::wstring& path, FileIdentity& identity) {
    identity = FileIdentity();
    return examined_ && path == examinedPath_ && ReadFileIdentity(examined_.get(), identity);
}

void Win32WalkFileSystem::EndExamination() {
    examined_.reset();
    examinedPath_.clear();
}

std::wstring Win32WalkFileSystem::Widen(const std::string& text) { return WidenAnsi(text); }

std::string Win32WalkFileSystem::Narrow(const std::wstring& text) { return NarrowAnsi(text); }
