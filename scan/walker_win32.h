// The file system of the walk on Windows: directory searches, attributes and file signatures
// through the UTF-16 calls, conversions in the system's ANSI code page.
#pragma once

#include <windows.h>

#include "base/handles.h"
#include "scan/walker.h"

class Win32WalkFileSystem final : public WalkFileSystem {
public:
    std::unique_ptr<FolderListing> List(const std::wstring& pattern) override;
    std::unique_ptr<FolderListing> TryList(const std::wstring& pattern, std::uint32_t& error) override;
    bool ExamineFile(const std::wstring& path, const WalkEntry& listed, std::string& signature) override;
    // Of the file just examined: its whole content read through the open it was examined by.
    std::unique_ptr<WholeFileSource> WholeFile(const std::wstring& path) override;
    bool ExaminedIdentity(const std::wstring& path, FileIdentity& identity) override;
    void EndExamination() override;
    std::wstring Widen(const std::string& text) override;
    std::string Narrow(const std::wstring& text) override;

private:
    // The file ExamineFile examined last, open until the walk is done with it: its verdict and
    // identity come from the same open as its signature.
    UniqueFile examined_;
    std::wstring examinedPath_;
};
