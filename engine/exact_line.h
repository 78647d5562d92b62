// Exact database lines, NAME;SIGNATURE;SIZE;CRC32: the file's length and the CRC-32 of its whole
// content beside the sampled signature, so that a line names one file. Their fields, their text,
// and what a lookup asks of a file to confirm one. Plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/sha256.h"

// What an exact line holds beyond the name and the signature.
struct ExactFacts {
    std::uint64_t size = 0;  // the file's length in bytes
    std::uint32_t crc = 0;   // the CRC-32 of its whole content
};

// True when `size` and `crc` are the third and fourth fields of an exact line: SIZE decimal, no
// sign, no leading zero, at most 18446744073709551615; CRC32 as the CRC's text is written
// (upper-case hexadecimal, 1 to 8 digits, no leading zero, "0" for 0).
bool ParseExactFields(std::string_view size, std::string_view crc, ExactFacts& facts);

// The quick way through a database text for the usual exact line: reads SIZE;CRC32 from `at` (just
// behind a line's second semicolon). True when both fields are well formed and the fourth ends at a
// semicolon, a CR LF or the text's end: then `facts` holds them, `third` is the position of the
// semicolon between them and `end` that of the fourth field's end. False for anything else, including
// texts that ParseExactFields takes (a twenty-digit size): the caller then reads the line's fields
// the ordinary way.
bool ReadExactFieldsAt(std::string_view text, std::size_t at, ExactFacts& facts, std::size_t& third,
                       std::size_t& end);

// "NAME;SIGNATURE;SIZE;CRC32".
std::string ExactLineText(std::string_view name, std::string_view signature, const ExactFacts& facts);

// The decimal text of a size ("0" for 0).
std::string DecimalText(std::uint64_t value);

// The whole of one file, as a lookup asks for it once it reaches an exact line of the file's
// signature: its length, then (only when a length matches) the CRC-32 of its content, and for
// the allow list its SHA-256. An implementation reads the file at most once, in bounded memory,
// and keeps the answers; told beforehand that the SHA-256 may be asked for, it takes it from the
// same read as the CRC-32.
class WholeFileSource {
public:
    virtual ~WholeFileSource() = default;
    // The allow list holds an entry of the file's signature: the read for the CRC-32 takes the
    // SHA-256 too. Without it the CRC-32 alone is computed (exact database lines need no more).
    virtual void WantSha256() {}
    // False when the file can't be read: then no exact line matches it.
    virtual bool Size(std::uint64_t& size) = 0;
    virtual bool Crc32(std::uint32_t& crc) = 0;
    // False when the file can't be read or this system computes no SHA-256: then no allowed
    // entry matches it.
    virtual bool Sha256(Sha256Digest& digest) = 0;
};

// A file whose whole content is known (tests, the allow list's own entries); without a SHA-256
// it is a file whose SHA-256 can't be had.
class KnownWholeFile final : public WholeFileSource {
public:
    explicit KnownWholeFile(const ExactFacts& facts, std::optional<Sha256Digest> sha256 = std::nullopt)
        : facts_(facts), sha256_(sha256) {}
    bool Size(std::uint64_t& size) override { size = facts_.size; return true; }
    bool Crc32(std::uint32_t& crc) override { crc = facts_.crc; return true; }
    bool Sha256(Sha256Digest& digest) override {
        if (!sha256_) return false;
        digest = *sha256_;
        return true;
    }

private:
    ExactFacts facts_;
    std::optional<Sha256Digest> sha256_;
};

// True when the file is the one an exact line's facts name: same length, same CRC-32.
bool MatchesFacts(WholeFileSource& file, const ExactFacts& facts);
