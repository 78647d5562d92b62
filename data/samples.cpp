#include "data/samples.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/signature.h"

const char kDatabaseTitle[] = "Halvex - External Virus Database";

namespace {

// Fixed-seed generator, so that every build writes the same bytes.
class XorShift {
public:
    explicit XorShift(std::uint32_t seed) : state_(seed ? seed : 1) {}
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

private:
    std::uint32_t state_;
};

// Readable lines of text, cut to exactly `size` bytes. The same heading and seed give the same
// text whatever the size, so a longer file starts with the bytes of a shorter one.
std::vector<std::uint8_t> TextBody(const std::string& heading, std::uint32_t seed, std::size_t size) {
    static const char* const words[] = {
        "harmless", "test",      "sample",   "Halvex",    "scanner", "signature", "database", "detection",
        "plain",    "text",      "nothing",  "to",        "run",     "only",      "data",     "document",
        "repair",   "results",   "list",     "safe",      "delete",  "anytime",   "made",     "by",
    };
    std::string text = heading;
    XorShift random(seed);
    for (unsigned line = 1; text.size() < size; ++line) {
        char number[16];
        std::snprintf(number, sizeof number, "%05u", line);
        text += number;
        for (int w = 0; w < 9; ++w) {
            text += ' ';
            text += words[random.Next() % (sizeof words / sizeof words[0])];
        }
        text += ".\r\n";
    }
    text.resize(size);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string Heading(const std::string& fileName, const std::string& virusName) {
    return "HALVEX HARMLESS TEST SAMPLE " + fileName +
           "\r\n"
           "This file is a harmless test sample written by make_samples. It holds no program code\r\n"
           "and does nothing. HVX.EVD lists its file signature under the name " +
           virusName +
           ",\r\n"
           "so that detection, the results list and document repair can be tried safely.\r\n"
           "It may be deleted at any time.\r\n\r\n";
}

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

constexpr std::uint32_t kFreeSector = 0xFFFFFFFFu;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFatSector = 0xFFFFFFFDu;
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;
constexpr std::size_t kSectorSize = 512;

// One 128-byte directory entry.
void PutDirectoryEntry(std::vector<std::uint8_t>& b, std::size_t at, const std::string& name, std::uint8_t type,
                       std::uint32_t child, std::uint32_t start, std::uint32_t size) {
    for (std::size_t i = 0; i < name.size(); ++i) Put16(b, at + 2 * i, std::uint8_t(name[i]));  // UTF-16LE
    Put16(b, at + 0x40, std::uint16_t(name.empty() ? 0 : 2 * (name.size() + 1)));
    b[at + 0x42] = type;
    b[at + 0x43] = type == 0 ? 0 : 1;  // black
    Put32(b, at + 0x44, kNoStream);
    Put32(b, at + 0x48, kNoStream);
    Put32(b, at + 0x4C, child);
    Put32(b, at + 0x74, start);
    Put32(b, at + 0x78, size);
}

}  // namespace

std::vector<std::uint8_t> SmallCompoundDocument(const std::string& note) {
    // Version 3 layout, 512-byte sectors: header, FAT (sector 0), directory (sector 1) and one
    // stream of 4096 bytes in sectors 2 to 9; 4096 is the mini-stream cutoff, so the stream
    // lives in ordinary sectors and no mini FAT is needed.
    constexpr std::uint32_t streamSectors = 8;
    constexpr std::uint32_t streamSize = streamSectors * kSectorSize;
    std::vector<std::uint8_t> b(kSectorSize * (3 + streamSectors), 0);

    for (std::size_t i = 0; i < kOle2SignatureSize; ++i) b[i] = kOle2Signature[i];
    Put16(b, 0x18, 0x003E);  // minor version
    Put16(b, 0x1A, 0x0003);  // major version
    Put16(b, 0x1C, 0xFFFE);  // little-endian
    Put16(b, 0x1E, 9);       // 512-byte sectors
    Put16(b, 0x20, 6);       // 64-byte mini sectors
    Put32(b, 0x2C, 1);       // FAT sectors
    Put32(b, 0x30, 1);       // first directory sector
    Put32(b, 0x38, 4096);    // mini-stream cutoff
    Put32(b, 0x3C, kEndOfChain);
    Put32(b, 0x44, kEndOfChain);
    Put32(b, 0x4C, 0);  // the FAT is sector 0
    for (std::size_t i = 1; i < 109; ++i) Put32(b, 0x4C + 4 * i, kFreeSector);

    const std::size_t fat = kSectorSize * 1;
    for (std::size_t i = 0; i < kSectorSize / 4; ++i) Put32(b, fat + 4 * i, kFreeSector);
    Put32(b, fat + 0, kFatSector);
    Put32(b, fat + 4, kEndOfChain);
    for (std::uint32_t s = 2; s < 2 + streamSectors; ++s)
        Put32(b, fat + 4 * s, s + 1 < 2 + streamSectors ? s + 1 : kEndOfChain);

    const std::size_t dir = kSectorSize * 2;
    PutDirectoryEntry(b, dir, "Root Entry", 5, 1, kEndOfChain, 0);
    PutDirectoryEntry(b, dir + 128, "HalvexNote", 2, kNoStream, 2, streamSize);
    PutDirectoryEntry(b, dir + 256, "", 0, kNoStream, 0, 0);
    PutDirectoryEntry(b, dir + 384, "", 0, kNoStream, 0, 0);

    const std::size_t data = kSectorSize * 3;
    std::string text;
    while (text.size() < streamSize) text += note + "\r\n";
    for (std::size_t i = 0; i < streamSize; ++i) b[data + i] = std::uint8_t(text[i]);
    return b;
}

std::vector<HarmlessSample> HarmlessSamples() {
    std::vector<HarmlessSample> samples;

    // Dropper-like samples: leading text, then the carried document. The two files of the
    // first family share their first 24 KiB and so their signature; in the longer one the
    // bytes at positions 330774 to 330776 read "doc", which makes repair write a .doc, while
    // the shorter one gives a .xls.
    const std::size_t lead = 24576;
    const std::string loopsHeading = Heading("halvex-loops-*.bin", "TH.DROP.LOOPS.A.1");
    {
        HarmlessSample s{"halvex-loops-doc.bin", "TH.DROP.LOOPS.A.1", TextBody(loopsHeading, 0x4C4F4F50u, 331776)};
        s.bytes[kLoopsDocMarkOffset] = 'd';
        s.bytes[kLoopsDocMarkOffset + 1] = 'o';
        s.bytes[kLoopsDocMarkOffset + 2] = 'c';
        const auto doc = SmallCompoundDocument("Halvex test document carried by halvex-loops-doc.bin (written as .doc).");
        s.bytes.insert(s.bytes.end(), doc.begin(), doc.end());
        samples.push_back(std::move(s));
    }
    {
        HarmlessSample s{"halvex-loops-xls.bin", "TH.DROP.LOOPS.A.1", TextBody(loopsHeading, 0x4C4F4F50u, lead)};
        const auto doc = SmallCompoundDocument("Halvex test document carried by halvex-loops-xls.bin (written as .xls).");
        s.bytes.insert(s.bytes.end(), doc.begin(), doc.end());
        samples.push_back(std::move(s));
    }
    {
        HarmlessSample s{"halvex-vbdu.bin", "TH.DROP.VB.DU.1",
                         TextBody(Heading("halvex-vbdu.bin", "TH.DROP.VB.DU.1"), 0x56424455u, lead)};
        const auto doc = SmallCompoundDocument("Halvex test document carried by halvex-vbdu.bin (written as .doc).");
        s.bytes.insert(s.bytes.end(), doc.begin(), doc.end());
        samples.push_back(std::move(s));
    }

    // Plain samples: text alone, of different sizes (all long enough to be sampled throughout).
    const struct {
        const char* file;
        const char* name;
        std::uint32_t seed;
        std::size_t size;
    } plain[] = {
        {"halvex-test-a.txt", "TH.HALVEX.TEST.A", 0x54455341u, 24000},
        {"halvex-test-b.txt", "WORM.HALVEX.TEST.B", 0x54455342u, 30000},
        {"halvex-test-c.txt", "VGEN.HALVEX.TEST.C", 0x54455343u, 23000},
        {"halvex-test-d.txt", "MGEN.HALVEX.TEST.D", 0x54455344u, 65536},
    };
    for (const auto& p : plain)
        samples.push_back(HarmlessSample{p.file, p.name, TextBody(Heading(p.file, p.name), p.seed, p.size)});
    return samples;
}

std::string SampleDatabaseText(const std::vector<HarmlessSample>& samples) {
    std::string text = std::string(kDatabaseTitle) + "\r\n";
    std::vector<std::string> lines;
    for (const HarmlessSample& s : samples) {
        const std::string line = s.virusName + ";" + SignatureFromHead(s.bytes.data(), s.bytes.size());
        bool repeated = false;
        for (const std::string& l : lines) repeated = repeated || l == line;
        if (repeated) continue;
        lines.push_back(line);
        text += line + "\r\n";
    }
    return text;
}

bool WriteSamples(const std::string& folder, const std::vector<HarmlessSample>& samples) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return false;
    for (const HarmlessSample& s : samples) {
        std::ofstream out(std::filesystem::path(folder) / s.fileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(s.bytes.data()), std::streamsize(s.bytes.size()));
        out.close();
        if (!out) return false;
    }
    return true;
}
