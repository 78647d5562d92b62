// JudgeFile (engine/verdict.h) of a file on disk: its signature, then its length and whole-file
// CRC-32 when an exact line or the allow list asks. Windows build only.
#pragma once

#include <string>

#include "base/file_identity.h"
#include "engine/verdict.h"

// The empty signature when the file can't be opened or a sampled byte can't be read.
FileVerdict JudgeFileAt(const std::wstring& path, VirusDatabase& database, const AllowList* allowed);

// The verdict on one open of the file: it is opened once, without sharing its writing (a file
// being written refuses that), and its identity, signature, length and CRC-32 are all taken from
// that open; `identity` carries the CRC-32 when the verdict had it read. False when the file
// can't be opened so (gone, a folder, being written, refused): no verdict.
bool JudgeOneOpen(const std::wstring& path, VirusDatabase& database, const AllowList* allowed, FileVerdict& verdict,
                  FileIdentity& identity);
