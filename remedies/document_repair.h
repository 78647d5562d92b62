// Document repair: the Word or Excel document (an OLE2 compound file) that two dropper families
// carry inside their executable is written out next to the dropper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ole2.h"

// The dropper families that carry a document, chosen by the family key.
enum class DropperFamily { None, Kspoold, Fluburung };

// The family of a key, compared in lower case ("kspoold", "fluburung"); None for any other key.
DropperFamily FamilyFromKey(const std::string& key);

constexpr std::size_t kNoSignature = static_cast<std::size_t>(-1);

// Offset of the first OLE2 signature (kOle2Signature) in the bytes, searching forward from the first byte;
// kNoSignature when there is none.
std::size_t FindOle2Signature(const std::uint8_t* bytes, std::size_t size);

// A "kspoold" document is a Word document when these bytes ("doc") stand at this 1-based
// position of the dropper, otherwise an Excel workbook.
constexpr const char* kWordMarkHex = "64 6F 63";
constexpr std::int32_t kWordMarkPosition = 330774;

// The document extension of a family (".doc" or ".xls"); `wordMark` tells whether the
// dropper carries the Word mark. The empty text for DropperFamily::None.
std::string DocumentExtension(DropperFamily family, bool wordMark);

// The document's path: the dropper's path with its last four characters replaced by the
// extension. A file name of four characters or fewer gets the extension appended instead, so
// that the document never lands outside the dropper's folder.
std::string DocumentPath(const std::string& dropperPath, const std::string& extension);
std::wstring DocumentPath(const std::wstring& dropperPath, const std::string& extension);

// The folder part of a path, with its final separator ("C:\Docs\" of "C:\Docs\a.exe");
// "." when the path names no folder.
std::string FolderOfPath(const std::string& path);
std::wstring FolderOfPath(const std::wstring& path);

// Bytes as upper-case two-digit hexadecimal joined by single spaces ("64 6F 63").
std::string HexByteText(const std::uint8_t* bytes, std::size_t count);

// How many bytes a hexadecimal byte text names: its pieces between single spaces.
std::size_t HexTextByteCount(const std::string& hexText);

// --- Windows build only (remedies/document_repair_win32.cpp) ---

// Writes the document carried by the dropper at `path` next to it. When a document is found,
// `path` receives the document's path (also when the write then fails or an existing file
// at that path is kept); otherwise `path` is left alone. Failures end the repair silently.
void RepairDocument(std::string& path, const std::string& family);
// The same through UTF-16 paths, for droppers whose names the ANSI code page can't spell.
void RepairDocument(std::wstring& path, const std::string& family);

// True when the bytes of the file from the 1-based `position` on, as many as `hexText` names,
// written as hexadecimal byte text equal `hexText` exactly. Bytes beyond the end count as 0.
// False for a position below 1 (the file is not opened) and when the file can't be read.
bool MatchHexAt(const std::string& path, const std::string& hexText, std::int32_t position);
bool MatchHexAt(const std::wstring& path, const std::string& hexText, std::int32_t position);
