// The shipped sample database and the harmless samples it lists.
#include "data/samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "engine/database.h"
#include "engine/signature.h"

namespace {

// data/HVX.EVD as committed, embedded by the build.
const unsigned char kShippedBytes[] = {
#include "shipped_database.inc"
};
const std::string kShipped(reinterpret_cast<const char*>(kShippedBytes), sizeof kShippedBytes);

std::string SignatureOf(const HarmlessSample& s) { return SignatureFromHead(s.bytes.data(), s.bytes.size()); }

std::size_t FindOle2(const std::vector<std::uint8_t>& bytes, std::size_t from = 0) {
    const auto at = std::search(bytes.begin() + std::ptrdiff_t(from), bytes.end(), std::begin(kOle2Signature),
                                std::end(kOle2Signature));
    return at == bytes.end() ? std::string::npos : std::size_t(at - bytes.begin());
}

std::uint32_t Read32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

const HarmlessSample& Named(const std::vector<HarmlessSample>& samples, const std::string& file) {
    for (const auto& s : samples)
        if (s.fileName == file) return s;
    throw std::runtime_error("no sample " + file);
}

}  // namespace

// The committed file is exactly what the generator makes, signatures computed by the engine:
// a change of the samples without a new HVX.EVD (or the reverse) fails here.
TEST(ShippedDatabase, IsTheGeneratorsOutput) {
    EXPECT_EQ(kShipped, SampleDatabaseText(HarmlessSamples()))
        << "regenerate it: make_samples --database data/HVX.EVD";
    EXPECT_EQ(kShipped.compare(0, 34, "Halvex - External Virus Database\r\n"), 0);
}

TEST(ShippedDatabase, ListsEverySampleUnderItsName) {
    VirusDatabase db(kShipped);
    const auto samples = HarmlessSamples();
    std::set<std::string> names(db.VirusNames().begin(), db.VirusNames().end());
    EXPECT_TRUE(names.count("TH.DROP.LOOPS.A.1"));
    EXPECT_TRUE(names.count("TH.DROP.VB.DU.1"));
    EXPECT_GE(names.size(), 5u);  // the two families and plain samples under other names
    for (const auto& s : samples) {
        ASSERT_TRUE(db.FindSignatureText(SignatureOf(s))) << s.fileName;
        EXPECT_EQ(db.LastVirusName(), s.virusName) << s.fileName;
    }
    const std::regex dotted("[A-Z0-9]+(\\.[A-Z0-9]+)+");
    for (const std::string& name : db.VirusNames().ToVector()) EXPECT_TRUE(std::regex_match(name, dotted)) << name;
}

// No entry may catch ordinary files: not the signature of short files (every byte sampled as
// 0), of files of one repeated byte, nor the empty text.
TEST(ShippedDatabase, MatchesNoCommonFile) {
    VirusDatabase db(kShipped);
    EXPECT_EQ(db.IndexOf(""), VirusDatabase::npos);
    EXPECT_EQ(db.IndexOf("17FFF7AB"), VirusDatabase::npos);
    for (int value = 0; value < 256; ++value) {
        const std::vector<std::uint8_t> uniform(kSampleSpan, std::uint8_t(value));
        EXPECT_EQ(db.IndexOf(SignatureFromHead(uniform.data(), uniform.size())), VirusDatabase::npos) << value;
    }
}

TEST(HarmlessSamples, AreDataFilesWithDistinctSignatures) {
    const auto samples = HarmlessSamples();
    std::set<std::string> files;
    std::set<std::pair<std::string, std::string>> lines;
    std::set<std::string> signatures;
    for (const auto& s : samples) {
        EXPECT_TRUE(files.insert(s.fileName).second) << s.fileName;
        // Not a program of any kind: no MZ, ELF or script header; readable text first.
        ASSERT_GE(s.bytes.size(), kSampleSpan) << s.fileName;  // every sampled byte lies in the file
        EXPECT_FALSE(s.bytes[0] == 'M' && s.bytes[1] == 'Z') << s.fileName;
        EXPECT_FALSE(s.bytes[0] == 0x7F && s.bytes[1] == 'E') << s.fileName;
        EXPECT_FALSE(s.bytes[0] == '#' && s.bytes[1] == '!') << s.fileName;
        EXPECT_EQ(std::string(s.bytes.begin(), s.bytes.begin() + 27), "HALVEX HARMLESS TEST SAMPLE") << s.fileName;
        lines.emplace(s.virusName, SignatureOf(s));
        signatures.insert(SignatureOf(s));
    }
    EXPECT_EQ(signatures.size(), lines.size()) << "one signature per database line";
}

