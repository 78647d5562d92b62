// File signature: the CRC-32 text of the decimal values of 24 bytes sampled at fixed positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Positions count from 1; position p is the byte at offset p - 1.
constexpr int kSampleCount = 24;
extern const std::uint32_t SamplePositions[kSampleCount];

// The signature of 24 zero bytes: every file shorter than the first sampled position (512) has
// it, and so does every file whose sampled bytes are all 0.
constexpr const char* kSmallFileSignature = "17FFF7AB";

// True for a signature that files share without being alike: kSmallFileSignature, and the empty
// text that every file gets whose signature cannot be computed. A database entry with one of
// them matches thousands of ordinary files.
bool MatchesAnyFile(std::string_view signature);

// One read of this many bytes from the start of a file covers every sampled position.
constexpr std::size_t kSampleSpan = 23000;

// The 24 decimal byte values joined without separators.
std::string SampleText(const std::uint8_t (&values)[kSampleCount]);

// The 24 sampled values of a file whose first `length` bytes are `head`; bytes at or beyond
// `length` read as 0.
void SampleValuesFromHead(const std::uint8_t* head, std::size_t length, std::uint8_t (&values)[kSampleCount]);

// Signature text of the sample of a file whose first bytes are `head` (see SampleValuesFromHead).
std::string SignatureFromHead(const std::uint8_t* head, std::size_t length);

// Signature text of 24 sampled values.
std::string SignatureFromValues(const std::uint8_t (&values)[kSampleCount]);

// Where the sampled bytes come from: one file, opened once.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    // Reads up to `size` bytes from the start into `buffer`; `length` receives how many there
    // were (fewer at the end of the file). False when the read fails.
    virtual bool ReadHead(std::uint8_t* buffer, std::size_t size, std::size_t& length) = 0;
    // Reads the one byte at a zero-based offset; a byte at or beyond the end reads as 0.
    // False when the read fails.
    virtual bool ReadByteAt(std::uint32_t offset, std::uint8_t& value) = 0;
};

// The signature from one read of the head; if that read fails, from the 24 single-byte reads,
// so that a failure on bytes that are not sampled does not change the result. The empty text
// when a sampled byte cannot be read.
std::string SignatureFromSource(SampleSource& source);

// The file signature of a path; the empty text when the file cannot be opened or a sampled read
// fails. Windows build only (engine/file_signature_win32.cpp). The wide form reaches names that
// the ANSI code page can't spell.
std::string FileSignature(const std::string& path);
std::string FileSignature(const std::wstring& path);
