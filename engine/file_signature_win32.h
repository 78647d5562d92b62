// The sampled bytes of one open file, for SignatureFromSource. Windows build only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "engine/signature.h"

// The file signature of a file open for reading, at its start (the file stays the caller's).
std::string FileSignatureOf(HANDLE file);
// The same for a file that nobody can write while it is open (opened without sharing its writing),
// whose length is `size`: the sampled span is read in one request, without a further read to find
// the end.
std::string FileSignatureOf(HANDLE file, std::uint64_t size);

class FileSampleSource : public SampleSource {
public:
    // `file` stays the caller's; it must be open for reading, at its start.
    explicit FileSampleSource(HANDLE file) : file_(file) {}
    // A file of a length that can't change while it is read.
    FileSampleSource(HANDLE file, std::uint64_t size) : file_(file), size_(size), sizeKnown_(true) {}

    // Sequential reads from the current position until `size` bytes or the end of the file.
    bool ReadHead(std::uint8_t* buffer, std::size_t size, std::size_t& length) override;
    // One positioned read; at or beyond the end of the file the byte is 0.
    bool ReadByteAt(std::uint32_t offset, std::uint8_t& value) override;

private:
    HANDLE file_;
    std::uint64_t size_ = 0;
    bool sizeKnown_ = false;
};
