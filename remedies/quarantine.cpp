#include "remedies/quarantine.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <utility>

#include "engine/crc32.h"

namespace {

constexpr char kMagic[8] = {'O', 'V', 'A', 'Q', 'U', 'A', 'R', '1'};
constexpr std::uint32_t kFormat = 2;
// Fixed fields: magic, format, header length, size, time, path units, name bytes, key.
constexpr std::size_t kFixed = 8 + 4 + 4 + 8 + 8 + 4 + 4 + 8;
// Format 2 adds the original's attributes and its three times.
constexpr std::size_t kFixed2 = kFixed + 4 + 3 * 8;
// Limits a header never exceeds: a path of the longest extended form, a name of a database line.
constexpr std::uint32_t kMostPathUnits = 32767;
constexpr std::uint32_t kMostNameBytes = 65535;
constexpr std::size_t kMostHeader = 512 + 2 * kMostPathUnits + kMostNameBytes + 4;
// The header read at once when listing: enough for any path of ordinary length.
constexpr std::size_t kListingRead = 4096;

const clsGetCRC32& Crc() {
    static const clsGetCRC32 crc;
    return crc;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
void Put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint64_t Get64(const std::uint8_t* p) { return std::uint64_t(Get32(p)) | std::uint64_t(Get32(p + 4)) << 32; }

// UTF-16 code units of a wide text: wchar_t is UTF-16 on Windows and UTF-32 elsewhere.
std::vector<std::uint16_t> Utf16Of(const std::wstring& text) {
    std::vector<std::uint16_t> units;
    units.reserve(text.size());
    for (wchar_t c : text) {
        const std::uint32_t v = std::uint32_t(c);
        if (v > 0xFFFF && v <= 0x10FFFF) {
            units.push_back(std::uint16_t(0xD800 + ((v - 0x10000) >> 10)));
            units.push_back(std::uint16_t(0xDC00 + ((v - 0x10000) & 0x3FF)));
        } else {
            units.push_back(std::uint16_t(v));
        }
    }
    return units;
}

std::wstring TextOfUtf16(const std::uint8_t* bytes, std::size_t units) {
    std::wstring text;
    text.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t v = std::uint32_t(bytes[2 * i]) | std::uint32_t(bytes[2 * i + 1]) << 8;
        if (sizeof(wchar_t) > 2 && v >= 0xD800 && v < 0xDC00 && i + 1 < units) {
            const std::uint32_t low = std::uint32_t(bytes[2 * i + 2]) | std::uint32_t(bytes[2 * i + 3]) << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        text += wchar_t(v);
    }
    return text;
}

// The bytes the content is XORed with: xorshift64* from the key, eight bytes a step, little end
// first. The same stream both ways.
class KeyStream {
public:
    explicit KeyStream(std::uint64_t key) : state_(key ? key : 0x9E3779B97F4A7C15ull) {}
    void Apply(std::uint8_t* bytes, std::size_t count) {
        std::size_t i = 0;
        while (i < count && used_ < 8) bytes[i++] ^= std::uint8_t(word_ >> (8 * used_++));
        while (count - i >= 8) {
            const std::uint64_t k = Next();
            std::uint64_t v;
            std::memcpy(&v, bytes + i, 8);
            v ^= LittleEndian(k);
            std::memcpy(bytes + i, &v, 8);
            i += 8;
        }
        if (i < count) {
            word_ = Next();
            used_ = 0;
            while (i < count) bytes[i++] ^= std::uint8_t(word_ >> (8 * used_++));
        }
    }
    std::uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }

private:
    // The stream's bytes in memory order.
    static std::uint64_t LittleEndian(std::uint64_t k) {
        std::uint8_t b[8];
        for (int j = 0; j < 8; ++j) b[j] = std::uint8_t(k >> (8 * j));
        std::uint64_t v;
        std::memcpy(&v, b, 8);
        return v;
    }
    std::uint64_t state_;
    std::uint64_t word_ = 0;
    unsigned used_ = 8;
};

std::wstring Hex16(std::uint64_t v) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text(16, L'0');
    for (int i = 15; i >= 0; --i, v >>= 4) text[std::size_t(i)] = digits[v & 0xF];
    return text;
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
    if (text.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        wchar_t a = text[text.size() - tail.size() + i], b = tail[i];
        if (a >= L'A' && a <= L'Z') a = wchar_t(a - L'A' + L'a');
        if (b >= L'A' && b <= L'Z') b = wchar_t(b - L'A' + L'a');
        if (a != b) return false;
    }
    return true;
}

