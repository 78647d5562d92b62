#include "engine/database.h"

#include "base/work_beside.h"
#include "engine/signature.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace {

// The text is scanned a machine word at a time (8 bytes in the 64-bit build, 4 in the 32-bit
// one): these are the bytes of a word, repeated.
using Word = std::conditional_t<(sizeof(void*) >= 8), std::uint64_t, std::uint32_t>;
constexpr Word kOnes = Word(0x0101010101010101ull);
constexpr Word kLow7 = Word(0x7F7F7F7F7F7F7F7Full);
constexpr unsigned kWordBytes = sizeof(Word);

Word WordAt(const char* at) {
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// 0x80 in each byte of `word` that equals `c`, 0 in every other byte (exact: no borrows).
Word BytesEqual(Word word, char c) {
    const Word x = word ^ (kOnes * static_cast<unsigned char>(c));
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Position, in memory order, of the first marked byte of a BytesEqual mask (the targets and the
// native test hosts are little-endian).
unsigned FirstMarked(Word mask) {
#if defined(__GNUC__)
    return unsigned(__builtin_ctzll(mask)) / 8;
#else
    unsigned at = 0;
    while ((mask & 0xFF) == 0) {
        mask >>= 8;
        ++at;
    }
    return at;
#endif
}

// Copies `length` bytes from `from` down to `to` (to <= from; the two may overlap). Most entries
// are shorter than 32 bytes: those are read whole into registers before anything is written.
inline void CopyDown(char* to, const char* from, std::size_t length) {
    if (length >= 16 && length <= 32) {
        char head[16], tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + length - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + length - 16, tail, 16);
    } else if (length >= 8 && length < 16) {
        char head[8], tail[8];
        std::memcpy(head, from, 8);
        std::memcpy(tail, from + length - 8, 8);
        std::memcpy(to, head, 8);
        std::memcpy(to + length - 8, tail, 8);
    } else {
        std::memmove(to, from, length);
    }
}

std::size_t CountLineFeeds(const char* data, std::size_t size) {
    std::size_t count = 0;
    std::size_t at = 0;
    for (; at + kWordBytes <= size; at += kWordBytes) {
        // A 1 for each marked byte, summed into the top byte.
        count += std::size_t(((BytesEqual(WordAt(data + at), '\n') >> 7) * kOnes) >> (8 * kWordBytes - 8));
    }
    for (; at < size; ++at) count += data[at] == '\n';
    return count;
}

// Position of the first LF or semicolon at or after `at`; `size` when there is none.
inline std::size_t NextMark(const char* data, std::size_t at, std::size_t size) {
    for (; at + kWordBytes <= size; at += kWordBytes) {
        const Word word = WordAt(data + at);
        const Word marks = BytesEqual(word, '\n') | BytesEqual(word, ';');
        if (marks != 0) return at + FirstMarked(marks);
    }
    for (; at < size; ++at)
        if (data[at] == '\n' || data[at] == ';') return at;
    return size;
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

namespace {

// The bytes an exact entry's facts take behind its signature: a length byte, the size's
// significant bytes, the CRC.
std::size_t PutFacts(char* at, const ExactFacts& facts) {
    unsigned n = 0;
    for (std::uint64_t rest = facts.size; rest != 0; rest >>= 8) at[1 + n++] = char(rest & 0xFF);
    at[0] = char(n);
    for (unsigned i = 0; i < 4; ++i) at[1 + n + i] = char((facts.crc >> (8 * i)) & 0xFF);
    return 1 + n + 4;
}

}  // namespace

// Builds the index from the entries, handed to it in file order. It works on copies of its own
// (the slots' layout, the links) and hands them over at the end: on a second thread, it shares
// no memory that Load's pass keeps writing.
struct VirusDatabase::IndexBuilder {
    VirusDatabase& database;  // whose slots_, layout_ and links_ are built here
    SlotLayout layout;
    std::uint32_t* slots = nullptr;
    std::size_t mask = 0;
    std::vector<Link> links;
    // The later entries of signatures whose first entry is exact, as (first, later) in file order:
    // the chains of exact entries a lookup follows are made of them at the end.
    std::vector<Link> repeats;

    // Empties the index and sizes it for `entries` entries.
    IndexBuilder(VirusDatabase& database, std::size_t entries) : database(database) {
        std::vector<std::uint32_t>().swap(database.slots_);
        std::vector<Link>().swap(database.links_);
        database.layout_ = SlotLayout();
        if (entries == 0) return;
        // The low bits of a slot hold 1 + the position; the bits above them, as many as are
        // left, the top of the signature's hash, so that most slots of other signatures are
        // passed over without a look at their text.
        layout.positionBits = PositionBitsFor(entries);
        database.slots_.assign(SlotCountFor(entries), 0);
        slots = database.slots_.data();
        mask = database.slots_.size() - 1;
    }

    // Adds the entries [from, to).
    void Add(const EntriesView& view, std::size_t from, std::size_t to) {
        for (std::size_t position = from; position < to; ++position) {
            const std::string_view signature = view.SignatureAt(position);
            const std::uint32_t hash = HashOf(signature);
            const std::uint32_t tag = layout.TagOf(hash);
            std::size_t slot = hash & mask;
            // Entries go in in file order, so a signature already present keeps its first position.
            while (slots[slot] != 0 &&
                   (layout.TagOf(slots[slot]) != tag || view.SignatureAt(layout.PositionIn(slots[slot])) != signature))
                slot = (slot + 1) & mask;
            if (slots[slot] == 0) {
                slots[slot] = layout.SlotFor(position, hash);
                continue;
            }
            const std::uint32_t first = std::uint32_t(layout.PositionIn(slots[slot]));
            if (view.IsExact(first)) repeats.push_back({first, std::uint32_t(position)});
            // else an ordinary entry of the signature comes first: no later one can match
        }
    }

    // Links each exact entry to the next entry of its signature, for as long as the entries
    // before are all exact: once an ordinary entry has come, no later entry can match.
    void Finish(const EntriesView& view) {
        std::sort(repeats.begin(), repeats.end(),
                  [](const Link& a, const Link& b) { return a.from != b.from ? a.from < b.from : a.to < b.to; });
        for (std::size_t i = 0; i < repeats.size();) {
            const std::uint32_t first = repeats[i].from;
            std::uint32_t last = first;
            bool open = true;
            for (; i < repeats.size() && repeats[i].from == first; ++i) {
                if (!open) continue;
                links.push_back({last, repeats[i].to});
                last = repeats[i].to;
                open = view.IsExact(last);
            }
        }
        std::vector<Link>().swap(repeats);
        std::sort(links.begin(), links.end(), [](const Link& a, const Link& b) { return a.from < b.from; });
        database.links_.swap(links);
        database.layout_ = layout;
    }
};

// The index built on a second thread while Load's pass adds the entries: the pass hands over
// what it has added (Publish), the builder follows behind.
struct VirusDatabase::IndexBeside {
    IndexBuilder builder;
    const char* text;
    const Entry* entries;
    const LongEntry* longEntries;
    WorkBeside& beside;
    // On cache lines of their own (64 bytes apart from anything else): the pass writes them, and
    // the builder's memory must not share a line with them.
    char apartBefore[64] = {};
    std::atomic<std::size_t> ready{0};      // entries handed over
    std::atomic<std::size_t> longReady{0};  // long records among them (at least)
    std::atomic<bool> done{false};          // no more entries come
    char apartAfter[64] = {};
    bool outOfMemory = false;  // read once the work has returned

    IndexBeside(VirusDatabase& fresh, std::size_t entries, const char* text, WorkBeside& beside)
        : builder(fresh, entries), text(text), entries(fresh.entries_.data()),
          longEntries(fresh.longEntries_.data()), beside(beside) {}

    // Hands over the entries added so far (called by the pass).
    void Publish(const VirusDatabase& fresh) {
        longReady.store(fresh.longEntries_.size(), std::memory_order_release);
        ready.store(fresh.entries_.size(), std::memory_order_release);
    }

    static void Run(void* context) {
        IndexBeside& side = *static_cast<IndexBeside*>(context);
        try {
            for (std::size_t next = 0;;) {
                // `done` first: once it is seen, the count read after it is the last one.
                const bool last = side.done.load(std::memory_order_acquire);
                const std::size_t count = side.ready.load(std::memory_order_acquire);
                if (next < count) {
                    const EntriesView view{side.text, side.entries, side.longEntries,
                                           side.longReady.load(std::memory_order_acquire)};
                    side.builder.Add(view, next, count);
                    next = count;
                } else if (last) {
                    break;
                } else {
                    side.beside.GiveWay();
                }
            }
            side.builder.Finish(EntriesView{side.text, side.entries, side.longEntries,
                                            side.longReady.load(std::memory_order_acquire)});
        } catch (const std::bad_alloc&) {
            side.outOfMemory = true;  // Load throws it on its own thread
        }
    }
};

std::size_t VirusDatabase::SlotCountFor(std::size_t entries) {
    // A power of two, at least twice the number of entries.
    std::size_t capacity = 8;
    while (capacity < 2 * entries) capacity *= 2;
    return capacity;
}

unsigned VirusDatabase::PositionBitsFor(std::size_t entries) {
    unsigned bits = 1;
    while (bits < 32 && (std::uint64_t(1) << bits) <= entries) ++bits;
    return bits;
}

void VirusDatabase::BuildIndex() {
    IndexBuilder builder(*this, entries_.size());
    builder.Add(View(), 0, entries_.size());
    builder.Finish(View());
}

namespace {

// The pass hands its entries to the index beside it this many at a time.
constexpr std::size_t kHandOver = 1024;

// Ends the work beside Load's pass however Load ends: no more entries come, and the other thread
// has finished with the text and the entries before they go.
class StopBeside {
public:
    StopBeside(std::atomic<bool>& done, WorkBeside& beside) : done_(done), beside_(beside) {}
    ~StopBeside() { Stop(); }
    StopBeside(const StopBeside&) = delete;
    StopBeside& operator=(const StopBeside&) = delete;
    void Stop() {
        done_.store(true, std::memory_order_release);
        beside_.Wait();
    }

private:
    std::atomic<bool>& done_;
    WorkBeside& beside_;
};

}  // namespace

void VirusDatabase::Load(std::unique_ptr<TextBlock> text, WorkBeside* beside) {
    if (!text) text = std::make_unique<StringTextBlock>(std::string());
    // Entries keep 32-bit offsets into the text, and the index 32-bit positions.
    if (text->size() >= 0xFFFFFFFFu) throw std::bad_alloc();
    char* const data = text->data();
    const std::size_t size = text->size();

    VirusDatabase fresh;
    // Room for every line at once (each ends in an LF but the last): no second copy of the list
    // while it grows.
    const std::size_t lines = CountLineFeeds(data, size) + 1;
    fresh.entries_.reserve(lines);

    // With a second thread, the index is built there while this one reads the lines (every line
    // but the title may give an entry; room for the long records is made now, so that neither
    // list moves while the other thread reads it: a long entry holds at least 32767 characters).
    std::unique_ptr<IndexBeside> side;
    std::optional<StopBeside> stopSide;
    if (beside && lines > 1) {
        fresh.longEntries_.reserve(size / kLengthBits + 1);
        side = std::make_unique<IndexBeside>(fresh, lines - 1, data, *beside);
        if (beside->Start(&IndexBeside::Run, side.get())) {
            stopSide.emplace(side->done, *beside);
        } else {  // built at the end, as without the thread
            side.reset();
            std::vector<LongEntry>().swap(fresh.longEntries_);
        }
    }

    // One pass over the text: a line runs from `start` to the CR of the next CR LF pair; its
    // first four semicolons are remembered on the way.
    //
    // From the first exact line on, the entries are written together towards the text's start
    // (`write`): name, semicolon, signature and, for an exact line, its facts in binary, which
    // are never longer than the decimal fields with the CR LF before the line. Everything a later
    // line needs lies behind its own start, so the pass reads only text not yet rewritten.
    std::size_t start = 0;
    std::size_t semicolons[4] = {size, size, size, size};
    unsigned found = 0;
    std::size_t write = size;  // `size`: nothing rewritten yet
    bool title = true;  // the first line is never read
    // `known`: the line's third and fourth fields, already read as an exact line's.
    const auto endLine = [&](std::size_t end, const ExactFacts* known) {
        if (!title && found > 0 && semicolons[0] < end) {
            const std::size_t first = semicolons[0];
            const std::size_t signatureEnd = found > 1 ? semicolons[1] : end;
            ExactFacts facts;
            if (known) facts = *known;
            const bool exact =
                known || (found > 2 &&
                          ParseExactFields(std::string_view(data + semicolons[1] + 1, semicolons[2] - semicolons[1] - 1),
                                           std::string_view(data + semicolons[2] + 1,
                                                            (found > 3 ? semicolons[3] : end) - semicolons[2] - 1),
                                           facts));
            if (exact && write == size) write = start - 2;  // the CR LF before the line goes as well
            if (write == size) {
                fresh.AddEntry(start, first, signatureEnd, false);
            } else {
                const std::size_t length = signatureEnd - start;
                CopyDown(data + write, data + start, length);
                fresh.AddEntry(write, write + (first - start), write + length, exact);
                write += length;
                if (exact) write += PutFacts(data + write, facts);
            }
            if (side && fresh.entries_.size() % kHandOver == 0) side->Publish(fresh);
        }
        title = false;
    };
    // From mark to mark (semicolons and LFs). Behind a line's second semicolon the usual exact
    // line's fields are read at once, without looking for marks in them (ReadExactFieldsAt); any
    // other text there is gone through mark by mark, with the same result.
    const std::string_view whole(data, size);
    ExactFacts facts;
    bool known = false;
    for (std::size_t at = 0;;) {
        const std::size_t mark = NextMark(data, at, size);
        if (mark == size) {
            endLine(size, known ? &facts : nullptr);
            break;
        }
        at = mark + 1;
        if (data[mark] == ';') {
            if (found < 4) semicolons[found++] = mark;
            std::size_t third = 0, fieldEnd = 0;
            if (found == 2 && !title && ReadExactFieldsAt(whole, at, facts, third, fieldEnd)) {
                semicolons[2] = third;
                if (fieldEnd < size && data[fieldEnd] == ';') {  // more fields follow: the line goes on
                    semicolons[3] = fieldEnd;
                    found = 4;
                    known = true;
                    at = fieldEnd + 1;
                    continue;
                }
                found = 3;
                endLine(fieldEnd, &facts);
                if (fieldEnd == size) break;
                start = at = fieldEnd + 2;  // behind the CR LF
                found = 0;
                semicolons[0] = size;
            }
        } else if (mark > start && data[mark - 1] == '\r') {  // a lone LF is text
            endLine(mark - 1, known ? &facts : nullptr);
            start = at;
            found = 0;
            semicolons[0] = size;
            known = false;
        }
    }
    if (side) {
        side->Publish(fresh);
        stopSide->Stop();  // no more entries come
        if (side->outOfMemory) throw std::bad_alloc();
        if (fresh.longEntries_.empty()) std::vector<LongEntry>().swap(fresh.longEntries_);
    }
    if (fresh.entries_.size() < fresh.entries_.capacity() / 2) fresh.entries_.shrink_to_fit();
    // The decimal fields and line ends are gone: the text gives back what they held.
    if (write != size) text->Shorten(write);
    // Without entries nothing points into the text: it needn't be kept.
    if (!fresh.entries_.empty()) fresh.text_ = std::move(text);
    // Beside, the index was sized for a line an entry: when fewer lines gave one, it is built
    // again at the size it has otherwise.
    const std::size_t count = fresh.entries_.size();
    if (!side || fresh.slots_.size() != (count ? SlotCountFor(count) : 0) ||
        fresh.layout_.positionBits != (count ? PositionBitsFor(count) : 32))
        fresh.BuildIndex();

    // Nothing below throws: the old lists stay whole until the new ones are complete.
    text_.swap(fresh.text_);
    entries_.swap(fresh.entries_);
    longEntries_.swap(fresh.longEntries_);
    slots_.swap(fresh.slots_);
    links_.swap(fresh.links_);
    std::swap(layout_, fresh.layout_);
    std::swap(exactCount_, fresh.exactCount_);
}

void VirusDatabase::AddLongEntry(std::size_t name, std::size_t semicolon, std::size_t end, bool exact) {
    const std::size_t nameLength = semicolon - name, signatureLength = end - semicolon - 1;
    const std::uint16_t mark = exact ? kExactBit : 0;
    longEntries_.push_back({std::uint32_t(entries_.size()), std::uint32_t(nameLength), std::uint32_t(signatureLength)});
    entries_.push_back({std::uint32_t(name), kLong, std::uint16_t(kLengthBits | mark)});
}

ExactFacts VirusDatabase::ExactFactsAt(std::size_t position) const {
    const std::string_view signature = SignatureAt(position);
    const unsigned char* at = reinterpret_cast<const unsigned char*>(signature.data() + signature.size());
    ExactFacts facts;
    const unsigned n = at[0];
    for (unsigned i = 0; i < n; ++i) facts.size |= std::uint64_t(at[1 + i]) << (8 * i);
    for (unsigned i = 0; i < 4; ++i) facts.crc |= std::uint32_t(at[1 + n + i]) << (8 * i);
    return facts;
}

const VirusDatabase::LongEntry& VirusDatabase::EntriesView::LongEntryAt(std::size_t i) const {
    // Always there: an entry is marked long only together with its record.
    return *std::lower_bound(longEntries, longEntries + longCount, i,
                             [](const LongEntry& l, std::size_t position) { return l.position < position; });
}

std::size_t VirusDatabase::NextOfSameSignature(std::size_t position) const {
    const auto link = std::lower_bound(links_.begin(), links_.end(), position,
                                       [](const Link& l, std::size_t from) { return l.from < from; });
    return link != links_.end() && link->from == position ? link->to : npos;
}

std::size_t VirusDatabase::IndexOf(std::string_view signature) const {
    if (slots_.empty()) return npos;
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t hash = HashOf(signature);
    const std::uint32_t tag = layout_.TagOf(hash);
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = slots_[slot];
        if (entry == 0) return npos;
        if (layout_.TagOf(entry) == tag && SignatureAt(layout_.PositionIn(entry)) == signature)
            return layout_.PositionIn(entry);
    }
}

std::size_t VirusDatabase::Match(std::string_view signature, WholeFileSource* file) const {
    for (std::size_t position = IndexOf(signature); position != npos; position = NextOfSameSignature(position)) {
        if (!IsExact(position)) return position;
        if (file && MatchesFacts(*file, ExactFactsAt(position))) return position;
    }
    return npos;
}

bool VirusDatabase::Find(std::string_view signature, WholeFileSource* file) {
    const std::size_t position = Match(signature, file);
    if (position == npos) return false;
    lastVirusName_.assign(NameAt(position));
    lastHitMatchesAnyFile_ = !IsExact(position) && MatchesAnyFile(signature);
    return true;
}

std::vector<std::size_t> VirusDatabase::EntriesMatchingAnyFile() const {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!IsExact(i) && MatchesAnyFile(SignatureAt(i))) positions.push_back(i);
    }
    return positions;
}

void VirusDatabase::SwapEntries(VirusDatabase& other) noexcept {
    // Entries hold positions into text_, not pointers: they stay true with the text they came with.
    text_.swap(other.text_);
    entries_.swap(other.entries_);
    longEntries_.swap(other.longEntries_);
    slots_.swap(other.slots_);
    std::swap(layout_, other.layout_);
    links_.swap(other.links_);
    std::swap(exactCount_, other.exactCount_);
    std::swap(lastHitMatchesAnyFile_, other.lastHitMatchesAnyFile_);
}

std::size_t VirusDatabase::HeldBytes() const {
    return (text_ ? text_->HeldBytes() : 0) + entries_.capacity() * sizeof(Entry) + longEntries_.capacity() * sizeof(LongEntry) +
           slots_.capacity() * sizeof(std::uint32_t) + links_.capacity() * sizeof(Link);
}

VirusDatabase& ProgramVirusDatabase() {
    static VirusDatabase database;
    return database;
}
