// The whole of a file on disk for exact lines and the allow list: its length, the CRC-32 and the
// SHA-256 of its content, read only when asked, once (both sums from the same read) where the
// SHA-256 was wanted beforehand. Windows build only.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "base/handles.h"
#include "engine/exact_line.h"

class WholeFileOnDisk final : public WholeFileSource {
public:
    // Nothing is opened before the first question. Hidden and system files are read too.
    explicit WholeFileOnDisk(std::wstring path) : path_(std::move(path)) {}

    bool Size(std::uint64_t& size) override;
    bool Crc32(std::uint32_t& crc) override;
    bool Sha256(Sha256Digest& digest) override;
    void WantSha256() override { wantSha256_ = true; }

private:
    bool Open();
    bool Read();

    std::wstring path_;
    UniqueFile file_;
    bool opened_ = false, sized_ = false, summed_ = false, failed_ = false;
    bool wantSha256_ = false, hashed_ = false;  // hashed_: the read behind crc_ took the SHA-256 too
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
    std::optional<Sha256Digest> sha256_;
};

// The length and whole-file CRC-32 of an open file, read from its start in bounded memory (a file
// of 4 GiB and more too); false when a read fails. With `sha256`, the same read gives the file's
// SHA-256 there too, or leaves it empty where this system computes none.
bool WholeFileFacts(HANDLE file, ExactFacts& facts, std::optional<Sha256Digest>* sha256 = nullptr);
