// Fuzz target for the database text parser and its index. Besides the sanitizers, every input
// is checked against a plain re-implementation: line splitting by hand, fields by hand, and
// first positions from a map instead of the open-addressing index.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/database.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> SplitAt(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, separator.size(), separator) == 0) {
            pieces.emplace_back();
            i += separator.size();
        } else {
            pieces.back() += text[i++];
        }
    }
    return pieces;
}

Entries ReferenceParse(std::string_view text) {
    Entries entries;
    const std::vector<std::string> lines = SplitAt(text, "\r\n");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = SplitAt(lines[i], ";");
        if (fields.size() >= 2) entries.emplace_back(fields[0], fields[1]);
    }
    return entries;
}

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    VirusDatabase db(text);

    const Entries expected = ReferenceParse(text);
    Require(db.VirusNames().size() == expected.size());
    Require(db.VirusSignatures().size() == expected.size());
    std::map<std::string, std::size_t> first;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        Require(db.VirusNames()[i] == expected[i].first);
        Require(db.VirusSignatures()[i] == expected[i].second);
        first.emplace(expected[i].second, i);
    }

    // Every listed signature finds its first entry; texts next to them find what the map says.
    for (const auto& [signature, position] : first) {
        Require(db.IndexOf(signature) == position);
        for (const std::string& other : {signature + "0", signature.substr(0, signature.size() / 2), std::string()}) {
            const auto found = first.find(other);
            Require(db.IndexOf(other) == (found == first.end() ? VirusDatabase::npos : found->second));
        }
    }

    // LastVirusName: set by a hit to the first entry's name, kept by a miss.
    std::string last;
    for (std::size_t i = 0; i < expected.size() && i < 64; ++i) {
        Require(db.FindSignatureText(expected[i].second));
        last = expected[first[expected[i].second]].first;
        Require(db.LastVirusName() == last);
        const std::string absent = expected[i].second + "\r\n";  // never inside a field
        Require(!db.FindSignatureText(absent));
        Require(db.LastVirusName() == last);
    }
    return 0;
}