QuarantineFailure StoreFailure(QuarantineError error) {
    return error == QuarantineError::DiskFull ? QuarantineFailure::DiskFull : QuarantineFailure::StoreNotWritable;
}

RestoreResult TargetFailure(QuarantineError error) {
    if (error == QuarantineError::Exists) return RestoreResult::TargetExists;
    return error == QuarantineError::DiskFull ? RestoreResult::DiskFull : RestoreResult::TargetNotWritable;
}

// Reads a whole file in chunks into `use`, which gets each piece; false on a read error.
template <typename Use>
bool ReadAll(QuarantineReader& reader, std::vector<std::uint8_t>& buffer, Use use) {
    for (;;) {
        std::size_t got = 0;
        if (!reader.Read(buffer.data(), buffer.size(), got)) return false;
        if (got > 0) use(buffer.data(), got);
        if (got < buffer.size()) return true;
    }
}

// The header of an open store file, read from its start.
bool ReadStoreHeader(QuarantineReader& reader, QuarantineRecord& record, std::uint64_t& key,
                     std::size_t& headerLength) {
    std::vector<std::uint8_t> head(kListingRead);
    std::size_t got = 0;
    if (!reader.Read(head.data(), head.size(), got)) return false;
    if (quarantine_format::ReadHeader(head.data(), got, record, key, headerLength)) return true;
    if (headerLength <= got || got < head.size() || headerLength > kMostHeader) return false;
    head.resize(headerLength);
    std::size_t more = 0;
    if (!reader.Read(head.data() + got, headerLength - got, more) || got + more != headerLength) return false;
    return quarantine_format::ReadHeader(head.data(), headerLength, record, key, headerLength);
}

// The CRC-32 of the original content, from the file's trailer.
bool TrailerCrc(const std::uint8_t (&trailer)[quarantine_format::kTrailer], std::uint32_t& crc) {
    crc = Get32(trailer);
    return Get32(trailer + 4) == ~crc;
}

}  // namespace

namespace quarantine_format {

std::vector<std::uint8_t> Header(const QuarantineRecord& record, std::uint64_t key, std::uint32_t format) {
    const std::vector<std::uint16_t> path = Utf16Of(record.originalPath);
    const std::size_t length = kMinimumHeader + 2 * path.size() + record.virusName.size() + 4;
    const std::size_t fixed = format >= 2 ? kFixed2 : kFixed;
    std::vector<std::uint8_t> out;
    out.reserve(length);
    for (char c : kMagic) out.push_back(std::uint8_t(c));
    Put32(out, format);
    Put32(out, std::uint32_t(length));
    Put64(out, record.size);
    Put64(out, record.time);
    Put32(out, std::uint32_t(path.size()));
    Put32(out, std::uint32_t(record.virusName.size()));
    Put64(out, key);
    if (format >= 2) {
        // The original's facts; the top bit of the attributes says whether they are known.
        const QuarantineFileFacts& facts = record.facts;
        Put32(out, facts.known ? (facts.attributes & 0x7FFFFFFFu) | 0x80000000u : 0);
        Put64(out, facts.known ? facts.created : 0);
        Put64(out, facts.known ? facts.accessed : 0);
        Put64(out, facts.known ? facts.written : 0);
    }
    // Filler that is never 0, drawn from a stream of its own so that it differs from file to
    // file: the first sampled position (512) always lies in it.
    KeyStream filler(~key);
    while (out.size() < kMinimumHeader) {
        const std::uint8_t b = std::uint8_t(filler.Next() >> 56);
        out.push_back(b ? b : 0x5A);
    }
    for (std::uint16_t u : path) {
        out.push_back(std::uint8_t(u));
        out.push_back(std::uint8_t(u >> 8));
    }
    out.insert(out.end(), record.virusName.begin(), record.virusName.end());
    CrcStream crc(Crc());
    crc.Update(out.data(), fixed);
    crc.Update(out.data() + kMinimumHeader, out.size() - kMinimumHeader);
    Put32(out, crc.Value());
    return out;
}

bool ReadHeader(const std::uint8_t* bytes, std::size_t length, QuarantineRecord& record, std::uint64_t& key,
                std::size_t& headerLength) {
    headerLength = 0;
    if (length < kFixed || std::memcmp(bytes, kMagic, 8) != 0) return false;
    const std::uint32_t format = Get32(bytes + 8);
    if (format != 1 && format != kFormat) return false;
    const std::size_t fixed = format >= 2 ? kFixed2 : kFixed;
    if (length < fixed) return false;
    headerLength = Get32(bytes + 12);
    const std::uint32_t pathUnits = Get32(bytes + 32);
    const std::uint32_t nameBytes = Get32(bytes + 36);
    if (pathUnits > kMostPathUnits || nameBytes > kMostNameBytes) return false;
    const std::size_t fieldsEnd = kMinimumHeader + 2 * std::size_t(pathUnits) + nameBytes;
    if (headerLength != fieldsEnd + 4) return false;
    if (length < headerLength) return false;
    CrcStream crc(Crc());
    crc.Update(bytes, fixed);
    crc.Update(bytes + kMinimumHeader, fieldsEnd - kMinimumHeader);
    if (Get32(bytes + fieldsEnd) != crc.Value()) return false;
    record.size = Get64(bytes + 16);
    record.time = Get64(bytes + 24);
    key = Get64(bytes + 40);
    record.originalPath = TextOfUtf16(bytes + kMinimumHeader, pathUnits);
    record.virusName.assign(reinterpret_cast<const char*>(bytes + kMinimumHeader + 2 * std::size_t(pathUnits)), nameBytes);
    record.facts = QuarantineFileFacts();
    if (format >= 2) {
        const std::uint32_t attributes = Get32(bytes + kFixed);
        record.facts.known = (attributes & 0x80000000u) != 0;
        if (record.facts.known) {
            record.facts.attributes = attributes & 0x7FFFFFFFu;
            record.facts.created = Get64(bytes + kFixed + 4);
            record.facts.accessed = Get64(bytes + kFixed + 12);
            record.facts.written = Get64(bytes + kFixed + 20);
        }
    }
    return true;
}

}  // namespace quarantine_format

