// The quarantine's real files: every path in the extended form, files opened for reading with
// OpenForReading, new files written with no sharing and flushed before they are closed.
#pragma once

#include <cstdint>
#include <string>

#include "remedies/quarantine.h"

class Win32QuarantineFileSystem final : public QuarantineFileSystem {
public:
    // Whether Finish flushes the file to the disk. Always on in the program; the benchmark turns
    // it off once to show what the flush itself costs.
    bool flush = true;

    std::unique_ptr<QuarantineReader> OpenRead(const std::wstring& path, QuarantineError& error) override;
    std::unique_ptr<QuarantineOriginal> OpenOriginal(const std::wstring& path, QuarantineError& error) override;
    QuarantineError SetFacts(const std::wstring& path, const QuarantineFileFacts& facts) override;
    bool Exists(const std::wstring& path) override;
    std::unique_ptr<QuarantineWriter> CreateNew(const std::wstring& path, QuarantineError& error) override;
    QuarantineError Rename(const std::wstring& from, const std::wstring& to) override;
    QuarantineError Delete(const std::wstring& path) override;
    QuarantineError MakeFolders(const std::wstring& folder) override;
    bool MarkedReadOnly(const std::wstring& folder) override;
    std::vector<QuarantineListing> List(const std::wstring& folder) override;
    std::uint64_t Now() override;
    std::uint64_t Random() override;

private:
    std::uint64_t counter_ = 0;
};

// The folder "Quarantine" beside the program (as HVX.LOG is), without a trailing backslash.
std::wstring ProgramQuarantineFolder();

// A FILETIME value (UTC) as local "YYYY-MM-DD HH:MM"; empty when it can't be converted.
std::string QuarantineDateText(std::uint64_t time);
