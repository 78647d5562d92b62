/*
 * Supplies the platform-free pieces of document repair: the family chosen by key, a forward search
 * for the OLE2 signature in a byte buffer, the document's extension and output path, the folder
 * that receives its temporary file, and the hexadecimal byte text that the Word-mark test
 * compares. None of these functions touch files or keep state; the Windows side reads the dropper
 * and calls them with what it found.
 */
#include "remedies/document_repair.h"

#include <cstring>

DropperFamily FamilyFromKey(const std::string& key) {
    std::string lower = key;
    for (char& c : lower) {
        // Only ASCII letters are lowered, so "KSPOOLD" and "Kspoold" both give Kspoold, while
        // letters outside A-Z stay as they are.
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    if (lower == "kspoold") return DropperFamily::Kspoold;
    if (lower == "fluburung") return DropperFamily::Fluburung;
    return DropperFamily::None;
}

std::size_t FindOle2Signature(const std::uint8_t* bytes, std::size_t size) {
    if (size < kOle2SignatureSize) return kNoSignature;
    // Computed only after the size check, so the subtraction can't wrap; when size equals the
    // signature size, last equals bytes and exactly one start is tried.
    const std::uint8_t* const last = bytes + (size - kOle2SignatureSize);  // last possible start
    const std::uint8_t* at = bytes;
    while (at <= last) {
        // memchr skips quickly to the next candidate first byte.
        const void* hit = std::memchr(at, kOle2Signature[0], std::size_t(last - at) + 1);
        if (!hit) break;
        at = static_cast<const std::uint8_t*>(hit);
        // Because at never passes last, the full-length compare stays inside the buffer.
        if (std::memcmp(at, kOle2Signature, kOle2SignatureSize) == 0) return std::size_t(at - bytes);
        ++at;
    }
    return kNoSignature;
}

std::string DocumentExtension(DropperFamily family, bool wordMark) {
    switch (family) {
    case DropperFamily::Kspoold: return wordMark ? ".doc" : ".xls";
    case DropperFamily::Fluburung: return ".doc";
    case DropperFamily::None: break;
    }
    return std::string();
}

namespace {

template <typename Char>
bool IsSeparator(Char c) {
    return c == '\\' || c == '/' || c == ':';
}

template <typename Text>
Text DocumentPathOf(const Text& dropperPath, const std::string& extension) {
    std::size_t nameStart = dropperPath.size();
    while (nameStart > 0 && !IsSeparator(dropperPath[nameStart - 1])) --nameStart;
    const std::size_t nameLength = dropperPath.size() - nameStart;
    const Text tail(extension.begin(), extension.end());  // ".doc" or ".xls": ASCII
    // Example: "C:\x\setup.exe" becomes "C:\x\setup.doc", while "C:\x\a.ex", a four-character
    // name, becomes "C:\x\a.ex.doc".
    if (nameLength <= 4) return dropperPath + tail;
    return dropperPath.substr(0, dropperPath.size() - 4) + tail;
}

template <typename Text>
Text FolderOf(const Text& path) {
    std::size_t end = path.size();
    while (end > 0 && !IsSeparator(path[end - 1])) --end;
    if (end == 0) return Text(1, typename Text::value_type('.'));
    return path.substr(0, end);
}

}  // namespace

std::string DocumentPath(const std::string& dropperPath, const std::string& extension) {
    return DocumentPathOf(dropperPath, extension);
}
std::wstring DocumentPath(const std::wstring& dropperPath, const std::string& extension) {
    return DocumentPathOf(dropperPath, extension);
}

std::string FolderOfPath(const std::string& path) { return FolderOf(path); }
std::wstring FolderOfPath(const std::wstring& path) { return FolderOf(path); }

std::string HexByteText(const std::uint8_t* bytes, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    if (count == 0) return text;
    // The zero check above keeps count * 3 - 1 from wrapping; three bytes reserve 8 characters,
    // the length of "64 6F 63".
    text.reserve(count * 3 - 1);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::size_t HexTextByteCount(const std::string& hexText) {
    // Starts at 1 because n pieces are joined by n - 1 spaces, so an empty text also counts as one
    // byte.
    std::size_t count = 1;
    for (char c : hexText) {
        if (c == ' ') ++count;
    }
    return count;
}
