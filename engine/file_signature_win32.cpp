// FileSignature: one open of the file, then the sampled bytes through SignatureFromSource.
#include "engine/file_signature_win32.h"

#include "base/file_read.h"

bool FileSampleSource::ReadHead(std::uint8_t* buffer, std::size_t size, std::size_t& length) {
    return ReadUpTo(file_, buffer, size, length);
}

bool FileSampleSource::ReadByteAt(std::uint32_t offset, std::uint8_t& value) {
    value = 0;  // a byte at or beyond the end counts as 0
    std::size_t got = 0;
    return ReadAt(file_, offset, &value, 1, got);
}

std::string FileSignature(const std::string& path) {
    const UniqueFile file = OpenForReading(path);
    if (!file) return std::string();  // missing, a folder, held exclusively, access denied
    FileSampleSource source(file.get());
    return SignatureFromSource(source);
}
