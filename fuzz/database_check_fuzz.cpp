// Fuzz target for the database check. Besides the sanitizers, each input is held against the
// loader: every fault lies on a line of the file, and a text the check calls sound loads at
// least one entry, every entry with a signature the engine can compute, none hidden by an earlier
// one (an ordinary entry of its signature, or an exact one of the same file). An exact entry may
// carry the small-file or the empty signature.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <string_view>

#include "engine/database.h"
#include "engine/database_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<DatabaseFault> faults = CheckDatabase(text);
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    std::size_t previous = 0;
    for (const DatabaseFault& fault : faults) {
        if (fault.line < 1 || fault.line > lines || fault.line < previous || fault.message.empty()) std::abort();
        previous = fault.line;
    }
    if (!faults.empty()) return 0;

    const VirusDatabase database(text);
    if (database.size() == 0) std::abort();
    std::set<std::string_view> ordinary;
    std::set<std::tuple<std::string_view, std::uint64_t, std::uint32_t>> exact;
    for (std::size_t i = 0; i < database.size(); ++i) {
        const std::string_view signature = database.VirusSignatures()[i];
        if (!UnmatchableReason(signature).empty()) std::abort();
        if (ordinary.count(signature)) std::abort();
        if (database.IsExact(i)) {
            const ExactFacts facts = database.ExactFactsAt(i);
            if (!exact.insert({signature, facts.size, facts.crc}).second) std::abort();
        } else {
            if (signature.empty() || signature == kSmallFileSignature) std::abort();
            ordinary.insert(signature);
        }
    }
    return 0;
}
