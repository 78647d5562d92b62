// The virus signature database: NAME;SIGNATURE lines read into two parallel lists, with an index
// that finds the first entry of a signature in file order. Exact lines, NAME;SIGNATURE;SIZE;CRC32
// (engine/exact_line.h), name one file: they match only a file of that length and whole-file CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_block.h"
#include "engine/exact_line.h"

class WorkBeside;

class VirusDatabase {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // One of the two parallel lists: views into the database's own text, valid until the next
    // Load (or the database's end).
    class TextList {
    public:
        class const_iterator {
        public:
            using iterator_category = std::random_access_iterator_tag;
            using value_type = std::string_view;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = std::string_view;

            const_iterator() = default;
            const_iterator(const VirusDatabase* database, bool names, std::size_t at)
                : database_(database), names_(names), at_(at) {}
            std::string_view operator*() const { return database_->TextAt(names_, at_); }
            std::string_view operator[](difference_type n) const {
                return database_->TextAt(names_, at_ + std::size_t(n));
            }
            const_iterator& operator++() { ++at_; return *this; }
            const_iterator operator++(int) { const_iterator old = *this; ++at_; return old; }
            const_iterator& operator--() { --at_; return *this; }
            const_iterator operator--(int) { const_iterator old = *this; --at_; return old; }
            const_iterator& operator+=(difference_type n) { at_ += std::size_t(n); return *this; }
            const_iterator& operator-=(difference_type n) { at_ -= std::size_t(n); return *this; }
            friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
            friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
            friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
            friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
                return difference_type(a.at_) - difference_type(b.at_);
            }
            friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
            friend bool operator!=(const const_iterator& a, const const_iterator& b) { return a.at_ != b.at_; }
            friend bool operator<(const const_iterator& a, const const_iterator& b) { return a.at_ < b.at_; }
            friend bool operator>(const const_iterator& a, const const_iterator& b) { return a.at_ > b.at_; }
            friend bool operator<=(const const_iterator& a, const const_iterator& b) { return a.at_ <= b.at_; }
            friend bool operator>=(const const_iterator& a, const const_iterator& b) { return a.at_ >= b.at_; }

        private:
            const VirusDatabase* database_ = nullptr;
            bool names_ = true;
            std::size_t at_ = 0;
        };

        std::size_t size() const { return database_->entries_.size(); }
        bool empty() const { return size() == 0; }
        std::string_view operator[](std::size_t i) const { return database_->TextAt(names_, i); }
        std::string_view front() const { return (*this)[0]; }
        std::string_view back() const { return (*this)[size() - 1]; }
        const_iterator begin() const { return const_iterator(database_, names_, 0); }
        const_iterator end() const { return const_iterator(database_, names_, size()); }
        // Copies of the texts, for callers that keep them.
        std::vector<std::string> ToVector() const { return std::vector<std::string>(begin(), end()); }

