// The whole of a file on disk for exact lines and the allow list: its length, the CRC-32 and the
// SHA-256 of its content, read only when asked, once (both sums from the same read) where the
// SHA-256 was wanted beforehand. Windows build only.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "base/handles.h"
#include "engine/exact_line.h"

// The whole of a file that is already open (it stays the caller's and must outlive this): the
// length, CRC-32 and SHA-256 of that very open, so that they belong to the file its signature was
// taken of.
class WholeFileOfHandle final : public WholeFileSource {
public:
    explicit WholeFileOfHandle(HANDLE file) : file_(file) {}

    bool Size(std::uint64_t& size) override;
    bool Crc32(std::uint32_t& crc) override;
    bool Sha256(Sha256Digest& digest) override;
    void WantSha256() override { wantSha256_ = true; }
    // The CRC-32, when a question has had it read.
    bool KnownCrc(std::uint32_t& crc) const {
        crc = crc_;
        return summed_;
    }

private:
    bool Read();

    HANDLE file_;
    bool sized_ = false, summed_ = false, failed_ = false;
    bool wantSha256_ = false, hashed_ = false;  // hashed_: the read behind crc_ took the SHA-256 too
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
    std::optional<Sha256Digest> sha256_;
};

// The same for a file named by its path: nothing is opened before the first question. Hidden and
// system files are read too.
class WholeFileOnDisk final : public WholeFileSource {
public:
    explicit WholeFileOnDisk(std::wstring path) : path_(std::move(path)) {}

    bool Size(std::uint64_t& size) override { return Open() && open_->Size(size); }
    bool Crc32(std::uint32_t& crc) override { return Open() && open_->Crc32(crc); }
    bool Sha256(Sha256Digest& digest) override { return Open() && open_->Sha256(digest); }
    void WantSha256() override {
        wantSha256_ = true;
        if (open_) open_->WantSha256();
    }

private:
    bool Open();

    std::wstring path_;
    UniqueFile file_;
    std::optional<WholeFileOfHandle> open_;  // over file_, once it is open
    bool opened_ = false, wantSha256_ = false;
};

// The length and whole-file CRC-32 of an open file, read from its start in bounded memory (a file
// of 4 GiB and more too); false when a read fails. With `sha256`, the same read gives the file's
// SHA-256 there too, or leaves it empty where this system computes none.
bool WholeFileFacts(HANDLE file, ExactFacts& facts, std::optional<Sha256Digest>* sha256 = nullptr);
