// FileSignature: one open of the file, then the sampled bytes through SignatureFromSource.
#include "engine/file_signature_win32.h"

#include "engine/handles.h"

bool FileSampleSource::ReadHead(std::uint8_t* buffer, std::size_t size, std::size_t& length) {
    length = 0;
    while (length < size) {
        DWORD got = 0;
        if (!::ReadFile(file_, buffer + length, DWORD(size - length), &got, nullptr)) return false;
        if (got == 0) break;  // end of file
        length += got;
    }
    return true;
}

bool FileSampleSource::ReadByteAt(std::uint32_t offset, std::uint8_t& value) {
    OVERLAPPED at{};
    at.Offset = offset;
    DWORD got = 0;
    value = 0;
    if (::ReadFile(file_, &value, 1, &got, &at)) {
        if (got == 0) value = 0;
        return true;
    }
    if (::GetLastError() == ERROR_HANDLE_EOF) {
        value = 0;
        return true;
    }
    return false;
}

std::string FileSignature(const std::string& path) {
    UniqueFile file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::string();  // missing, a folder, held exclusively, access denied
    FileSampleSource source(file.get());
    return SignatureFromSource(source);
}
