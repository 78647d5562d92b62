// clsGetCRC32::FileChecksum: the whole file, read in bounded chunks so that memory use does not
// grow with the file and files of 2 GiB and more get their value too.
#include <windows.h>

#include <vector>

#include "base/file_read.h"
#include "engine/crc32.h"

namespace {
constexpr std::size_t kChunkSize = 1u << 20;
}

std::string clsGetCRC32::FileChecksum(const std::string& path) const {
    // Only ordinary files: hidden, system files and folders give no value, and are never opened.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::string();
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return std::string();

    const UniqueFile file = OpenForReading(path, FILE_FLAG_SEQUENTIAL_SCAN);
    if (!file) return std::string();

    std::vector<std::uint8_t> chunk(kChunkSize);
    CrcStream crc(*this);
    unsigned long long total = 0;
    for (;;) {
        std::size_t got = 0;
        if (!ReadUpTo(file.get(), chunk.data(), chunk.size(), got)) return std::string();
        if (got == 0) break;
        crc.Update(chunk.data(), got);
        total += got;
        if (got < chunk.size()) break;  // the end of the file
    }
    if (total == 0) return std::string();  // an empty file has no value, never "0"
    return SignatureText(crc.Value());
}
