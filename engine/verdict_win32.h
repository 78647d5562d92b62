// JudgeFile (engine/verdict.h) of a file on disk: its signature, then its length and whole-file
// CRC-32 when an exact line or the allow list asks. Windows build only.
#pragma once

#include <string>

#include "engine/verdict.h"

// The empty signature when the file can't be opened or a sampled byte can't be read.
FileVerdict JudgeFileAt(const std::wstring& path, VirusDatabase& database, const AllowList* allowed);
