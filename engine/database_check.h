// The check of a signature database before it is shipped: what in its text keeps an entry from
// ever matching, makes it match files it shouldn't, or hides it from the loader. The loader
// itself (engine/database.h) passes over all of this silently; the check says where and why.
// Plain C++.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exact_line.h"
#include "engine/signature.h"  // kSmallFileSignature

enum class DatabaseFaultKind {
    MissingTitle,       // line 1 holds an entry: the first line is the title and never read
    NoEntries,          // nothing at all is loaded (empty, title alone, LF-only line ends)
    LoneLineFeed,       // a line ends in LF alone: the loader joins it to the next one
    NoSemicolon,        // a line without a semicolon: passed over
    UnmatchableSignature,  // lower case, a leading zero, more than 8 characters, not hexadecimal
    DuplicateSignature,    // listed before: the earlier entry's name is the one reported
    MatchesEverySmallFile,    // 17FFF7AB, the signature of every file shorter than 512 bytes
    MatchesEveryUnreadable,   // the empty signature, that of every file that can't be read
    MalformedExactFields,     // a third or fourth field that is no exact line's SIZE;CRC32
};

struct DatabaseFault {
    std::size_t line = 0;  // counted from 1, as an editor counts them (each LF ends a line)
    DatabaseFaultKind kind = DatabaseFaultKind::NoEntries;
    std::string message;   // what is wrong and what it does, in one line
};


// Why a signature text can never equal a computed one (upper-case hexadecimal, 1 to 8 digits, no
// leading zero); the empty text when it can. The empty signature is not judged here.
std::string UnmatchableReason(std::string_view signature);

// Every fault of a database text, by line; empty for a sound database. An exact line
// (NAME;SIGNATURE;SIZE;CRC32) names one file: the small-file and empty signatures are no fault on
// it, and it hides no later line of its signature but one of the same file. Entries are those the
// loader reads (lines split at CR LF), each reported at the line where it begins.
std::vector<DatabaseFault> CheckDatabase(std::string_view text);
