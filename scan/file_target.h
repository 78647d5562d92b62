// The walker's file system narrowed to one file: a scan whose target is a file walks that file's
// folder and sees nothing there but the file (no other file, no subfolder). Plain C++.
#pragma once

#include <memory>
#include <string>

#include "scan/walker.h"

class FileTargetFileSystem final : public WalkFileSystem {
public:
    // `file`: the full path of the one file to show; empty: every listing passes through unchanged.
    FileTargetFileSystem(WalkFileSystem& files, const std::wstring& file);

    // The folder the walk starts from: the file's folder (ending in "\") when narrowed to a file,
    // else `target` itself.
    std::wstring WalkTarget(const std::wstring& target) const;

    std::unique_ptr<FolderListing> List(const std::wstring& pattern) override;
    std::unique_ptr<FolderListing> TryList(const std::wstring& pattern, std::uint32_t& error) override;
    bool ExamineFile(const std::wstring& path, const WalkEntry& listed, std::string& signature) override {
        return files_.ExamineFile(path, listed, signature);
    }
    std::unique_ptr<WholeFileSource> WholeFile(const std::wstring& path) override { return files_.WholeFile(path); }
    bool ExaminedIdentity(const std::wstring& path, FileIdentity& identity) override {
        return files_.ExaminedIdentity(path, identity);
    }
    void EndExamination() override { files_.EndExamination(); }
    std::wstring Widen(const std::string& text) override { return files_.Widen(text); }
    std::string Narrow(const std::wstring& text) override { return files_.Narrow(text); }

private:
    WalkFileSystem& files_;
    std::wstring folder_;  // ending in "\"; empty: not narrowed
    std::wstring name_;
};
