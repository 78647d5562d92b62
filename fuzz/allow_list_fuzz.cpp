// Fuzz target for the HVX.ALW parser: any text either loads or leaves the list empty; a loaded
// list writes a text that loads back to the same entries, and allows exactly the files of its
// entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/allow_list.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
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
    for (std::size_t i = 0; i < list.Entries().size() && i < 64; ++i) {
        const AllowList::Entry& entry = list.Entries()[i];
        Require(again.Entries()[i].name == entry.name && again.Entries()[i].signature == entry.signature);
        KnownWholeFile same(entry.facts);
        Require(list.Allows(entry.signature, same));
        KnownWholeFile changed({entry.facts.size, entry.facts.crc ^ 1u});
        bool other = false;  // another entry may name the changed file
        for (const AllowList::Entry& e : list.Entries())
            other = other || (e.signature == entry.signature && e.facts.size == entry.facts.size &&
                              e.facts.crc == (entry.facts.crc ^ 1u));
        Require(list.Allows(entry.signature, changed) == other);
    }
    return 0;
}
