/*
 * Checks a database text against the rules `VirusDatabase::Load` follows and returns faults
 * numbered by the lines an editor shows. `CheckDatabase` first splits the text as the loader does,
 * at CR LF pairs, while counting every LF for numbering. It then walks each entry line. It flags
 * missing semicolons, malformed exact fields, signatures that match every small or unreadable file
 * or can never match, and entries hidden by an earlier line. `UnmatchableReason` words the
 * never-match case, and the faults come out sorted by line.
 */
#include "engine/database_check.h"

#include <algorithm>
#include <unordered_map>

namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

// Tests run in a fixed order and only the first failure is reported. The order is: a non-hex
// character, more than 8 digits, lower case, then a leading zero. For example, "0a1" is all hex
// and 3 digits long, so it is reported for lower case and its leading zero goes unmentioned. Empty
// text gives an empty reason.
std::string UnmatchableReason(std::string_view signature) {
    if (signature.empty()) return std::string();
    for (char c : signature) {
        if (!IsHexDigit(c)) {
            // Whitespace is named in words because quoting it would show nothing readable.
            const std::string what = c == ' '    ? "a space"
                                     : c == '\t' ? "a tab"
                                     : c == '\n' ? "a line feed"
                                     : c == '\r' ? "a carriage return"
                                                 : Quoted(std::string_view(&c, 1));
            return "holds " + what + ", which is not a hexadecimal digit";
        }
    }
    if (signature.size() > 8) return "has " + std::to_string(signature.size()) + " digits; a signature has at most 8";
    for (char c : signature) {
        if (c >= 'a' && c <= 'f') return "is written in lower case; signatures are upper case";
    }
    // The size test lets "0" alone through; only longer signatures starting with zero are faulted.
    if (signature.size() > 1 && signature[0] == '0') return "begins with a leading zero; signatures have none";
    return std::string();
}

