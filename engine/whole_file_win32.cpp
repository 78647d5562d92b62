#include "engine/whole_file_win32.h"

#include <memory>

#include "base/file_read.h"
#include "base/sha256_win32.h"
#include "engine/crc32.h"

namespace {

constexpr std::size_t kChunkSize = 256 * 1024;

const clsGetCRC32& Crc() {
    static const clsGetCRC32 crc;  // its table only, filled once
    return crc;
}

}  // namespace

bool WholeFileFacts(HANDLE file, ExactFacts& facts, std::optional<Sha256Digest>* sha256) {
    const std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[kChunkSize]);
    CrcStream crc(Crc());
    std::optional<Sha256Hash> hash;
    if (sha256) hash.emplace();
    std::uint64_t total = 0;
    for (;;) {
        std::size_t got = 0;
        if (!ReadAt(file, total, chunk.get(), kChunkSize, got)) return false;
        if (got == 0) break;
        crc.Update(chunk.get(), got);
        if (hash) hash->Add(chunk.get(), got);
        total += got;
        if (got < kChunkSize) break;  // the end of the file
    }
    facts.size = total;
    facts.crc = total == 0 ? 0 : crc.Value();
    if (sha256) {
        Sha256Digest digest{};
        if (hash->Finish(digest))
            *sha256 = digest;
        else
            sha256->reset();
    }
    return true;
}

bool WholeFileOnDisk::Open() {
    if (!opened_) {
        opened_ = true;
        file_ = OpenForReading(path_, FILE_FLAG_SEQUENTIAL_SCAN);
        if (file_) {
            open_.emplace(file_.get());
            if (wantSha256_) open_->WantSha256();
        }
    }
    return open_.has_value();
}

bool WholeFileOfHandle::Size(std::uint64_t& size) {
    if (!sized_) {
        LARGE_INTEGER length{};
        if (!::GetFileSizeEx(file_, &length)) return false;
        size_ = std::uint64_t(length.QuadPart);
        sized_ = true;
    }
    size = size_;
    return true;
}

bool WholeFileOfHandle::Read() {
    if (!summed_) {
        if (failed_) return false;
        ExactFacts facts;
        if (!WholeFileFacts(file_, facts, wantSha256_ ? &sha256_ : nullptr)) {
            failed_ = true;  // at most one attempt a file
            return false;
        }
        // What was read is what counts: a file that grew or shrank since its size was taken
        // matches by its content.
        size_ = facts.size;
        sized_ = true;
        crc_ = facts.crc;
        summed_ = true;
        hashed_ = wantSha256_;
    }
    return true;
}

bool WholeFileOfHandle::Crc32(std::uint32_t& crc) {
    if (!Read()) return false;
    crc = crc_;
    return true;
}

bool WholeFileOfHandle::Sha256(Sha256Digest& digest) {
    wantSha256_ = true;
    if (summed_ && !hashed_) summed_ = false;  // read for the CRC-32 alone so far: once more, for both
    if (!Read() || !sha256_) return false;
    digest = *sha256_;
    return true;
}
