// RepairDocument and MatchHexAt: the file access around the document repair core.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/file_read.h"
#include "base/long_path.h"
#include "base/temp_file.h"
#include "remedies/document_repair.h"
#include "remedies/document_repair_testing.h"

namespace {

DocumentWriteFunction g_write = ::WriteFile;

constexpr std::size_t kReadChunk = 1u << 20;

// The file calls of the repair in both forms: ANSI paths, and UTF-16 paths for names the code
// page can't spell; these go through the extended form, for droppers at any depth and under names
// Windows otherwise takes for devices.
HANDLE OpenEmptied(const std::string& path) {
    return ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
HANDLE OpenEmptied(const std::wstring& path) {
    return ::CreateFileW(ExtendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}
bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(ExtendedPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}
bool TemporaryFileIn(const std::string& folder, std::string& name) {
    char buffer[MAX_PATH];
    if (!::GetTempFileNameA(folder.c_str(), "ova", 0, buffer)) return false;
    name = buffer;
    return true;
}
bool TemporaryFileIn(const std::wstring& folder, std::wstring& name) {
    // Made and closed at once, as GetTempFileName does; OpenEmptied opens it again.
    return CreateTemporaryFile(folder, L"ova", name).valid();
}
bool Rename(const std::string& from, const std::string& to) { return ::MoveFileA(from.c_str(), to.c_str()) != FALSE; }
bool Rename(const std::wstring& from, const std::wstring& to) {
    return ::MoveFileW(ExtendedPath(from).c_str(), ExtendedPath(to).c_str()) != FALSE;
}
bool Delete(const std::string& path) { return ::DeleteFileA(path.c_str()) != FALSE; }
bool Delete(const std::wstring& path) { return ::DeleteFileW(ExtendedPath(path).c_str()) != FALSE; }

bool SeekTo(HANDLE file, std::uint64_t offset) {
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(offset);
    return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != FALSE;
}

// Offset of the first OLE2 signature in the file, read a chunk at a time from its start so that
// a dropper of any size costs the same memory. False when there is none or the file can't be read.
bool FindOle2SignatureInFile(HANDLE file, std::uint64_t& offset) {
    // Each chunk keeps the last bytes of the one before, so a signature across two reads is found.
    constexpr std::size_t kKeep = kOle2SignatureSize - 1;
    std::vector<std::uint8_t> buffer(kKeep + kReadChunk);
    std::uint64_t bufferStart = 0;  // file offset of buffer[0]
    std::size_t held = 0;           // bytes of the previous chunk kept at the front
    for (;;) {
        std::size_t got = 0;
        if (!ReadUpTo(file, buffer.data() + held, kReadChunk, got)) return false;
        const std::size_t size = held + got;
        const std::size_t found = FindOle2Signature(buffer.data(), size);
        if (found != kNoSignature) {
            offset = bufferStart + found;
            return true;
        }
        if (got < kReadChunk) return false;  // end of the file
        held = std::min(kKeep, size);
        std::copy(buffer.data() + size - held, buffer.data() + size, buffer.data());
        bufferStart += size - held;
    }
}

bool WriteAll(HANDLE file, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = DWORD(std::min<std::size_t>(size, kDocumentWriteChunk));
        DWORD written = 0;
        if (!g_write(file, data, chunk, &written, nullptr) || written != chunk) return false;
        data += chunk;
        size -= chunk;
    }
    return true;
}

// Copies the dropper from `offset` to its end into `target`, a chunk at a time.
bool CopyDocument(HANDLE dropper, std::uint64_t offset, HANDLE target) {
    if (!SeekTo(dropper, offset)) return false;
    std::vector<std::uint8_t> buffer(kReadChunk);
    for (;;) {
        std::size_t got = 0;
        if (!ReadUpTo(dropper, buffer.data(), buffer.size(), got)) return false;
        if (got > 0 && !WriteAll(target, buffer.data(), got)) return false;
        if (got < buffer.size()) break;
    }
    // A write-behind failure (a medium pulled out) shows up here, before the document is
    // given its name.
    return ::FlushFileBuffers(target) != FALSE;
}

// Writes the document, the dropper's bytes from `offset` on, under `target` unless something
// already has that name. The bytes go to a temporary file in the same folder first, which takes
// the name only when complete, so a failed write leaves no truncated document behind.
template <typename Text>
void WriteNewDocument(const Text& target, HANDLE dropper, std::uint64_t offset) {
    // An existing file may be the user's own document (or the dropper itself): keep it.
    if (Exists(target)) return;

    Text temporary;
    if (!TemporaryFileIn(FolderOfPath(target), temporary)) return;  // folder not writable
    bool complete = false;
    {
        const UniqueFile file(OpenEmptied(temporary));
        complete = file && CopyDocument(dropper, offset, file.get());
    }
    // Without MOVEFILE_REPLACE_EXISTING the rename fails if the name was taken meanwhile.
    if (!complete || !Rename(temporary, target)) {
        (void)Delete(temporary);  // best effort; nothing more can be done
    }
}

template <typename Text>
bool MatchHexAtPath(const Text& path, const std::string& hexText, std::int32_t position) {
    const std::size_t count = HexTextByteCount(hexText);
    if (position <= 0) return false;

    const UniqueFile file = OpenForReading(path);
    if (!file) return false;
    std::vector<std::uint8_t> bytes(count, 0);  // bytes beyond the end stay 0
    std::size_t got = 0;
    // Fails on a region locked by another program, or a read error.
    if (!ReadAt(file.get(), std::uint64_t(position) - 1, bytes.data(), count, got)) return false;
    return HexByteText(bytes.data(), count) == hexText;
}

template <typename Text>
void RepairDocumentAt(Text& path, const std::string& family) {
    const DropperFamily kind = FamilyFromKey(family);
    if (kind == DropperFamily::None) return;  // no rule: nothing to look for

    // The dropper stays open for reading from the search to the end of the copy; it is never
    // read whole, so a dropper of any size is repaired with the same small buffers.
    const UniqueFile dropper = OpenForReading(path);
    if (!dropper) return;
    std::uint64_t start = 0;
    if (!FindOle2SignatureInFile(dropper.get(), start)) return;

    const bool wordMark = kind == DropperFamily::Kspoold && MatchHexAtPath(path, kWordMarkHex, kWordMarkPosition);
    path = DocumentPath(path, DocumentExtension(kind, wordMark));
    WriteNewDocument(path, dropper.get(), start);
}

}  // namespace

void SetDocumentWriteForTesting(DocumentWriteFunction write) { g_write = write ? write : ::WriteFile; }

void RepairDocument(std::string& path, const std::string& family) { RepairDocumentAt(path, family); }
void RepairDocument(std::wstring& path, const std::string& family) { RepairDocumentAt(path, family); }

bool MatchHexAt(const std::string& path, const std::string& hexText, std::int32_t position) {
    return MatchHexAtPath(path, hexText, position);
}
bool MatchHexAt(const std::wstring& path, const std::string& hexText, std::int32_t position) {
    return MatchHexAtPath(path, hexText, position);
}
