/*
 * Keeps the allow list in memory: Load parses HVX.ALW text into entries, Text writes them back in
 * the same form, and Allows decides whether a scanned file matches an entry. Add, Remove and
 * Upgrade edit the entry vector, and entries are named by their position in it. Allows may hand an
 * entry without a SHA-256 to the keeper, together with that entry's index and the file's digest.
 */
#include "engine/allow_list.h"

bool AllowList::Load(std::string_view text) {
    std::vector<Entry> fresh;
    // The first line is skipped whatever it holds; it is never compared with kTitle.
    bool title = true;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A text without a final newline still yields its last line. Once start passes the end,
        // the loop stops.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (title) {
            title = false;
            continue;
        }
        if (line.empty()) continue;
        std::size_t cut[4];
        std::size_t found = 0;
        for (std::size_t at = 0; at < line.size(); ++at) {
            if (line[at] != ';') continue;
            // cut holds at most four semicolon positions. A fifth semicolon means a sixth field,
            // and then the whole list is dropped, not only this line.
            if (found == 4) {  // a sixth field
                entries_.clear();
                return false;
            }
            cut[found++] = at;
        }
        Entry entry;
        // With five fields, the CRC field ends at the fourth semicolon. For example, "N;S;10;ABCD"
        // has cuts at 1, 3 and 6, so the CRC runs from 7 to the end.
        const std::size_t crcEnd = found == 4 ? cut[3] : line.size();
        // found < 3 is tested first, so cut[1] and cut[2] are read only once they are set.
        if (found < 3 ||
            !ParseExactFields(line.substr(cut[1] + 1, cut[2] - cut[1] - 1), line.substr(cut[2] + 1, crcEnd - cut[2] - 1),
                              entry.facts)) {
            entries_.clear();
            return false;
        }
        if (found == 4) {
            Sha256Digest digest{};
            if (!ParseSha256(line.substr(cut[3] + 1), digest)) {
                entries_.clear();
                return false;
            }
            entry.sha256 = digest;
        }
        entry.name.assign(line.substr(0, cut[0]));
        entry.signature.assign(line.substr(cut[0] + 1, cut[1] - cut[0] - 1));
        fresh.push_back(std::move(entry));
    }
    // The entries are replaced only after every line has parsed; any failure above leaves the list
    // empty instead.
    entries_.swap(fresh);
    return true;
}

std::string AllowList::Text() const {
    std::string text = kTitle;
    for (const Entry& entry : entries_) {
        text += "\r\n" + ExactLineText(entry.name, entry.signature, entry.facts);
        if (entry.sha256) text += ";" + Sha256Text(*entry.sha256);
    }
    text += "\r\n";
    return text;
}

bool AllowList::Allows(std::string_view signature, WholeFileSource& file) const {
    // Entries with a SHA-256 first: an old entry is upgraded only for a file no other entry names.
    for (const bool upgraded : {true, false}) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const Entry& entry = entries_[i];
            // The SHA-256 is read from the file only for an entry whose signature, length and
            // CRC-32 already match.
            if (entry.sha256.has_value() != upgraded || entry.signature != signature || !MatchesFacts(file, entry.facts))
                continue;
            Sha256Digest digest{};
            if (!file.Sha256(digest)) return false;  // the content can't be told: nothing allows it
            if (upgraded) {
                if (digest == *entry.sha256) return true;
                continue;
            }
            if (!keeper_) continue;  // nobody keeps the upgrade: the entry could be honoured again and again
            // The keeper changes this list: nothing of it is looked at after the call.
            keeper_(i, digest);
            return true;
        }
    }
    return false;
}

bool AllowList::Holds(std::string_view signature) const {
    for (const Entry& entry : entries_)
        if (entry.signature == signature) return true;
    return false;
}

bool AllowList::Add(const Entry& entry) {
    for (const Entry& held : entries_) {
        // Names are not compared, so the same file allowed under another virus name counts as
        // already there.
        if (held.signature == entry.signature && held.facts.size == entry.facts.size &&
            held.facts.crc == entry.facts.crc && held.sha256 == entry.sha256)
            return false;
    }
    entries_.push_back(entry);
    return true;
}

bool AllowList::Remove(std::size_t index) {
    if (index >= entries_.size()) return false;
    // Later entries shift down by one, so an index held elsewhere past this one now names the next
    // entry.
    entries_.erase(entries_.begin() + std::ptrdiff_t(index));
    return true;
}

bool AllowList::Upgrade(std::size_t index, const Sha256Digest& digest) {
    if (index >= entries_.size()) return false;
    entries_[index].sha256 = digest;
    return true;
}