    private:
        friend class VirusDatabase;
        TextList(const VirusDatabase& database, bool names) : database_(&database), names_(names) {}
        const VirusDatabase* database_ = nullptr;
        bool names_ = true;
    };

    VirusDatabase() = default;
    explicit VirusDatabase(std::string_view text) { Load(text); }
    // The lists point into the database's own text: a copy would point into the original's.
    VirusDatabase(const VirusDatabase&) = delete;
    VirusDatabase& operator=(const VirusDatabase&) = delete;

    // Replaces the lists with the entries of a database text: lines end at each CR LF pair (a
    // lone CR or LF is ordinary text), the first line is a title and never read, and every
    // further line with at least one semicolon gives the entry (text before the first
    // semicolon, text up to the second one or the line's end). Nothing is trimmed; lines
    // without a semicolon add nothing. A line whose third and fourth fields are an exact line's
    // (ParseExactFields) gives an exact entry; any other third or fourth field is ignored.
    // LastVirusName is left as it was. If memory runs out (std::bad_alloc), the previous lists are
    // kept.
    void Load(std::string_view text) { Load(std::string(text)); }
    void Load(const char* text) { Load(std::string_view(text)); }
    // The same, keeping `text` itself as the storage of the names and signatures: it is taken
    // (and from the first exact line on rewritten in place), whatever happens. With `beside`, the
    // index is built on its thread while this one reads the lines; the database is the same
    // either way.
    void Load(std::string&& text, WorkBeside* beside = nullptr) {
        Load(std::make_unique<StringTextBlock>(std::move(text)), beside);
    }
    // The same for a text read into a block (base/text_block.h), which becomes the storage.
    void Load(std::unique_ptr<TextBlock> text, WorkBeside* beside = nullptr);

    // Exchanges the entries (and their text and index) with `other`'s; LastVirusName stays with
    // each object. The running program takes a database loaded elsewhere this way: every list
    // of this object then shows the new entries.
    void SwapEntries(VirusDatabase& other) noexcept;

    TextList VirusNames() const { return TextList(*this, true); }
    TextList VirusSignatures() const { return TextList(*this, false); }
    std::size_t size() const { return entries_.size(); }

    // Position of the first entry, in file order, whose signature equals `signature` exactly
    // (case-sensitive, same length); npos when there is none.
    std::size_t IndexOf(std::string_view signature) const;

    // True when the entry at `position` came from an exact line.
    bool IsExact(std::size_t position) const { return (entries_[position].signatureLength & kExactBit) != 0; }
    // The length and CRC-32 of an exact entry's file.
    ExactFacts ExactFactsAt(std::size_t position) const;
    // How many entries came from exact lines.
    std::size_t ExactCount() const { return exactCount_; }

    // Position of the first entry, in file order, that matches a file of this signature: an
    // ordinary entry of the signature, or an exact one whose length and CRC-32 are the file's.
    // The file is asked only when an exact entry is reached (`file` may be null: then no exact
    // entry matches). npos when none matches.
    std::size_t Match(std::string_view signature, WholeFileSource* file) const;

    // True when a file of this signature matches (Match); then LastVirusName becomes the name of
    // the entry. A miss leaves LastVirusName as it was.
    bool Find(std::string_view signature, WholeFileSource* file);

    // Find without the file: only ordinary entries match.
    bool FindSignatureText(std::string_view signature) { return Find(signature, nullptr); }

    // True when the last successful lookup was of a signature that MatchesAnyFile
    // (engine/signature.h): the file was found only through such an entry (an exact entry names
    // one file, whatever its signature).
    bool LastHitMatchesAnyFile() const { return lastHitMatchesAnyFile_; }

    // Positions, in file order, of the ordinary entries whose signature MatchesAnyFile.
    std::vector<std::size_t> EntriesMatchingAnyFile() const;

    // Find of the file signature of `path` (the empty text when it cannot be computed), with the
    // file itself for exact entries. Windows build only (engine/file_lookup_win32.cpp).
    bool FindSignature(const std::string& path);

    // The name found by the last successful lookup; empty until the first one.
    const std::string& LastVirusName() const { return lastVirusName_; }

    // Bytes held for the lists and the index (the text included), for the benchmarks.
    std::size_t HeldBytes() const;

