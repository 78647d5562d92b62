// Fuzz target for the database text parser and its index, exact lines included. Besides the
// sanitizers, every input is checked against a plain re-implementation: line splitting by hand,
// fields by hand, first positions from a map instead of the open-addressing index, and the first
// matching line of a file by a walk over every line. The same text loaded with the index built on
// a second thread must give the same answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/database.h"
#include "tests/support/std_thread_beside.h"

namespace {

struct Line {
    std::string name, signature;
    bool exact = false;
    ExactFacts facts;
};
using Entries = std::vector<Line>;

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
        if (fields.size() < 2) continue;
        Line line{fields[0], fields[1]};
        line.exact = fields.size() >= 4 && ParseExactFields(fields[2], fields[3], line.facts);
        entries.push_back(line);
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
    StdThreadBeside thread;
    VirusDatabase beside;
    beside.Load(std::string(text), &thread);

    // The quick read of an exact line's fields never takes what the ordinary one refuses.
    {
        ExactFacts quick, slow;
        std::size_t third = 0, end = 0;
        if (ReadExactFieldsAt(text, 0, quick, third, end)) {
            Require(third < end && end <= text.size());
            Require(ParseExactFields(text.substr(0, third), text.substr(third + 1, end - third - 1), slow));
            Require(quick.size == slow.size && quick.crc == slow.crc);
        }
    }

    const Entries expected = ReferenceParse(text);
    Require(db.VirusNames().size() == expected.size());
    Require(db.VirusSignatures().size() == expected.size());
    Require(beside.size() == expected.size());
    std::map<std::string, std::size_t> first;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        Require(db.VirusNames()[i] == expected[i].name);
        Require(db.VirusSignatures()[i] == expected[i].signature);
        Require(db.IsExact(i) == expected[i].exact);
        Require(beside.VirusNames()[i] == expected[i].name && beside.VirusSignatures()[i] == expected[i].signature);
        Require(beside.IsExact(i) == expected[i].exact);
        if (expected[i].exact) {
            Require(db.ExactFactsAt(i).size == expected[i].facts.size);
            Require(db.ExactFactsAt(i).crc == expected[i].facts.crc);
        }
        first.emplace(expected[i].signature, i);
    }

    // A file of each exact line's facts, and one of none, finds the first line in file order
    // that matches it.
    for (std::size_t i = 0; i < expected.size() && i < 64; ++i) {
        ExactFacts probes[2] = {expected[i].facts, {expected[i].facts.size + 1, expected[i].facts.crc}};
        for (const ExactFacts& probe : probes) {
            std::size_t want = VirusDatabase::npos;
            for (std::size_t j = 0; j < expected.size() && want == VirusDatabase::npos; ++j) {
                if (expected[j].signature != expected[i].signature) continue;
                if (!expected[j].exact ||
                    (expected[j].facts.size == probe.size && expected[j].facts.crc == probe.crc))
                    want = j;
            }
            KnownWholeFile file(probe);
            Require(db.Match(expected[i].signature, &file) == want);
            Require(beside.Match(expected[i].signature, &file) == want);
        }
    }

    // Every listed signature finds its first entry; texts next to them find what the map says.
    for (const auto& [signature, position] : first) {
        Require(db.IndexOf(signature) == position);
        Require(beside.IndexOf(signature) == position);
        for (const std::string& other : {signature + "0", signature.substr(0, signature.size() / 2), std::string()}) {
            const auto found = first.find(other);
            Require(db.IndexOf(other) == (found == first.end() ? VirusDatabase::npos : found->second));
        }
    }

    // LastVirusName: set by a hit to the first entry's name, kept by a miss.
    // Without the file only the first ordinary line of a signature matches.
    std::string last;
    for (std::size_t i = 0; i < expected.size() && i < 64; ++i) {
        std::size_t ordinary = 0;
        while (ordinary < expected.size() &&
               (expected[ordinary].signature != expected[i].signature || expected[ordinary].exact))
            ++ordinary;
        const bool hit = db.FindSignatureText(expected[i].signature);
        Require(hit == (ordinary < expected.size()));
        if (hit) last = expected[ordinary].name;
        Require(db.LastVirusName() == last);
        const std::string absent = expected[i].signature + "\r\n";  // never inside a field
        Require(!db.FindSignatureText(absent));
        Require(db.LastVirusName() == last);
    }
    return 0;
}
