// The allow list: files the user declared false alarms, kept as exact lines
// (NAME;SIGNATURE;SIZE;CRC32, the name being the virus name that was raised) in HVX.ALW beside the
// program. A file that matches a line (same signature, length and whole-file CRC-32) is allowed;
// a file that changed is not. Its own object, apart from the virus database: a new database
// leaves it as it is. Plain C++; the file itself: engine/allow_list_win32.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exact_line.h"

class AllowList {
public:
    // The first line of HVX.ALW, never read as an entry.
    static constexpr const char* kTitle = "Halvex - Allowed Files";

    struct Entry {
        std::string name;       // the virus name that was raised
        std::string signature;  // the file signature
        ExactFacts facts;       // its length and whole-file CRC-32
    };

    // Replaces the entries with those of an HVX.ALW text: a title line, then one exact line per
    // entry (lines end in CR LF or LF; empty lines are passed over). False when a line is anything
    // else: the list is damaged and then allows nothing (it is left empty).
    bool Load(std::string_view text);
    // The text of HVX.ALW for the entries: the title, then a line each, every line ending in CR LF.
    std::string Text() const;

    // True when an entry matches the file (asked only when an entry has its signature).
    bool Allows(std::string_view signature, WholeFileSource& file) const;

    // Adds an entry for a file unless an entry of the same file is there. False when it was there.
    bool Add(const Entry& entry);
    // Removes the entry at `index`; false when there is none.
    bool Remove(std::size_t index);

    const std::vector<Entry>& Entries() const { return entries_; }
    bool Empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
};