QuarantineStore::QuarantineStore(QuarantineFileSystem& files, std::wstring folder)
    : files_(files), folder_(std::move(folder)) {}

bool QuarantineStore::SameAsWritten(const std::wstring& path, const std::vector<std::uint8_t>& header,
                                    std::uint64_t key, std::uint64_t size, std::uint32_t crc) {
    QuarantineError error = QuarantineError::None;
    std::unique_ptr<QuarantineReader> check = files_.OpenRead(path, error);
    if (!check || check->Size() != header.size() + size + quarantine_format::kTrailer) return false;
    const std::uint64_t contentEnd = header.size() + size;
    KeyStream decode(key);
    CrcStream again(Crc());
    std::uint64_t at = 0;
    bool headerSame = true;
    std::uint8_t tail[quarantine_format::kTrailer];
    std::size_t tailGot = 0;
    const bool read = ReadAll(*check, buffer_, [&](std::uint8_t* bytes, std::size_t count) {
        const std::uint64_t from = at, to = at + count;
        at = to;
        for (std::uint64_t p = from; p < to && p < header.size(); ++p) headerSame = headerSame && bytes[p - from] == header[p];
        const std::uint64_t a = std::max<std::uint64_t>(from, header.size()), b = std::min(to, contentEnd);
        if (a < b) {
            decode.Apply(bytes + (a - from), std::size_t(b - a));
            again.Update(bytes + (a - from), std::size_t(b - a));
        }
        for (std::uint64_t p = std::max(from, contentEnd); p < to && tailGot < sizeof tail; ++p) tail[tailGot++] = bytes[p - from];
    });
    std::uint32_t stored = 0;
    return read && headerSame && at == contentEnd + sizeof tail && tailGot == sizeof tail && TrailerCrc(tail, stored) &&
           stored == crc && again.Value() == crc;
}

QuarantineFailure QuarantineStore::Add(const std::wstring& path, const std::string& virusName) {
    return Add(path, virusName, FileIdentity());
}

