#include "scan/walker_win32.h"

#include <windows.h>

#include <utility>

#include "engine/database_win32.h"
#include "base/handles.h"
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

std::wstring Win32WalkFileSystem::Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(std::size_t(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), &wide[0], length);
    return wide;
}

std::string Win32WalkFileSystem::Narrow(const std::wstring& text) {
    if (text.empty()) return std::string();
    // Characters the code page lacks become its default character ("?").
    const int length = ::WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string narrow(std::size_t(length), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), &narrow[0], length, nullptr, nullptr);
    return narrow;
}
