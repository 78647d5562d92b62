#include "scan/file_target.h"

#include <utility>

#include "base/text.h"

namespace {

wchar_t FoldCase(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - L'a' + L'A') : c; }

// Names as the file system compares them, as far as ASCII goes (the caller hands over the name
// as the disk spells it, so this only has to forgive case).
bool SameName(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

// A listing that hands out the one file of the listing beneath it.
class OneFileListing final : public FolderListing {
public:
    OneFileListing(std::unique_ptr<FolderListing> listing, std::wstring name)
        : listing_(std::move(listing)), name_(std::move(name)) {}
    bool Next(WalkEntry& entry) override {
        while (listing_->Next(entry))
            if (!entry.folder && SameName(TrimAtNull(entry.name), name_)) return true;
        return false;
    }

private:
    std::unique_ptr<FolderListing> listing_;
    std::wstring name_;
};

}  // namespace

FileTargetFileSystem::FileTargetFileSystem(WalkFileSystem& files, const std::wstring& file) : files_(files) {
    const std::size_t slash = file.find_last_of(L'\\');
    if (file.empty() || slash == std::wstring::npos || slash + 1 == file.size()) return;
    folder_ = file.substr(0, slash + 1);
    name_ = file.substr(slash + 1);
}

std::wstring FileTargetFileSystem::WalkTarget(const std::wstring& target) const {
    return folder_.empty() ? target : folder_;
}

std::unique_ptr<FolderListing> FileTargetFileSystem::List(const std::wstring& pattern) {
    std::uint32_t error = 0;
    return TryList(pattern, error);
}

std::unique_ptr<FolderListing> FileTargetFileSystem::TryList(const std::wstring& pattern, std::uint32_t& error) {
    error = 0;
    if (folder_.empty()) return files_.TryList(pattern, error);
    const std::size_t slash = pattern.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash + 1 != folder_.size() || pattern.compare(0, slash + 1, folder_) != 0)
        return nullptr;  // a subfolder: a file has none
    std::unique_ptr<FolderListing> listing = files_.TryList(pattern, error);
    if (!listing) return nullptr;
    return std::make_unique<OneFileListing>(std::move(listing), name_);
}
