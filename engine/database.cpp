#include "engine/database.h"

#include <new>

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Calls entry(name, signature) for every entry line of a database text, in file order.
template <typename F>
void ForEachEntry(std::string_view text, F entry) {
    std::size_t start = text.find(kLineEnd);
    if (start == std::string_view::npos) return;  // a title line and nothing else
    start += kLineEnd.size();
    for (;;) {
        const std::size_t end = text.find(kLineEnd, start);
        const std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const std::size_t first = line.find(';');
        if (first != std::string_view::npos) {
            const std::size_t second = line.find(';', first + 1);
            entry(line.substr(0, first),
                  line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
        }
        if (end == std::string_view::npos) return;
        start = end + kLineEnd.size();
    }
}

// FNV-1a, then a final mix so that the low bits used for the slot depend on every byte.
std::uint32_t HashOf(std::string_view text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

}  // namespace

void VirusDatabase::Load(std::string_view text) {
    // Counted first so that each list is allocated once: a large database then needs no
    // second copy of its lists while they grow.
    std::size_t count = 0;
    ForEachEntry(text, [&](std::string_view, std::string_view) { ++count; });
    // Slots hold positions in 32 bits and the slot count must fit a 32-bit size. Far beyond
    // what memory allows anyway: each entry costs a few dozen bytes of lists.
    if (count > (std::size_t(1) << 30)) throw std::bad_alloc();

    VirusDatabase fresh;
    fresh.names_.reserve(count);
    fresh.signatures_.reserve(count);
    ForEachEntry(text, [&](std::string_view name, std::string_view signature) {
        fresh.names_.emplace_back(name);
        fresh.signatures_.emplace_back(signature);
    });
    fresh.BuildIndex();

    // Nothing below throws: the old lists stay whole until the new ones are complete.
    names_.swap(fresh.names_);
    signatures_.swap(fresh.signatures_);
    slots_.swap(fresh.slots_);
}

void VirusDatabase::BuildIndex() {
    slots_.clear();
    if (signatures_.empty()) return;
    std::size_t capacity = 8;
    while (capacity < 2 * signatures_.size()) capacity *= 2;
    slots_.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::size_t position = 0; position < signatures_.size(); ++position) {
        const std::string& signature = signatures_[position];
        std::size_t slot = HashOf(signature) & mask;
        // Entries go in in file order, so a signature already present keeps its first position.
        while (slots_[slot] != 0 && signatures_[slots_[slot] - 1] != signature) slot = (slot + 1) & mask;
        if (slots_[slot] == 0) slots_[slot] = static_cast<std::uint32_t>(position + 1);
    }
}

std::size_t VirusDatabase::IndexOf(std::string_view signature) const {
    if (slots_.empty()) return npos;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = HashOf(signature) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = slots_[slot];
        if (entry == 0) return npos;
        if (signatures_[entry - 1] == signature) return entry - 1;
    }
}

bool VirusDatabase::FindSignatureText(std::string_view signature) {
    const std::size_t position = IndexOf(signature);
    if (position == npos) return false;
    lastVirusName_ = names_[position];
    return true;
}

VirusDatabase& ProgramVirusDatabase() {
    static VirusDatabase database;
    return database;
}