QuarantineFailure QuarantineStore::Add(const std::wstring& path, const std::string& virusName,
                                       const FileIdentity& judged) {
    QuarantineError error = QuarantineError::None;
    // Open for the whole move: nobody writes it meanwhile, and the file deleted is this one.
    std::unique_ptr<QuarantineOriginal> original = files_.OpenOriginal(path, error);
    if (!original) return QuarantineFailure::Unreadable;
    FileIdentity opened;
    if (judged.known && (!original->Identity(opened) || !SameJudgedFile(judged, opened))) return QuarantineFailure::Changed;
    error = files_.MakeFolders(folder_);
    if (error != QuarantineError::None) return StoreFailure(error);
    if (files_.MarkedReadOnly(folder_)) return QuarantineFailure::StoreNotWritable;

    // A fresh name: a clash with a file already there only costs another draw.
    std::wstring name;
    std::unique_ptr<QuarantineWriter> writer;
    for (int attempt = 0; attempt < 8 && !writer; ++attempt) {
        name = Hex16(files_.Random());
        writer = files_.CreateNew(PathOf(name + kTemporaryExtension), error);
        if (!writer && error != QuarantineError::Exists) return StoreFailure(error);
    }
    if (!writer) return QuarantineFailure::StoreNotWritable;
    const std::wstring temporary = PathOf(name + kTemporaryExtension);
    auto failWith = [&](QuarantineFailure failure) {
        writer.reset();
        (void)files_.Delete(temporary);  // a leftover is cleaned up by the next List
        return failure;
    };

    QuarantineRecord record;
    record.originalPath = path;
    record.virusName = virusName;
    record.size = original->Size();
    record.time = files_.Now();
    record.facts = original->Facts();
    const std::uint64_t key = files_.Random();
    const std::vector<std::uint8_t> header = quarantine_format::Header(record, key);
    error = writer->Write(header.data(), header.size());
    if (error != QuarantineError::None) return failWith(StoreFailure(error));

    buffer_.resize(kChunk);
    KeyStream stream(key);
    CrcStream crc(Crc());
    std::uint64_t copied = 0;
    const bool read = ReadAll(*original, buffer_, [&](std::uint8_t* bytes, std::size_t count) {
        if (error != QuarantineError::None) return;
        crc.Update(bytes, count);
        stream.Apply(bytes, count);
        error = writer->Write(bytes, count);
        copied += count;
    });
    if (error != QuarantineError::None) return failWith(StoreFailure(error));
    // A file that changed its size while it was read has no consistent copy.
    if (!read || copied != record.size) return failWith(QuarantineFailure::Unreadable);
    // The content read is the content that was judged.
    if (judged.crcKnown && (copied == 0 ? 0 : crc.Value()) != judged.crc) return failWith(QuarantineFailure::Changed);
    std::uint8_t trailer[quarantine_format::kTrailer];
    for (int i = 0; i < 4; ++i) trailer[i] = std::uint8_t(crc.Value() >> (8 * i));
    for (int i = 0; i < 4; ++i) trailer[4 + i] = std::uint8_t(~crc.Value() >> (8 * i));
    error = writer->Write(trailer, sizeof trailer);
    if (error == QuarantineError::None) error = writer->Finish();
    if (error != QuarantineError::None) return failWith(StoreFailure(error));
    writer.reset();

    // Read back what reached the disk before anything else happens: the header byte for byte,
    // the content through the key stream to the same CRC, the trailer.
    if (!SameAsWritten(temporary, header, key, record.size, crc.Value())) {
        (void)files_.Delete(temporary);  // it is not a copy to rely on
        return QuarantineFailure::NotVerified;
    }

    // The original is marked before the copy takes its name: a crash in between leaves a complete
    // temporary file whose original is gone, which the next List takes into the store.
    if (original->MarkForDeletion(true) != QuarantineError::None) {
        (void)files_.Delete(temporary);  // the original stays: no second copy
        return QuarantineFailure::NotRemovable;
    }
    error = files_.Rename(temporary, PathOf(name + kExtension));
    if (error != QuarantineError::None) {
        // The original stays as it was.
        if (original->MarkForDeletion(false) != QuarantineError::None) {
            // It will go when closed: the copy must stay, under its temporary name, to be taken in.
            return QuarantineFailure::None;
        }
        (void)files_.Delete(temporary);
        return StoreFailure(error);
    }
    original.reset();  // closed: the file read is the file that goes
    return QuarantineFailure::None;
}