TEST(HarmlessSamples, DroppersCarryOneCompoundDocumentAfterTheirLeadingBytes) {
    const auto samples = HarmlessSamples();
    const struct {
        const char* file;
        const char* name;
        bool docMark;
    } droppers[] = {
        {"halvex-loops-doc.bin", "TH.DROP.LOOPS.A.1", true},
        {"halvex-loops-xls.bin", "TH.DROP.LOOPS.A.1", false},
        {"halvex-vbdu.bin", "TH.DROP.VB.DU.1", false},
    };
    for (const auto& d : droppers) {
        const HarmlessSample& s = Named(samples, d.file);
        EXPECT_EQ(s.virusName, d.name);
        const std::size_t start = FindOle2(s.bytes);
        ASSERT_NE(start, std::string::npos) << d.file;
        EXPECT_GE(start, kSampleSpan) << d.file;                           // the document is not sampled
        EXPECT_EQ(FindOle2(s.bytes, start + 1), std::string::npos) << d.file;  // one document only
        const std::vector<std::uint8_t> document(s.bytes.begin() + std::ptrdiff_t(start), s.bytes.end());
        EXPECT_EQ(document.size() % 512, 0u) << d.file;
        // Bytes at 1-based positions 330774 to 330776 decide .doc or .xls for the first family.
        const bool marked = s.bytes.size() >= 330776 && s.bytes[330773] == 'd' && s.bytes[330774] == 'o' &&
                            s.bytes[330775] == 'c';
        EXPECT_EQ(marked, d.docMark) << d.file;
    }
    EXPECT_EQ(SignatureOf(Named(samples, "halvex-loops-doc.bin")), SignatureOf(Named(samples, "halvex-loops-xls.bin")));
}

// Enough of the compound file layout for a reader to find the stream: header fields, the FAT
// chain and the directory.
TEST(HarmlessSamples, CarriedDocumentIsAWellFormedCompoundFile) {
    const auto b = SmallCompoundDocument("note");
    ASSERT_EQ(b.size(), 512u * 11);
    EXPECT_TRUE(std::equal(std::begin(kOle2Signature), std::end(kOle2Signature), b.begin()));
    EXPECT_EQ(b[0x1C], 0xFE);
    EXPECT_EQ(b[0x1D], 0xFF);
    EXPECT_EQ(b[0x1E], 9);                // 512-byte sectors
    EXPECT_EQ(Read32(b, 0x2C), 1u);       // one FAT sector
    EXPECT_EQ(Read32(b, 0x4C), 0u);       // ... which is sector 0
    const std::uint32_t dirSector = Read32(b, 0x30);
    const auto sector = [](std::uint32_t n) { return 512 * (std::size_t(n) + 1); };
    EXPECT_EQ(Read32(b, sector(0)), 0xFFFFFFFDu);             // FAT marks itself
    EXPECT_EQ(Read32(b, sector(0) + 4 * dirSector), 0xFFFFFFFEu);  // one directory sector
    const std::size_t dir = sector(dirSector);
    EXPECT_EQ(b[dir + 0x42], 5);  // root storage
    EXPECT_EQ(b[dir + 0x40], 22);  // "Root Entry" with its terminator, UTF-16
    const std::uint32_t child = Read32(b, dir + 0x4C);
    const std::size_t stream = dir + 128 * child;
    EXPECT_EQ(b[stream + 0x42], 2);
    const std::uint32_t size = Read32(b, stream + 0x78);
    std::size_t chained = 0;
    for (std::uint32_t s = Read32(b, stream + 0x74); s != 0xFFFFFFFEu && chained < 64; s = Read32(b, sector(0) + 4 * s)) {
        ASSERT_LT(sector(s) + 512, b.size() + 1);
        ++chained;
    }
    EXPECT_EQ(chained * 512, size);
    EXPECT_GE(size, 4096u);  // at the cutoff or above: ordinary sectors, no mini stream needed
    EXPECT_EQ(std::string(b.begin() + std::ptrdiff_t(sector(Read32(b, stream + 0x74))),
                          b.begin() + std::ptrdiff_t(sector(Read32(b, stream + 0x74)) + 6)),
              "note\r\n");
}
