// The allow list: files the user declared false alarms, kept as exact lines with the SHA-256 of
// the whole file (NAME;SIGNATURE;SIZE;CRC32;SHA256, the name being the virus name that was raised)
// in HVX.ALW beside the program. A file that matches a line (same signature, length, whole-file
// CRC-32 and SHA-256) is allowed; a file that changed is not, even when its CRC-32 was made to
// stay the same. Its own object, apart from the virus database: a new database leaves it as it
// is. Plain C++; the file itself: engine/allow_list_win32.h.
//
// A line written before entries carried SHA-256 (NAME;SIGNATURE;SIZE;CRC32) is honoured once
// more: the first file that matches its signature, length and CRC-32 is allowed, and the entry
// takes that file's SHA-256 through the list's keeper, who writes it. From then on only that
// content matches. Without a keeper, or where the file's SHA-256 can't be had, such a line
// allows nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sha256.h"
#include "engine/exact_line.h"

class AllowList {
public:
    // The first line of HVX.ALW, never read as an entry.
    static constexpr const char* kTitle = "Halvex - Allowed Files";

    struct Entry {
        std::string name;       // the virus name that was raised
        std::string signature;  // the file signature
        ExactFacts facts;       // its length and whole-file CRC-32
        std::optional<Sha256Digest> sha256;  // the whole file's SHA-256; none in an old line
    };

    // Replaces the entries with those of an HVX.ALW text: a title line, then one exact line per
    // entry, with or without the SHA-256 as a fifth field (lines end in CR LF or LF; empty lines
    // are passed over). False when a line is anything else: the list is damaged and then allows
    // nothing (it is left empty). The keeper stays.
    bool Load(std::string_view text);
    // The text of HVX.ALW for the entries: the title, then a line each, every line ending in CR LF.
    std::string Text() const;

    // Told when an entry without a SHA-256 met its file: the keeper calls Upgrade(index, digest)
    // and writes the list. Copies of the list keep the keeper.
    using Keeper = std::function<void(std::size_t index, const Sha256Digest& digest)>;
    void SetKeeper(Keeper keeper) { keeper_ = std::move(keeper); }

    // True when an entry matches the file (asked only when an entry has its signature). An entry
    // without a SHA-256 that the file matches is handed to the keeper with the file's SHA-256.
    bool Allows(std::string_view signature, WholeFileSource& file) const;

    // Adds an entry for a file unless an entry of the same file is there (everything that
    // identifies the content alike: signature, length, CRC-32 and SHA-256). False when it was there.
    bool Add(const Entry& entry);
    // Removes the entry at `index`; false when there is none.
    bool Remove(std::size_t index);
    // Gives the entry at `index` the SHA-256 of the file it names from now on; false when there
    // is no such entry.
    bool Upgrade(std::size_t index, const Sha256Digest& digest);

    // True when an entry has this signature: a file of it may be allowed.
    bool Holds(std::string_view signature) const;

    const std::vector<Entry>& Entries() const { return entries_; }
    bool Empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
    Keeper keeper_;
};
