// Fuzz target for the HVX.ALW parser: any text either loads or leaves the list empty; a loaded
// list writes a text that loads back to the same entries, and allows exactly the files of its
// entries: by signature, length, CRC-32 and SHA-256, or, for an entry of the old form without a
// SHA-256, a file of its signature, length and CRC-32 whose SHA-256 is known (handed to the keeper).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/allow_list.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// What the list must answer for a file, from its entries written plainly.
bool Expected(const AllowList& list, const std::string& signature, const ExactFacts& facts,
              const std::optional<Sha256Digest>& sha256, bool& keeperAsked) {
    keeperAsked = false;
    if (!sha256) return false;
    bool old = false;
    for (const AllowList::Entry& e : list.Entries()) {
        if (e.signature != signature || e.facts.size != facts.size || e.facts.crc != facts.crc) continue;
        if (e.sha256 && *e.sha256 == *sha256) return true;
        old = old || !e.sha256;
    }
    keeperAsked = old;
    return old;
}

void RequireVerdict(const AllowList& list, bool& asked, const std::string& signature, const ExactFacts& facts,
                    const std::optional<Sha256Digest>& sha256) {
    bool keeperAsked = false;
    const bool expected = Expected(list, signature, facts, sha256, keeperAsked);
    KnownWholeFile file(facts, sha256);
    asked = false;
    Require(list.Allows(signature, file) == expected);
    Require(asked == keeperAsked);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    AllowList list;
    if (!list.Load(text)) {
        Require(list.Empty());
        return 0;
    }
    const std::string written = list.Text();
    AllowList again;
    Require(again.Load(written));
    Require(again.Entries().size() == list.Entries().size());
    Require(again.Text() == written);
    // The keeper only notes the call: the list stays as it was loaded.
    bool asked = false;
    list.SetKeeper([&asked, &list](std::size_t index, const Sha256Digest&) {
        Require(index < list.Entries().size() && !list.Entries()[index].sha256);
        asked = true;
    });
    for (std::size_t i = 0; i < list.Entries().size() && i < 64; ++i) {
        const AllowList::Entry& entry = list.Entries()[i];
        Require(again.Entries()[i].name == entry.name && again.Entries()[i].signature == entry.signature &&
                again.Entries()[i].sha256 == entry.sha256);
        Sha256Digest sha = entry.sha256 ? *entry.sha256 : Sha256Digest{};
        RequireVerdict(list, asked, entry.signature, entry.facts, sha);
        RequireVerdict(list, asked, entry.signature, entry.facts, std::nullopt);  // SHA-256 unknown
        RequireVerdict(list, asked, entry.signature, {entry.facts.size, entry.facts.crc ^ 1u}, sha);
        sha[31] ^= 1;  // the same CRC-32, other content
        RequireVerdict(list, asked, entry.signature, entry.facts, sha);
    }
    return 0;
}
