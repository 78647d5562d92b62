#include "engine/allow_list.h"

bool AllowList::Load(std::string_view text) {
    std::vector<Entry> fresh;
    bool title = true;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (title) {
            title = false;
            continue;
        }
        if (line.empty()) continue;
        std::size_t cut[3];
        std::size_t found = 0;
        for (std::size_t at = 0; at < line.size(); ++at) {
            if (line[at] != ';') continue;
            if (found == 3) {  // a fifth field
                entries_.clear();
                return false;
            }
            cut[found++] = at;
        }
        Entry entry;
        if (found != 3 || !ParseExactFields(line.substr(cut[1] + 1, cut[2] - cut[1] - 1), line.substr(cut[2] + 1),
                                            entry.facts)) {
            entries_.clear();
            return false;
        }
        entry.name.assign(line.substr(0, cut[0]));
        entry.signature.assign(line.substr(cut[0] + 1, cut[1] - cut[0] - 1));
        fresh.push_back(std::move(entry));
    }
    entries_.swap(fresh);
    return true;
}

std::string AllowList::Text() const {
    std::string text = kTitle;
    for (const Entry& entry : entries_) text += "\r\n" + ExactLineText(entry.name, entry.signature, entry.facts);
    text += "\r\n";
    return text;
}

bool AllowList::Allows(std::string_view signature, WholeFileSource& file) const {
    for (const Entry& entry : entries_) {
        if (entry.signature == signature && MatchesFacts(file, entry.facts)) return true;
    }
    return false;
}

bool AllowList::Add(const Entry& entry) {
    for (const Entry& held : entries_) {
        if (held.signature == entry.signature && held.facts.size == entry.facts.size &&
            held.facts.crc == entry.facts.crc)
            return false;
    }
    entries_.push_back(entry);
    return true;
}

bool AllowList::Remove(std::size_t index) {
    if (index >= entries_.size()) return false;
    entries_.erase(entries_.begin() + std::ptrdiff_t(index));
    return true;
}