private:
    // Where an entry lies in text_: the name is the nameLength characters from `name`, the
    // semicolon follows it, the signature is the signatureLength characters behind that. An entry
    // with a name of 65535 characters or more or a signature of 32767 or more has kLong in its name
    // length, and its lengths are kept whole in longEntries_: eight bytes an entry, whatever the
    // file holds. The top bit of signatureLength marks an exact entry; its facts follow the
    // signature in text_ (a length byte n, n bytes of the size, four of the CRC, low bytes first).
    struct Entry {
        std::uint32_t name;
        std::uint16_t nameLength, signatureLength;
    };
    struct LongEntry {
        std::uint32_t position, nameLength, signatureLength;
    };
    static constexpr std::uint16_t kLong = 0xFFFF;
    static constexpr std::uint16_t kExactBit = 0x8000;
    static constexpr std::uint16_t kLengthBits = 0x7FFF;
    // An exact entry's next entry of the same signature, when there is one that can still match.
    struct Link {
        std::uint32_t from, to;
    };

    std::string_view NameAt(std::size_t i) const {
        const Entry& e = entries_[i];
        if (e.nameLength == kLong) return std::string_view(Text() + e.name, LongEntryAt(i).nameLength);
        return std::string_view(Text() + e.name, e.nameLength);
    }
    // The entries as the index reads them: through pointers that stay valid while entries are
    // still being added on another thread (Load reserves room for all of them first), the long
    // records among the first `longCount`.
    struct EntriesView {
        const char* text;
        const Entry* entries;
        const LongEntry* longEntries;
        std::size_t longCount;

        std::string_view SignatureAt(std::size_t i) const {
            const Entry& e = entries[i];
            if (e.nameLength == kLong) {
                const LongEntry& l = LongEntryAt(i);
                return std::string_view(text + e.name + l.nameLength + 1, l.signatureLength);
            }
            return std::string_view(text + e.name + e.nameLength + 1, e.signatureLength & kLengthBits);
        }
        bool IsExact(std::size_t i) const { return (entries[i].signatureLength & kExactBit) != 0; }
        const LongEntry& LongEntryAt(std::size_t i) const;
    };
    const char* Text() const { return text_ ? text_->data() : nullptr; }
    EntriesView View() const { return {Text(), entries_.data(), longEntries_.data(), longEntries_.size()}; }
    std::string_view SignatureAt(std::size_t i) const { return View().SignatureAt(i); }
    const LongEntry& LongEntryAt(std::size_t i) const { return View().LongEntryAt(i); }
    // Adds the entry whose name starts at `name`, ends at the semicolon, and whose signature ends
    // at `end` (entries_ has room for it: Load reserves one a line).
    void AddEntry(std::size_t name, std::size_t semicolon, std::size_t end, bool exact) {
        const std::size_t nameLength = semicolon - name, signatureLength = end - semicolon - 1;
        exactCount_ += exact;
        if (nameLength < kLong && signatureLength < kLengthBits) {
            entries_.push_back({std::uint32_t(name), std::uint16_t(nameLength),
                                std::uint16_t(signatureLength | (exact ? kExactBit : 0))});
        } else {
            AddLongEntry(name, semicolon, end, exact);
        }
    }
    void AddLongEntry(std::size_t name, std::size_t semicolon, std::size_t end, bool exact);
    std::size_t NextOfSameSignature(std::size_t position) const;
    std::string_view TextAt(bool name, std::size_t i) const { return name ? NameAt(i) : SignatureAt(i); }
    // The index is built by an IndexBuilder, from the entries in file order: at the end of Load,
    // or beside it on a second thread (IndexBeside).
    struct IndexBuilder;
    struct IndexBeside;
    void BuildIndex();
    static std::size_t SlotCountFor(std::size_t entries);
    static unsigned PositionBitsFor(std::size_t entries);
    // A slot: 1 + the position in the low positionBits bits, the top of the hash above them.
    struct SlotLayout {
        unsigned positionBits = 32;

        std::uint32_t TagOf(std::uint32_t slotOrHash) const {
            return positionBits >= 32 ? 0 : (slotOrHash >> positionBits);
        }
        std::size_t PositionIn(std::uint32_t slot) const {
            return (positionBits >= 32 ? slot : slot & ((std::uint32_t(1) << positionBits) - 1)) - 1;
        }
        std::uint32_t SlotFor(std::size_t position, std::uint32_t hash) const {
            return (positionBits >= 32 ? 0 : (hash >> positionBits) << positionBits) | std::uint32_t(position + 1);
        }
    };

    // The database text as read, in one block: every name and signature is a piece of it.
    std::unique_ptr<TextBlock> text_;
    std::vector<Entry> entries_;
    std::vector<LongEntry> longEntries_;  // in position order
    // Open addressing over the entries: each slot holds 1 + the position of the first entry of
    // one distinct signature (with the top of its hash in the bits the position leaves free), or
    // 0 when free. The size is a power of two, at least twice the
    // number of entries, so a lookup probes a few slots whatever the size of the database.
    std::vector<std::uint32_t> slots_;
    SlotLayout layout_;
    std::vector<Link> links_;  // by `from`
    std::size_t exactCount_ = 0;
    std::string lastVirusName_;
    bool lastHitMatchesAnyFile_ = false;
};

// The program's one database, filled once at start-up (LoadVirusDatabase) and read-only after.
VirusDatabase& ProgramVirusDatabase();
inline VirusDatabase::TextList VirusNames() { return ProgramVirusDatabase().VirusNames(); }
inline VirusDatabase::TextList VirusSignatures() { return ProgramVirusDatabase().VirusSignatures(); }
inline const std::string& LastVirusName() { return ProgramVirusDatabase().LastVirusName(); }
