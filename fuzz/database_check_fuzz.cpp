// Fuzz target for the database check. Besides the sanitizers, each input is held against the
// loader: every fault lies on a line of the file, and a text the check calls sound loads at
// least one entry, every entry with a signature the engine can compute, none listed twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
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
    std::set<std::string_view> seen;
    for (std::string_view signature : database.VirusSignatures()) {
        if (signature.empty() || signature == kSmallFileSignature || !UnmatchableReason(signature).empty()) std::abort();
        if (!seen.insert(signature).second) std::abort();
    }
    return 0;
}
