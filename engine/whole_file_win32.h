// The whole of a file on disk for exact lines and the allow list: its length and the CRC-32 of
// its content, read once and only when asked. Windows build only.
#pragma once

#include <windows.h>

#include <string>

#include "base/handles.h"
#include "engine/exact_line.h"

class WholeFileOnDisk final : public WholeFileSource {
public:
    // Nothing is opened before the first question. Hidden and system files are read too.
    explicit WholeFileOnDisk(std::wstring path) : path_(std::move(path)) {}

    bool Size(std::uint64_t& size) override;
    bool Crc32(std::uint32_t& crc) override;

private:
    bool Open();

    std::wstring path_;
    UniqueFile file_;
    bool opened_ = false, sized_ = false, summed_ = false, failed_ = false;
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
};

// The same for a file that is already open (it stays the caller's and must outlive this): the
// length and CRC-32 of that very open, so that they belong to the file its signature was taken of.
class WholeFileOfHandle final : public WholeFileSource {
public:
    explicit WholeFileOfHandle(HANDLE file) : file_(file) {}

    bool Size(std::uint64_t& size) override;
    bool Crc32(std::uint32_t& crc) override;
    // The CRC-32, when a question has had it read.
    bool KnownCrc(std::uint32_t& crc) const {
        crc = crc_;
        return summed_;
    }

private:
    HANDLE file_;
    bool sized_ = false, summed_ = false, failed_ = false;
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
};

// The length and whole-file CRC-32 of an open file, read from its start in bounded memory (a file
// of 4 GiB and more too); false when a read fails.
bool WholeFileFacts(HANDLE file, ExactFacts& facts);
