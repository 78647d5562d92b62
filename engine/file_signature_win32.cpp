// FileSignature: one open of the file, then the sampled bytes through SignatureFromSource.
#include "engine/file_signature_win32.h"

#include "base/file_read.h"

bool FileSampleSource::ReadHead(std::uint8_t* buffer, std::size_t size, std::size_t& length) {
    // A file shorter than the span would take a second read only to find its end.
    if (sizeKnown_ && size_ < size) size = std::size_t(size_);
    return ReadUpTo(file_, buffer, size, length);
}

bool FileSampleSource::ReadByteAt(std::uint32_t offset, std::uint8_t& value) {
    value = 0;  // a byte at or beyond the end counts as 0
    std::size_t got = 0;
    return ReadAt(file_, offset, &value, 1, got);
}

std::string FileSignatureOf(HANDLE file) {
    FileSampleSource source(file);
    return SignatureFromSource(source);
}

std::string FileSignatureOf(HANDLE file, std::uint64_t size) {
    FileSampleSource source(file, size);
    return SignatureFromSource(source);
}

namespace {

// The signature of an opened file; the empty text when it could not be opened (missing, a folder,
// held exclusively, access denied).
std::string SignatureOfOpenFile(const UniqueFile& file) { return file ? FileSignatureOf(file.get()) : std::string(); }

}  // namespace

std::string FileSignature(const std::string& path) { return SignatureOfOpenFile(OpenForReading(path)); }

std::string FileSignature(const std::wstring& path) { return SignatureOfOpenFile(OpenForReading(path)); }
