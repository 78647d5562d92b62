// RepairDocument and MatchHexAt: the file access around the document repair core.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/handles.h"
#include "remedies/document_repair.h"
#include "remedies/document_repair_testing.h"

namespace {

DocumentWriteFunction g_write = ::WriteFile;

constexpr DWORD kReadChunk = 16u << 20;

// The whole file in memory. False when it can't be opened or read, or is too large to hold:
// a huge dropper must end its own repair, never the program.
bool ReadWholeFile(const std::string& path, std::unique_ptr<std::uint8_t[]>& bytes, std::size_t& size) {
    const UniqueFile file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(file.get(), &length) || length.QuadPart < 0) return false;
    if (std::uint64_t(length.QuadPart) > std::uint64_t(PTRDIFF_MAX)) return false;
    const std::size_t expected = std::size_t(length.QuadPart);
    // At least one byte, so that an empty file still gets a buffer of its own.
    bytes.reset(new (std::nothrow) std::uint8_t[std::max<std::size_t>(expected, 1)]);
    if (!bytes) return false;
    size = 0;
    while (size < expected) {
        const DWORD chunk = DWORD(std::min<std::size_t>(expected - size, kReadChunk));
        DWORD got = 0;
        if (!::ReadFile(file.get(), bytes.get() + size, chunk, &got, nullptr)) return false;
        if (got == 0) break;  // the file became shorter since its size was taken
        size += got;
    }
    return true;
}

bool WriteAll(HANDLE file, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = DWORD(std::min<std::size_t>(size, kDocumentWriteChunk));
        DWORD written = 0;
        if (!g_write(file, data, chunk, &written, nullptr) || written != chunk) return false;
        data += chunk;
        size -= chunk;
    }
    // A write-behind failure (a medium pulled out) shows up here, before the document is
    // given its name.
    return ::FlushFileBuffers(file) != FALSE;
}

// Writes the document under `target` unless something already has that name. The bytes go to
// a temporary file in the same folder first, which takes the name only when complete, so a
// failed write leaves no truncated document behind.
void WriteNewDocument(const std::string& target, const std::uint8_t* data, std::size_t size) {
    // An existing file may be the user's own document (or the dropper itself): keep it.
    if (::GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES) return;

    char temporary[MAX_PATH];
    if (!::GetTempFileNameA(FolderOfPath(target).c_str(), "ova", 0, temporary)) return;  // folder not writable
    bool complete = false;
    {
        const UniqueFile file(::CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        complete = file && WriteAll(file.get(), data, size);
    }
    // Without MOVEFILE_REPLACE_EXISTING the rename fails if the name was taken meanwhile.
    if (!complete || !::MoveFileA(temporary, target.c_str())) {
        (void)::DeleteFileA(temporary);  // best effort; nothing more can be done
    }
}

}  // namespace

void SetDocumentWriteForTesting(DocumentWriteFunction write) { g_write = write ? write : ::WriteFile; }

void RepairDocument(std::string& path, const std::string& family) {
    const DropperFamily kind = FamilyFromKey(family);
    if (kind == DropperFamily::None) return;  // no rule: nothing to look for

    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    if (!ReadWholeFile(path, bytes, size)) return;
    const std::size_t start = FindOle2Signature(bytes.get(), size);
    if (start == kNoSignature) return;

    const bool wordMark = kind == DropperFamily::Kspoold && MatchHexAt(path, kWordMarkHex, kWordMarkPosition);
    path = DocumentPath(path, DocumentExtension(kind, wordMark));
    WriteNewDocument(path, bytes.get() + start, size - start);
}

bool MatchHexAt(const std::string& path, const std::string& hexText, std::int32_t position) {
    const std::size_t count = HexTextByteCount(hexText);
    if (position <= 0) return false;

    const UniqueFile file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    std::vector<std::uint8_t> bytes(count, 0);  // bytes beyond the end stay 0
    std::uint64_t offset = std::uint64_t(position) - 1;
    std::size_t got = 0;
    while (got < count) {
        OVERLAPPED at{};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        DWORD read = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(count - got, kReadChunk));
        if (!::ReadFile(file.get(), bytes.data() + got, chunk, &read, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return false;  // locked by another program, or a read error
        }
        if (read == 0) break;
        got += read;
        offset += read;
    }
    return HexByteText(bytes.data(), count) == hexText;
}
