// The one verdict on a file that every scan gives: its signature looked up in the virus database
// (exact lines included), then, for a hit, the allow list. The walker of the window and of
// ovanscan, the memory scan and the guard all judge files through JudgeFile. Plain C++.
#pragma once

#include <string>
#include <string_view>

#include "engine/allow_list.h"
#include "engine/database.h"
#include "engine/exact_line.h"

struct FileVerdict {
    bool infected = false;  // listed, and not allowed: listed, reported, counted, ended, removed
    bool allowed = false;   // listed, but on the allow list: nothing is done with it
    // The hit came through an ordinary entry whose signature every small or unreadable file has
    // (MatchesAnyFile): the row is listed but never ticked by the program.
    bool matchesAnyFile = false;
    std::string virusName;  // the entry's name, for a listed file (allowed or not)
};

// `file` is the file behind `signature`; it is read only when an exact line or the allow list
// needs its length or CRC-32. LastVirusName of `database` follows the lookup (VirusDatabase::Find).
// `allowed` may be null: nothing is allowed.
FileVerdict JudgeFile(std::string_view signature, WholeFileSource& file, VirusDatabase& database,
                      const AllowList* allowed);
