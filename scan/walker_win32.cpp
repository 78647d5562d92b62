#include "scan/walker_win32.h"

#include <windows.h>

#include <utility>

#include "engine/database_win32.h"
#include "base/handles.h"
#include "base/code_page.h"
#include "base/file_read.h"
#include "engine/file_signature_win32.h"
#include "engine/signature.h"

namespace {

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
        entry.reparsePoint = (data_.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        return true;
    }

private:
    UniqueFind find_;
    WIN32_FIND_DATAW data_;
    bool pending_ = true;  // the entry FindFirstFileW returned is still to be handed out
};

}  // namespace

std::unique_ptr<FolderListing> Win32WalkFileSystem::List(const std::wstring& pattern) {
    WIN32_FIND_DATAW first;
    UniqueFind find(::FindFirstFileW(pattern.c_str(), &first));
    if (!find) return nullptr;
    return std::make_unique<Win32Listing>(std::move(find), first);
}

bool Win32WalkFileSystem::ExamineFile(const std::wstring& path, const WalkEntry& listed, std::string& signature) {
    signature.clear();
    if (listed.folder) return false;  // the listing said so: no call needed
    // A file that opens exists and is no folder (a folder can't be opened this way). Only when
    // the open fails are the attributes asked for: a file gone since it was listed is not
    // examined, one that exists but can't be read is, with the empty signature.
    const UniqueFile file = OpenForReading(path);
    if (!file) return ::IsExistingFile(path);
    signature = FileSignatureOf(file.get());
    return true;
}

std::wstring Win32WalkFileSystem::Widen(const std::string& text) { return WidenAnsi(text); }

std::string Win32WalkFileSystem::Narrow(const std::wstring& text) { return NarrowAnsi(text); }
