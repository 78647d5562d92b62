// The virus signature database: NAME;SIGNATURE lines read into two parallel lists, with an index
// that finds the first entry of a signature in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class VirusDatabase {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    VirusDatabase() = default;
    explicit VirusDatabase(std::string_view text) { Load(text); }

    // Replaces the lists with the entries of a database text: lines end at each CR LF pair (a
    // lone CR or LF is ordinary text), the first line is a title and never read, and every
    // further line with at least one semicolon gives the entry (text before the first
    // semicolon, text up to the second one or the line's end). Nothing is trimmed; lines
    // without a semicolon add nothing. LastVirusName is left as it was. If memory runs out
    // (std::bad_alloc), the previous lists are kept.
    void Load(std::string_view text);

    const std::vector<std::string>& VirusNames() const { return names_; }
    const std::vector<std::string>& VirusSignatures() const { return signatures_; }
    std::size_t size() const { return names_.size(); }

    // Position of the first entry, in file order, whose signature equals `signature` exactly
    // (case-sensitive, same length); npos when there is none.
    std::size_t IndexOf(std::string_view signature) const;

    // True when `signature` is listed; then LastVirusName becomes the name of its first entry.
    // A miss leaves LastVirusName as it was.
    bool FindSignatureText(std::string_view signature);

    // FindSignatureText of the file signature of `path` (the empty text when it cannot be
    // computed). Windows build only (engine/database_win32.cpp).
    bool FindSignature(const std::string& path);

    // The name found by the last successful lookup; empty until the first one.
    const std::string& LastVirusName() const { return lastVirusName_; }

private:
    void BuildIndex();

    std::vector<std::string> names_;
    std::vector<std::string> signatures_;
    // Open addressing over signatures_: each slot holds 1 + the position of the first entry of
    // one distinct signature, or 0 when free. The size is a power of two, at least twice the
    // number of entries, so a lookup probes a few slots whatever the size of the database.
    std::vector<std::uint32_t> slots_;
    std::string lastVirusName_;
};

// The program's one database, filled once at start-up (LoadVirusDatabase) and read-only after.
VirusDatabase& ProgramVirusDatabase();
inline const std::vector<std::string>& VirusNames() { return ProgramVirusDatabase().VirusNames(); }
inline const std::vector<std::string>& VirusSignatures() { return ProgramVirusDatabase().VirusSignatures(); }
inline const std::string& LastVirusName() { return ProgramVirusDatabase().LastVirusName(); }
