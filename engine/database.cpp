#include "engine/database.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

// Position of the CR of the first CR LF at or after `from`; `size` when there is none.
std::size_t FindLineEnd(const char* data, std::size_t from, std::size_t size) {
    for (std::size_t at = from; at + 1 < size;) {
        const void* lf = std::memchr(data + at + 1, '\n', size - at - 1);
        if (!lf) break;
        const std::size_t i = std::size_t(static_cast<const char*>(lf) - data);
        if (data[i - 1] == '\r') return i - 1;
        at = i;  // a lone LF is text: look on behind it
    }
    return size;
}

std::size_t FindIn(const char* data, std::size_t from, std::size_t end, char c) {
    const void* found = std::memchr(data + from, c, end - from);
    return found ? std::size_t(static_cast<const char*>(found) - data) : end;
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

void VirusDatabase::Load(std::string&& text) {
    // Entries keep 32-bit offsets into the text, and the index 32-bit positions.
    if (text.size() >= 0xFFFFFFFFu) throw std::bad_alloc();
    const char* const data = text.data();
    const std::size_t size = text.size();

    VirusDatabase fresh;
    // Room for every line at once (each ends in an LF but the last): no second copy of the list
    // while it grows.
    std::size_t lines = 1;
    for (std::size_t at = 0; (at = FindIn(data, at, size, '\n')) < size; ++at) ++lines;
    fresh.entries_.reserve(lines);

    std::size_t start = FindLineEnd(data, 0, size);  // the title line is never read
    while (start < size) {
        start += 2;
        const std::size_t end = FindLineEnd(data, start, size);
        const std::size_t semicolon = FindIn(data, start, end, ';');
        if (semicolon < end) {
            const std::size_t second = FindIn(data, semicolon + 1, end, ';');
            fresh.entries_.push_back({std::uint32_t(start), std::uint32_t(semicolon), std::uint32_t(second)});
        }
        start = end;
    }
    if (fresh.entries_.size() < fresh.entries_.capacity() / 2) fresh.entries_.shrink_to_fit();
    // Without entries nothing points into the text: it needn't be kept.
    if (!fresh.entries_.empty()) fresh.text_.swap(text);
    fresh.BuildIndex();

    // Nothing below throws: the old lists stay whole until the new ones are complete. The text
    // handed in stays with the caller when anything above ran out of memory.
    text_.swap(fresh.text_);
    entries_.swap(fresh.entries_);
    slots_.swap(fresh.slots_);
    std::swap(positionBits_, fresh.positionBits_);
}

void VirusDatabase::BuildIndex() {
    slots_.clear();
    positionBits_ = 32;
    if (entries_.empty()) return;
    std::size_t capacity = 8;
    while (capacity < 2 * entries_.size()) capacity *= 2;
    // The low bits of a slot hold 1 + the position; the bits above them, as many as are left, the
    // top of the signature's hash, so that most slots of other signatures are passed over
    // without a look at their text.
    positionBits_ = 1;
    while (positionBits_ < 32 && (std::uint64_t(1) << positionBits_) <= entries_.size()) ++positionBits_;
    slots_.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::size_t position = 0; position < entries_.size(); ++position) {
        const std::string_view signature = SignatureAt(position);
        const std::uint32_t hash = HashOf(signature);
        const std::uint32_t tag = TagOf(hash);
        std::size_t slot = hash & mask;
        // Entries go in in file order, so a signature already present keeps its first position.
        while (slots_[slot] != 0 &&
               (TagOf(slots_[slot]) != tag || SignatureAt(PositionIn(slots_[slot])) != signature))
            slot = (slot + 1) & mask;
        if (slots_[slot] == 0) slots_[slot] = SlotFor(position, hash);
    }
}

std::size_t VirusDatabase::IndexOf(std::string_view signature) const {
    if (slots_.empty()) return npos;
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t hash = HashOf(signature);
    const std::uint32_t tag = TagOf(hash);
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = slots_[slot];
        if (entry == 0) return npos;
        if (TagOf(entry) == tag && SignatureAt(PositionIn(entry)) == signature) return PositionIn(entry);
    }
}

bool VirusDatabase::FindSignatureText(std::string_view signature) {
    const std::size_t position = IndexOf(signature);
    if (position == npos) return false;
    lastVirusName_.assign(NameAt(position));
    return true;
}

std::size_t VirusDatabase::HeldBytes() const {
    return text_.capacity() + entries_.capacity() * sizeof(Entry) + slots_.capacity() * sizeof(std::uint32_t);
}

VirusDatabase& ProgramVirusDatabase() {
    static VirusDatabase database;
    return database;
}