namespace {

// Version 2 keeps the originals' attributes and times; an index of version 1 is read as none.
constexpr char kIndexMagic[8] = {'O', 'V', 'A', 'Q', 'I', 'D', 'X', '2'};
constexpr std::uint64_t kMostIndex = QuarantineStore::kMostIndex;
// The index's magic and filler, up to where its lines begin.
constexpr std::size_t kIndexFiller = quarantine_format::kMinimumHeader;

// What the index keeps of a store file: enough to tell it unchanged, and its record.
struct IndexLine {
    std::uint64_t size = 0, modified = 0;
    bool damaged = true;
    QuarantineRecord record;
};

void PutText16(std::vector<std::uint8_t>& out, const std::wstring& text) {
    const std::vector<std::uint16_t> units = Utf16Of(text);
    Put32(out, std::uint32_t(units.size()));
    for (std::uint16_t u : units) {
        out.push_back(std::uint8_t(u));
        out.push_back(std::uint8_t(u >> 8));
    }
}

// Reads from a block with bounds checks: any read past the end leaves `ok` false for good.
class IndexReader {
public:
    IndexReader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    bool ok = true;
    std::uint32_t U32() { return Has(4) ? Get32(Take(4)) : 0; }
    std::uint64_t U64() { return Has(8) ? Get64(Take(8)) : 0; }
    std::uint8_t U8() { return Has(1) ? *Take(1) : 0; }
    std::wstring Text16() {
        const std::uint32_t units = U32();
        if (units > kMostPathUnits || !Has(2 * std::size_t(units))) return std::wstring();
        return TextOfUtf16(Take(2 * std::size_t(units)), units);
    }
    std::string Text8() {
        const std::uint32_t bytes = U32();
        if (bytes > kMostNameBytes || !Has(bytes)) return std::string();
        return std::string(reinterpret_cast<const char*>(Take(bytes)), bytes);
    }
    bool AtEnd() const { return at_ == size_; }

private:
    bool Has(std::size_t n) {
        if (ok && size_ - at_ >= n) return true;
        ok = false;
        return false;
    }
    const std::uint8_t* Take(std::size_t n) {
        const std::uint8_t* p = bytes_ + at_;
        at_ += n;
        return p;
    }
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

std::vector<QuarantineEntry> QuarantineStore::List() {
    const std::vector<QuarantineListing> listing = CleanUp(files_.List(folder_));
    QuarantineError error = QuarantineError::None;

    // The index as last written; a damaged one counts as none.
    std::vector<std::pair<std::wstring, IndexLine>> cached;
    bool hadIndex = false;
    for (const QuarantineListing& listed : listing) {
        if (listed.name != kIndexName || listed.size < kIndexFiller + 8 || listed.size > kMostIndex) continue;
        std::unique_ptr<QuarantineReader> reader = files_.OpenRead(PathOf(kIndexName), error);
        std::vector<std::uint8_t> bytes(std::size_t(listed.size));
        std::size_t got = 0;
        if (!reader || !reader->Read(bytes.data(), bytes.size(), got) || got != bytes.size()) break;
        CrcStream crc(Crc());
        crc.Update(bytes.data(), bytes.size() - 4);
        if (std::memcmp(bytes.data(), kIndexMagic, 8) != 0 || crc.Value() != Get32(bytes.data() + bytes.size() - 4)) break;
        if (bytes.size() < kIndexFiller + 12) break;
        IndexReader in(bytes.data() + kIndexFiller, bytes.size() - kIndexFiller - 4);
        const std::uint32_t count = in.U32();
        for (std::uint32_t i = 0; i < count && in.ok; ++i) {
            std::pair<std::wstring, IndexLine> line;
            line.first = in.Text16();
            line.second.size = in.U64();
            line.second.modified = in.U64();
            line.second.damaged = in.U8() != 0;
            if (!line.second.damaged) {
                QuarantineRecord& record = line.second.record;
                record.originalPath = in.Text16();
                record.virusName = in.Text8();
                record.size = in.U64();
                record.time = in.U64();
                const std::uint32_t attributes = in.U32();
                record.facts.known = (attributes & 0x80000000u) != 0;
                record.facts.attributes = attributes & 0x7FFFFFFFu;
                record.facts.created = in.U64();
                record.facts.accessed = in.U64();
                record.facts.written = in.U64();
            }
            if (in.ok) cached.push_back(std::move(line));
        }
        if (!in.ok || !in.AtEnd()) cached.clear();
        hadIndex = !cached.empty() || count == 0;
        break;
    }
    std::sort(cached.begin(), cached.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<QuarantineEntry> entries;
    std::vector<std::pair<std::wstring, IndexLine>> lines;
    std::size_t fromCache = 0, read = 0;
    for (const QuarantineListing& listed : listing) {
        if (listed.name == kIndexName || listed.name == kIndexTemporaryName) continue;
        QuarantineEntry entry;
        entry.file = listed.name;
        IndexLine line;
        bool cacheable = true;
        line.size = listed.size;
        line.modified = listed.modified;
        const auto found = std::lower_bound(cached.begin(), cached.end(), listed.name,
                                            [](const auto& c, const std::wstring& name) { return c.first < name; });
        if (found != cached.end() && found->first == listed.name && found->second.size == listed.size &&
            found->second.modified == listed.modified) {
            line = found->second;
            ++fromCache;
        } else {
            ++read;
            if (EndsWith(listed.name, kExtension)) {
                std::unique_ptr<QuarantineReader> reader = files_.OpenRead(PathOf(listed.name), error);
                // Held by another program for now: listed as in use, and not remembered at all.
                if (!reader && error == QuarantineError::InUse) {
                    cacheable = false;
                    entry.inUse = true;
                }
                if (reader) {
                    std::uint64_t key = 0;
                    std::size_t headerLength = 0;
                    QuarantineRecord record;
                    if (ReadStoreHeader(*reader, record, key, headerLength) &&
                        listed.size == headerLength + record.size + quarantine_format::kTrailer) {
                        line.damaged = false;
                        line.record = std::move(record);
                    }
                }
            }
        }
        entry.damaged = line.damaged;
        if (!line.damaged) {
            entry.record = line.record;
            entry.pathDamaged = !IsSoundOriginalPath(entry.record.originalPath);
        }
        entries.push_back(std::move(entry));
        if (cacheable) lines.emplace_back(listed.name, std::move(line));
    }

    // The index anew when it no longer says what the store holds. Failures leave it to the next
    // time: it is only a cache.
    if (read > 0 || fromCache != cached.size() || (!hadIndex && !lines.empty())) {
        std::vector<std::uint8_t> out;
        for (char c : kIndexMagic) out.push_back(std::uint8_t(c));
        // Non-zero filler over the first sampled position, as in every store file: a small index
        // would otherwise carry the signature of every small file.
        KeyStream filler(files_.Random());
        while (out.size() < kIndexFiller) {
            const std::uint8_t b = std::uint8_t(filler.Next() >> 56);
            out.push_back(b ? b : 0x5A);
        }
        Put32(out, std::uint32_t(lines.size()));
        for (const auto& l : lines) {
            PutText16(out, l.first);
            Put64(out, l.second.size);
            Put64(out, l.second.modified);
            out.push_back(l.second.damaged ? 1 : 0);
            if (l.second.damaged) continue;
            const QuarantineRecord& record = l.second.record;
            PutText16(out, record.originalPath);
            Put32(out, std::uint32_t(record.virusName.size()));
            out.insert(out.end(), record.virusName.begin(), record.virusName.end());
            Put64(out, record.size);
            Put64(out, record.time);
            Put32(out, record.facts.known ? (record.facts.attributes & 0x7FFFFFFFu) | 0x80000000u : 0);
            Put64(out, record.facts.created);
            Put64(out, record.facts.accessed);
            Put64(out, record.facts.written);
        }
        CrcStream crc(Crc());
        crc.Update(out.data(), out.size());
        Put32(out, crc.Value());
        const std::wstring temporary = PathOf(kIndexTemporaryName);
        (void)files_.Delete(temporary);  // a leftover of an earlier attempt, if any
        // Beyond the bound it is not kept: the next List reads the headers instead.
        std::unique_ptr<QuarantineWriter> writer;
        if (out.size() <= kMostIndex) writer = files_.CreateNew(temporary, error);
        if (writer) {
            const bool written = writer->Write(out.data(), out.size()) == QuarantineError::None;
            writer.reset();
            // Replaced: without the old one for a moment, the next list simply reads the headers.
            if (written) (void)files_.Delete(PathOf(kIndexName));
            if (!written || files_.Rename(temporary, PathOf(kIndexName)) != QuarantineError::None)
                (void)files_.Delete(temporary);
        } else if (out.size() > kMostIndex) {
            (void)files_.Delete(PathOf(kIndexName));  // an old one would say less than the store holds
        }
    }

    std::stable_sort(entries.begin(), entries.end(), [](const QuarantineEntry& a, const QuarantineEntry& b) {
        if (a.damaged != b.damaged) return !a.damaged;
        return !a.damaged && a.record.time < b.record.time;
    });
    return entries;
}

std::vector<QuarantineListing> QuarantineStore::CleanUp(std::vector<QuarantineListing> listing) {
    std::vector<QuarantineListing> kept;
    kept.reserve(listing.size());
    for (QuarantineListing& listed : listing) {
        if (listed.name == kIndexTemporaryName || !EndsWith(listed.name, kTemporaryExtension)) {
            kept.push_back(std::move(listed));
            continue;
        }
        // A store file Add left behind. Open elsewhere (an Add of another copy of the program
        // still writing it): left alone and not listed.
        const std::wstring path = PathOf(listed.name);
        QuarantineError error = QuarantineError::None;
        std::unique_ptr<QuarantineReader> reader = files_.OpenRead(path, error);
        if (!reader) continue;
        QuarantineRecord record;
        std::uint64_t key = 0;
        std::size_t headerLength = 0;
        const bool complete = ReadStoreHeader(*reader, record, key, headerLength) &&
                              listed.size == headerLength + record.size + quarantine_format::kTrailer;
        reader.reset();
        const std::wstring stem = listed.name.substr(0, listed.name.size() - std::wcslen(kTemporaryExtension));
        // Complete, and its original gone (deleted as Add ended): the store's copy is the only one.
        if (complete && IsSoundOriginalPath(record.originalPath) && !files_.Exists(record.originalPath) &&
            files_.Rename(path, PathOf(stem + kExtension)) == QuarantineError::None) {
            listed.name = stem + kExtension;
            kept.push_back(std::move(listed));
            continue;
        }
        // The original is still in place: the copy is not needed.
        (void)files_.Delete(path);  // held or refused: tried again at the next List
    }
    return kept;
}

RestoreResult QuarantineStore::Restore(const QuarantineEntry& entry, const std::wstring& target) {
    if (entry.damaged) return entry.inUse ? RestoreResult::InUse : RestoreResult::Damaged;
    QuarantineError error = QuarantineError::None;
    std::unique_ptr<QuarantineReader> stored = files_.OpenRead(PathOf(entry.file), error);
    if (!stored && error == QuarantineError::InUse) return RestoreResult::InUse;
    QuarantineRecord record;
    std::uint64_t key = 0;
    std::size_t headerLength = 0;
    if (!stored || !ReadStoreHeader(*stored, record, key, headerLength) ||
        stored->Size() != headerLength + record.size + quarantine_format::kTrailer)
        return RestoreResult::Damaged;
    // The listed path is taken only as the store file itself names it, and only when sound: the
    // index that listed it is a cache, never trusted over the store file.
    if (target == entry.record.originalPath &&
        (entry.pathDamaged || record.originalPath != target || !IsSoundOriginalPath(target)))
        return RestoreResult::PathDamaged;
    if (target.empty()) return RestoreResult::TargetNotWritable;
    // Read afresh from the start: the header's read may have gone past it.
    stored = files_.OpenRead(PathOf(entry.file), error);
    if (!stored) return error == QuarantineError::InUse ? RestoreResult::InUse : RestoreResult::Damaged;

    const std::size_t slash = target.find_last_of(L'\\');
    if (slash != std::wstring::npos && slash > 0) {
        error = files_.MakeFolders(target.substr(0, slash));
        if (error != QuarantineError::None) return TargetFailure(error);
    }
    if (files_.Exists(target)) return RestoreResult::TargetExists;
    // Written under a temporary name beside the target: a crash never leaves a truncated file at
    // the target's name.
    std::wstring temporary;
    std::unique_ptr<QuarantineWriter> writer;
    for (int attempt = 0; attempt < 8 && !writer; ++attempt) {
        temporary = target + L"." + Hex16(files_.Random()).substr(8) + kTemporaryExtension;
        writer = files_.CreateNew(temporary, error);
        if (!writer && error != QuarantineError::Exists) return TargetFailure(error);
    }
    if (!writer) return RestoreResult::TargetNotWritable;
    auto failWith = [&](RestoreResult result) {
        writer.reset();
        (void)files_.Delete(temporary);  // only this call made it
        return result;
    };

    buffer_.resize(kChunk);
    const std::uint64_t contentEnd = headerLength + record.size;
    KeyStream decode(key);
    CrcStream crc(Crc());
    std::uint64_t at = 0;
    std::uint8_t tail[quarantine_format::kTrailer];
    std::size_t tailGot = 0;
    const bool read = ReadAll(*stored, buffer_, [&](std::uint8_t* bytes, std::size_t count) {
        const std::uint64_t from = at, to = at + count;
        at = to;
        const std::uint64_t a = std::max<std::uint64_t>(from, headerLength), b = std::min(to, contentEnd);
        if (a < b && error == QuarantineError::None) {
            decode.Apply(bytes + (a - from), std::size_t(b - a));
            crc.Update(bytes + (a - from), std::size_t(b - a));
            error = writer->Write(bytes + (a - from), std::size_t(b - a));
        }
        for (std::uint64_t p = std::max(from, contentEnd); p < to && tailGot < sizeof tail; ++p)
            tail[tailGot++] = bytes[p - from];
    });
    if (error != QuarantineError::None) return failWith(TargetFailure(error));
    std::uint32_t storedCrc = 0;
    if (!read || tailGot != sizeof tail || !TrailerCrc(tail, storedCrc) || storedCrc != crc.Value())
        return failWith(RestoreResult::Damaged);
    error = writer->Finish();
    if (error != QuarantineError::None) return failWith(TargetFailure(error));
    writer.reset();
    stored.reset();

    // The restored file as it reached the disk.
    std::unique_ptr<QuarantineReader> check = files_.OpenRead(temporary, error);
    CrcStream again(Crc());
    const bool same = check && check->Size() == record.size &&
                      ReadAll(*check, buffer_, [&](std::uint8_t* bytes, std::size_t count) { again.Update(bytes, count); }) &&
                      again.Value() == storedCrc;
    check.reset();
    if (!same) return failWith(RestoreResult::NotVerified);
    // Its times and attributes as they were; a refusal leaves the ones a new file has.
    if (record.facts.known) (void)files_.SetFacts(temporary, record.facts);
    error = files_.Rename(temporary, target);
    if (error != QuarantineError::None) return failWith(TargetFailure(error));

    if (files_.Delete(PathOf(entry.file)) != QuarantineError::None) return RestoreResult::EntryKept;
    return RestoreResult::Restored;
}

bool IsSoundOriginalPath(const std::wstring& path) {
    const auto isLetter = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
    std::size_t from = 0;
    if (path.size() >= 4 && isLetter(path[0]) && path[1] == L':' && path[2] == L'\\') {
        from = 3;
    } else if (path.size() >= 5 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?' && path[2] != L'.') {
        from = 2;  // \\server\share\...: server and share are parts like any other
    } else {
        return false;
    }
    std::size_t parts = 0;
    for (std::size_t begin = from; begin <= path.size();) {
        std::size_t end = path.find(L'\\', begin);
        if (end == std::wstring::npos) end = path.size();
        if (end == begin) return false;  // an empty part
        const std::wstring part = path.substr(begin, end - begin);
        if (part == L"." || part == L"..") return false;
        for (wchar_t c : part) {
            if (c < 0x20 || std::wcschr(L"/:*?\"<>|", c)) return false;
        }
        ++parts;
        begin = end + 1;
    }
    // A file below a drive's root, or below a share.
    return from == 3 ? parts >= 1 : parts >= 3;
}

QuarantineError QuarantineStore::Remove(const QuarantineEntry& entry) { return files_.Delete(PathOf(entry.file)); }

std::string NotQuarantinedText(const std::int32_t (&counts)[kQuarantineFailureKinds]) {
    static const char* const reasons[kQuarantineFailureKinds] = {
        "",
        "in use, missing or access denied",
        "the Quarantine folder cannot be written",
        "the disk is full",
        "the copy could not be verified",
        "the original could not be deleted",
        "changed since it was found: scan it again",
    };
    std::int32_t total = 0;
    std::string lines;
    for (int i = 1; i < kQuarantineFailureKinds; ++i) {
        if (counts[i] <= 0) continue;
        total += counts[i];
        lines += "\r\n" + std::to_string(counts[i]) + ": " + reasons[i];
    }
    if (total == 0) return std::string();
    return std::to_string(total) + (total == 1 ? " file" : " files") +
           " could not be moved to the quarantine and stayed where " + (total == 1 ? "it was" : "they were") +
           ", still listed:\r\n" + lines;
}

std::string NotDeletedText(const std::int32_t (&counts)[kDeleteFailureKinds]) {
    static const char* const reasons[kDeleteFailureKinds] = {
        "",
        "in use by another program",
        "access denied",
        "no longer there",
        "refused for another reason",
        "changed since it was found: scan it again",
    };
    std::int32_t total = 0;
    std::string lines;
    for (int i = 1; i < kDeleteFailureKinds; ++i) {
        if (counts[i] <= 0) continue;
        total += counts[i];
        lines += "\r\n" + std::to_string(counts[i]) + ": " + reasons[i];
    }
    if (total == 0) return std::string();
    return std::to_string(total) + (total == 1 ? " file" : " files") + " could not be deleted and stayed where " +
           (total == 1 ? "it was" : "they were") + ", still listed:\r\n" + lines;
}