std::vector<DatabaseFault> CheckDatabase(std::string_view text) {
    std::vector<DatabaseFault> faults;
    const auto add = [&](std::size_t line, DatabaseFaultKind kind, std::string message) {
        faults.push_back({line, kind, std::move(message)});
    };

    // The loader's lines run from one CR LF to the next; an editor's line ends at every LF.
    struct LoaderLine {
        std::size_t number;  // the editor's line where it begins
        std::string_view text;
    };
    std::vector<LoaderLine> lines;
    std::size_t editorLine = 1, start = 0, startLine = 1;
    bool anyCrLf = false;
    std::vector<std::size_t> loneLineFeeds;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n') continue;
        if (at > start && text[at - 1] == '\r') {
            anyCrLf = true;
            lines.push_back({startLine, text.substr(start, at - 1 - start)});
            start = at + 1;
            startLine = editorLine + 1;
        } else {
            loneLineFeeds.push_back(editorLine);
        }
        ++editorLine;
    }
    // The last piece is pushed even when empty, so `lines` is never empty and `lines[0]` is always
    // the title.
    lines.push_back({startLine, text.substr(start)});

    if (text.empty()) {
        add(1, DatabaseFaultKind::NoEntries, "the file is empty: no title line and no entry");
        return faults;
    }
    // With no CR LF anywhere, the loader sees only a title. The per-line faults would then be
    // misleading, so this single fault replaces them.
    if (!anyCrLf && !loneLineFeeds.empty()) {
        add(1, DatabaseFaultKind::NoEntries,
            "the lines end in LF alone, not CR LF: the whole file is read as the title line and gives no entry");
        return faults;
    }
    for (std::size_t line : loneLineFeeds)
        add(line, DatabaseFaultKind::LoneLineFeed,
            "ends in LF alone, not CR LF: the next line is read as part of this one");

    const std::string_view title = lines[0].text;
    if (title.find(';') != std::string_view::npos)
        add(1, DatabaseFaultKind::MissingTitle,
            "holds an entry, but the first line is the title and never read: the title line is missing");

    // Per signature, the lines (indexes in `lines`) that can hide a later one.
    struct Seen {
        // Zero can mean "none" because index 0 is the title, never an entry line.
        std::size_t ordinary = 0;  // the first ordinary line; 0: none yet
        std::vector<std::pair<std::size_t, ExactFacts>> exact;  // exact lines before it
    };
    std::unordered_map<std::string_view, Seen> seenOf;
    std::size_t entries = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const LoaderLine& line = lines[i];
        // Empty lines are neither faulted nor counted as entries.
        if (line.text.empty()) continue;  // an empty line adds nothing and harms nothing
        const std::size_t semicolon = line.text.find(';');
        if (semicolon == std::string_view::npos) {
            add(line.number, DatabaseFaultKind::NoSemicolon,
                "has no semicolon: it is passed over (" + Quoted(line.text.substr(0, 40)) + ")");
            continue;
        }
        ++entries;
        const std::string_view name = line.text.substr(0, semicolon);
        std::string_view rest = line.text.substr(semicolon + 1);
        const std::size_t second = rest.find(';');
        // With no second semicolon, `substr(0, npos)` keeps the whole rest as the signature.
        const std::string_view signature = rest.substr(0, second);  // text after a second semicolon is ignored
        ExactFacts facts;
        bool exact = false;
        if (second != std::string_view::npos) {
            rest = rest.substr(second + 1);
            const std::size_t third = rest.find(';');
            const std::string_view size = rest.substr(0, third);
            std::string_view crc;
            if (third != std::string_view::npos) {
                crc = rest.substr(third + 1);
                crc = crc.substr(0, crc.find(';'));  // fields after the fourth are ignored
            }
            // A line with a SIZE field but no CRC field has third == npos, so it is not exact and
            // is reported as malformed.
            exact = third != std::string_view::npos && ParseExactFields(size, crc, facts);
            if (!exact)
                add(line.number, DatabaseFaultKind::MalformedExactFields,
                    "fields " + Quoted(rest.substr(0, 40)) +
                        " after the signature are no SIZE;CRC32 of an exact line: they are ignored, and " +
                        Quoted(name) + " matches every file of signature " + Quoted(signature));
        }

        if (exact) {
            // Names one file, whatever its signature.
        } else if (signature.empty()) {
            add(line.number, DatabaseFaultKind::MatchesEveryUnreadable,
                "has an empty signature: " + Quoted(name) + " would be reported for every file that can't be read");
        } else if (signature == kSmallFileSignature) {
            add(line.number, DatabaseFaultKind::MatchesEverySmallFile,
                "signature " + std::string(kSmallFileSignature) + " is that of every file shorter than 512 bytes: " +
                    Quoted(name) + " would be reported for all of them");
        }
        if (!signature.empty() && signature != kSmallFileSignature) {
            const std::string reason = UnmatchableReason(signature);
            if (!reason.empty())
                add(line.number, DatabaseFaultKind::UnmatchableSignature,
                    "signature " + Quoted(signature) + " can never match: it " + reason);
        }

        // An earlier line that wins over this one: an ordinary line of the signature, or an exact
        // line of the same file.
        Seen& seen = seenOf[signature];
        std::size_t winner = 0;
        if (seen.ordinary != 0) {
            winner = seen.ordinary;
        } else if (exact) {
            for (const auto& earlier : seen.exact) {
                if (earlier.second.size == facts.size && earlier.second.crc == facts.crc) {
                    winner = earlier.first;
                    break;
                }
            }
        }
        if (winner != 0) {
            const LoaderLine& earlier = lines[winner];
            const std::string_view earlierName = earlier.text.substr(0, earlier.text.find(';'));
            const std::string where = "signature " + Quoted(signature) + " is already listed on line " +
                                      std::to_string(earlier.number) + ": ";
            add(line.number, DatabaseFaultKind::DuplicateSignature,
                earlierName == name ? where + "the same entry twice"
                                    : where + Quoted(earlierName) + " wins, " + Quoted(name) + " is never reported");
        } else if (exact) {
            // Exact lines seen before any ordinary line are kept, so a later exact line of the
            // same file is caught.
            seen.exact.emplace_back(i, facts);
        } else {
            seen.ordinary = i;
        }
    }
    // A single loader line means there was no CR LF at all, only a title. Otherwise there were
    // lines, but none had a semicolon.
    if (entries == 0 && lines.size() <= 1)
        add(1, DatabaseFaultKind::NoEntries, "the file holds the title line alone: no entry");
    else if (entries == 0)
        add(1, DatabaseFaultKind::NoEntries, "no line gives an entry");
    // The stable sort brings the line-1 faults added at the end to the front, and keeps faults on
    // the same line in the order they were added.
    std::stable_sort(faults.begin(), faults.end(),
                     [](const DatabaseFault& a, const DatabaseFault& b) { return a.line < b.line; });
    return faults;
}
