// Exact database lines (NAME;SIGNATURE;SIZE;CRC32), the allow list (with the SHA-256 of each
// file) and the one verdict on a file.
#include "engine/allow_list.h"
#include "engine/database.h"
#include "engine/exact_line.h"
#include "engine/verdict.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// A file of known content that counts the questions asked of it.
class CountingFile final : public WholeFileSource {
public:
    CountingFile(std::uint64_t size, std::uint32_t crc, bool readable = true,
                 std::optional<Sha256Digest> sha256 = std::nullopt)
        : size_(size), crc_(crc), readable_(readable), sha256_(sha256) {}
    bool Size(std::uint64_t& size) override {
        ++sizeAsked;
        size = size_;
        return readable_;
    }
    bool Crc32(std::uint32_t& crc) override {
        ++crcAsked;
        crc = crc_;
        return readable_;
    }
    bool Sha256(Sha256Digest& digest) override {
        ++shaAsked;
        if (!readable_ || !sha256_) return false;
        digest = *sha256_;
        return true;
    }
    void WantSha256() override { shaWanted = shaWanted || crcAsked == 0; }
    int sizeAsked = 0, crcAsked = 0, shaAsked = 0;
    bool shaWanted = false;  // told before its CRC-32 was asked for

private:
    std::uint64_t size_;
    std::uint32_t crc_;
    bool readable_;
    std::optional<Sha256Digest> sha256_;
};

// A SHA-256 made up for a test: every byte `seed`, the last one `last`.
Sha256Digest Digest(std::uint8_t seed, std::uint8_t last = 0) {
    Sha256Digest digest;
    digest.fill(seed);
    digest.back() = last;
    return digest;
}

// The loader's rules written plainly: lines split at CR LF, the title passed over, an entry per
// line with a semicolon; exact when fields three and four parse.
struct Reference {
    std::string name, signature;
    bool exact = false;
    ExactFacts facts;
};
std::vector<Reference> ReferenceParse(const std::string& text) {
    std::vector<Reference> out;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    lines.push_back(text.substr(start));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (std::size_t at = lines[i].find(';'); at != std::string::npos; at = lines[i].find(';', from)) {
            fields.push_back(lines[i].substr(from, at - from));
            from = at + 1;
        }
        fields.push_back(lines[i].substr(from));
        if (fields.size() < 2) continue;
        Reference r;
        r.name = fields[0];
        r.signature = fields[1];
        r.exact = fields.size() >= 4 && ParseExactFields(fields[2], fields[3], r.facts);
        out.push_back(r);
    }
    return out;
}

void ExpectSameAsReference(const std::string& text) {
    const std::vector<Reference> expected = ReferenceParse(text);
    const VirusDatabase db(text);
    ASSERT_EQ(db.size(), expected.size()) << text;
    std::size_t exact = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(db.VirusNames()[i], expected[i].name) << "entry " << i;
        EXPECT_EQ(db.VirusSignatures()[i], expected[i].signature) << "entry " << i;
        ASSERT_EQ(db.IsExact(i), expected[i].exact) << "entry " << i;
        if (expected[i].exact) {
            ++exact;
            EXPECT_EQ(db.ExactFactsAt(i).size, expected[i].facts.size) << "entry " << i;
            EXPECT_EQ(db.ExactFactsAt(i).crc, expected[i].facts.crc) << "entry " << i;
        }
    }
    EXPECT_EQ(db.ExactCount(), exact);
}

}  // namespace

TEST(ExactFields, WellFormedAndMalformed) {
    const struct {
        const char* size;
        const char* crc;
        bool ok;
        std::uint64_t wantSize;
        std::uint32_t wantCrc;
    } cases[] = {
        {"0", "0", true, 0, 0},
        {"23000", "C52E528", true, 23000, 0x0C52E528u},
        {"18446744073709551615", "FFFFFFFF", true, UINT64_MAX, 0xFFFFFFFFu},
        {"4294967296", "1", true, 4294967296ull, 1},
        {"18446744073709551616", "1", false, 0, 0},    // 2^64
        {"99999999999999999999", "1", false, 0, 0},
        {"012", "1", false, 0, 0},                      // a leading zero
        {"+12", "1", false, 0, 0},
        {"-1", "1", false, 0, 0},
        {"", "1", false, 0, 0},
        {"12 ", "1", false, 0, 0},
        {"12", "", false, 0, 0},
        {"12", "0C52E528", false, 0, 0},               // the CRC's text has no leading zero
        {"12", "c52e528", false, 0, 0},                // nor lower case
        {"12", "123456789", false, 0, 0},              // nine digits
        {"12", "12G", false, 0, 0},
    };
    for (const auto& c : cases) {
        ExactFacts facts;
        EXPECT_EQ(ParseExactFields(c.size, c.crc, facts), c.ok) << c.size << " " << c.crc;
        if (c.ok) {
            EXPECT_EQ(facts.size, c.wantSize);
            EXPECT_EQ(facts.crc, c.wantCrc);
        }
    }
    EXPECT_EQ(ExactLineText("W32.A", "ABC", {1234, 0x0C52E528u}), "W32.A;ABC;1234;C52E528");
    EXPECT_EQ(ExactLineText("E", "17FFF7AB", {0, 0}), "E;17FFF7AB;0;0");
}

TEST(ExactLines, ParseAsTheLineRulesSay) {
    const char* const texts[] = {
        // Old databases: fields after the second ignored.
        "T\r\nA;B;C",
        "T\r\nA;B;C\r\nD;E;1;2;3",
        "T\r\nA;B;1\r\nC;D;;\r\nE;F;01;2\r\nG;H;1;g",
        // Exact lines, the smallest first: their binary facts must fit where the text was.
        "T\r\nA;B;0;0",
        "\r\n;;0;0\r\n;;0;0\r\n;;1;1",
        "T\r\nA;B;0;0;extra\r\nC;D",
        "T\r\nOLD;111\r\nX;222;255;F\r\nY;333;256;1\r\nZ;444\r\nno semicolon\r\nW;555;18446744073709551615;FFFFFFFF\r\n",
        "T\r\nA\nB;C;5;5\r\nD;E\nF;6;6",  // lone LFs are text
        "A;B;1;1\r\nC;D;2;2",            // the title is never read
        // Fields the quick way through the text gives over to the ordinary one.
        "T\r\nA;B;12;AB\rX\r\nC;D;12;123456789\r\nE;F;12;ab\r\nG;H;99999999999999999999;1\r\nI;J;3;4",
        "T\r\nA;B;18446744073709551615;1;x\r\nC;D;1;\r\nE;F;1;0A\r\nG;H;1;A\nB\r\nI;J;;1\r\nK;L;1;;",
        "T\r\nA;B;1234567890123456789;FFFFFFFF\r",
    };
    for (const char* text : texts) ExpectSameAsReference(text);
}

// The quick read behind a line's second semicolon takes exactly the usual exact line: both fields
// well formed, a size of at most nineteen digits, the fourth field ended by a semicolon, a CR LF or
// the text's end. Every length of each field, with and without enough text behind it to be read
// eight characters at a time.
TEST(ExactFields, TheQuickReadTakesTheUsualExactLineOnly) {
    std::vector<std::string> sizes = {"0", "00", "01", "+1", "1a", "12345678", "18446744073709551615",
                                      "18446744073709551616", "99999999999999999999", "9999999999999999999"};
    std::string digits;
    for (int length = 1; length <= 21; ++length) {
        digits += char('1' + (length * 7) % 9);
        sizes.push_back(digits);
        sizes.push_back(std::string(1, '1') + std::string(std::size_t(length - 1), '0'));
    }
    const std::vector<std::string> crcs = {"0", "00", "1", "A", "F", "G", "a", "9F", "F9", "0A", "C52E528",
                                           "FFFFFFFF", "12345678", "ABCDEF01", "123456789", "FFFFFFFF0", "12:4",
                                           "1@", "", "AB\x80", "\xC1"};
    const char* const ends[] = {";", "\r\n", ";x", "\r", "\n", "x", ""};
    for (const std::string& size : sizes) {
        for (const std::string& crc : crcs) {
            for (const char* endText : ends) {
                for (const bool room : {false, true}) {
                    const std::string fields = size + ";" + crc + endText;
                    const std::string text = "N;S;" + fields + (room ? std::string(40, '7') : std::string());
                    ExactFacts want, got;
                    const std::string end(endText);
                    const bool usual = size.size() <= 19 && ParseExactFields(size, crc, want) &&
                                       (end.empty() ? !room : end[0] == ';' || end.substr(0, 2) == "\r\n");
                    std::size_t third = 0, fieldEnd = 0;
                    const bool quick = ReadExactFieldsAt(text, 4, got, third, fieldEnd);
                    ASSERT_EQ(quick, usual) << text;
                    if (!quick) continue;
                    EXPECT_EQ(got.size, want.size) << text;
                    EXPECT_EQ(got.crc, want.crc) << text;
                    EXPECT_EQ(third, 4 + size.size()) << text;
                    EXPECT_EQ(fieldEnd, 4 + size.size() + 1 + crc.size()) << text;
                }
            }
        }
    }
}

TEST(ExactLines, RandomTextsParseAsTheReference) {
    std::mt19937 random(25);
    const char* const pieces[] = {";", "\r\n", "\n", "\r", "0", "1", "9", "255", "256", "65535", "65536",
                                  "4294967296", "18446744073709551615", "A", "FF", "C52E528", "NAME", "x"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = int(random() % 40);
        for (int i = 0; i < count; ++i) text += pieces[random() % (sizeof pieces / sizeof *pieces)];
        ExpectSameAsReference(text);
        if (HasFailure()) return;
    }
}

TEST(ExactLines, LongPartsStayWhole) {
    const std::string longName(70000, 'N'), longSignature(40000, 'S');
    ExpectSameAsReference("T\r\n" + longName + ";" + longSignature + ";7;7\r\nA;B;1;1\r\n" + longName + ";X");
}

TEST(ExactLines, LookupReturnsTheFirstMatchingLineInFileOrder) {
    // File: signature SIG, 100 bytes, CRC ABC.
    const struct {
        const char* what;
        const char* text;
        const char* name;  // nullptr: no match
    } cases[] = {
        {"exact line of the file", "T\r\nE;SIG;100;ABC", "E"},
        {"another size", "T\r\nE;SIG;101;ABC", nullptr},
        {"another CRC", "T\r\nE;SIG;100;ABD", nullptr},
        {"another signature", "T\r\nE;SIH;100;ABC", nullptr},
        {"sampled line first", "T\r\nS;SIG\r\nE;SIG;100;ABC", "S"},
        {"exact line first", "T\r\nE;SIG;100;ABC\r\nS;SIG", "E"},
        {"exact line of another file, then sampled", "T\r\nE;SIG;5;1\r\nS;SIG", "S"},
        {"two exact lines, the second the file's", "T\r\nE1;SIG;5;1\r\nE2;SIG;100;ABC\r\nS;SIG", "E2"},
        {"behind a sampled line nothing else counts", "T\r\nE1;SIG;5;1\r\nS;SIG\r\nE2;SIG;100;ABC", "S"},
        {"malformed fields are a sampled line", "T\r\nM;SIG;100;abc", "M"},
        {"other signatures in between", "T\r\nE1;SIG;5;1\r\nX;OTHER;100;ABC\r\nE2;SIG;100;ABC", "E2"},
    };
    for (const auto& c : cases) {
        VirusDatabase db(c.text);
        CountingFile file(100, 0xABC);
        const bool hit = db.Find("SIG", &file);
        EXPECT_EQ(hit, c.name != nullptr) << c.what;
        if (hit && c.name) {
            EXPECT_EQ(db.LastVirusName(), c.name) << c.what;
        }
        EXPECT_LE(file.crcAsked, 1) << c.what;
    }
}

TEST(ExactLines, TheFileIsReadOnlyWhenAnExactLineNeedsIt) {
    VirusDatabase db("T\r\nS;SAMPLED\r\nE;EXACT;100;ABC\r\nF;EXACT;100;DEF\r\nG;EXACT;7;1");
    CountingFile sampled(100, 0xABC);
    EXPECT_TRUE(db.Find("SAMPLED", &sampled));
    EXPECT_EQ(sampled.sizeAsked + sampled.crcAsked, 0);
    CountingFile unlisted(100, 0xABC);
    EXPECT_FALSE(db.Find("NOTHING", &unlisted));
    EXPECT_EQ(unlisted.sizeAsked + unlisted.crcAsked, 0);
    CountingFile otherSize(8, 0xABC);
    EXPECT_FALSE(db.Find("EXACT", &otherSize));
    EXPECT_EQ(otherSize.crcAsked, 0);  // no length matched: the content is never summed
    CountingFile unreadable(100, 0xDEF, false);
    EXPECT_FALSE(db.Find("EXACT", &unreadable));
    EXPECT_FALSE(db.Find("EXACT", nullptr));  // without the file no exact line matches
    EXPECT_FALSE(db.FindSignatureText("EXACT"));
    EXPECT_TRUE(db.FindSignatureText("SAMPLED"));
}

TEST(ExactLines, AnExactLineOfEverySmallFilesSignatureNamesOneFile) {
    VirusDatabase db("T\r\nSMALL;17FFF7AB;300;1234\r\nEMPTY;;0;0\r\nALL;17FFF7AB");
    EXPECT_EQ(db.EntriesMatchingAnyFile(), std::vector<std::size_t>{2});
    CountingFile small(300, 0x1234);
    ASSERT_TRUE(db.Find("17FFF7AB", &small));
    EXPECT_EQ(db.LastVirusName(), "SMALL");
    EXPECT_FALSE(db.LastHitMatchesAnyFile());
    CountingFile other(300, 0x1235);
    ASSERT_TRUE(db.Find("17FFF7AB", &other));
    EXPECT_EQ(db.LastVirusName(), "ALL");
    EXPECT_TRUE(db.LastHitMatchesAnyFile());
}

TEST(ExactLines, ManyLinesOfOneSignature) {
    std::string text = "T";
    for (int i = 0; i < 2000; ++i) text += "\r\nE" + std::to_string(i) + ";SIG;" + std::to_string(i) + ";1";
    text += "\r\nS;SIG";
    VirusDatabase db(text);
    CountingFile file(1500, 1);
    ASSERT_TRUE(db.Find("SIG", &file));
    EXPECT_EQ(db.LastVirusName(), "E1500");
    EXPECT_EQ(file.crcAsked, 1);
    CountingFile none(5000, 1);
    ASSERT_TRUE(db.Find("SIG", &none));
    EXPECT_EQ(db.LastVirusName(), "S");
}

TEST(AllowListText, LoadsExactLinesAndRefusesAnythingElse) {
    AllowList list;
    ASSERT_TRUE(list.Load("Halvex - Allowed Files\r\nW32.A;ABC;100;DEF\r\n\r\nTH.B;17FFF7AB;0;0\n"));
    ASSERT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Entries()[0].name, "W32.A");
    EXPECT_EQ(list.Entries()[1].facts.size, 0u);
    EXPECT_EQ(list.Text(), "Halvex - Allowed Files\r\nW32.A;ABC;100;DEF\r\nTH.B;17FFF7AB;0;0\r\n");
    AllowList again;
    ASSERT_TRUE(again.Load(list.Text()));
    EXPECT_EQ(again.Text(), list.Text());
    EXPECT_TRUE(list.Load(""));
    EXPECT_TRUE(list.Empty());

    const char* const damaged[] = {
        "T\r\nW32.A;ABC",                 // a sampled line allows no one file
        "T\r\nW32.A;ABC;100;def",
        "T\r\nW32.A;ABC;100;DEF;more",
        "T\r\ngarbage",
        "T\r\nW32.A;ABC;100;DEF\r\nW32.B;ABC;-1;DEF",
    };
    for (const char* text : damaged) {
        AllowList bad;
        ASSERT_TRUE(bad.Load("T\r\nX;Y;1;1"));
        EXPECT_FALSE(bad.Load(text)) << text;
        EXPECT_TRUE(bad.Empty()) << text;  // a damaged list allows nothing
    }
}

TEST(AllowListText, AllowsTheSameFileOnlyAndKeepsOneEntryAFile) {
    AllowList list;
    EXPECT_TRUE(list.Add({"W32.A", "SIG", {100, 0xABC}, Digest(1)}));
    EXPECT_FALSE(list.Add({"OTHER.NAME", "SIG", {100, 0xABC}, Digest(1)}));
    EXPECT_TRUE(list.Add({"W32.A", "SIG", {101, 0xABC}, Digest(1)}));
    CountingFile same(100, 0xABC, true, Digest(1)), changed(100, 0xABD, true, Digest(1)),
        longer(102, 0xABC, true, Digest(1));
    EXPECT_TRUE(list.Allows("SIG", same));
    EXPECT_FALSE(list.Allows("SIG", changed));
    EXPECT_FALSE(list.Allows("SIG", longer));
    EXPECT_FALSE(list.Allows("OTHER", same));
    EXPECT_TRUE(list.Remove(0));
    EXPECT_FALSE(list.Remove(5));
    EXPECT_FALSE(list.Allows("SIG", same));
}

// Lines with the SHA-256 as a fifth field, in either case; old four-field lines beside them; a
// fifth field that is no SHA-256 damages the list.
TEST(AllowListText, FourAndFiveFieldLines) {
    const std::string upper(64, 'A'), lower(64, 'a');
    AllowList list;
    ASSERT_TRUE(list.Load("Halvex - Allowed Files\r\nW32.A;ABC;100;DEF;" + lower +
                          "\r\nW32.B;ABC;100;DEF\nW32.C;SIG;7;1;0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789ABCDEF\r\n"));
    ASSERT_EQ(list.Entries().size(), 3u);
    ASSERT_TRUE(list.Entries()[0].sha256.has_value());
    EXPECT_EQ(*list.Entries()[0].sha256, Digest(0xAA, 0xAA));
    EXPECT_FALSE(list.Entries()[1].sha256.has_value());
    ASSERT_TRUE(list.Entries()[2].sha256.has_value());
    EXPECT_EQ(list.Entries()[2].sha256->front(), 0x01);
    EXPECT_EQ(list.Entries()[2].sha256->back(), 0xEF);
    EXPECT_EQ(list.Entries()[2].facts.crc, 1u);
    // Written in upper case, the old line as it was.
    EXPECT_EQ(list.Text(), "Halvex - Allowed Files\r\nW32.A;ABC;100;DEF;" + upper +
                               "\r\nW32.B;ABC;100;DEF\r\nW32.C;SIG;7;1;0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF\r\n");
    AllowList again;
    ASSERT_TRUE(again.Load(list.Text()));
    EXPECT_EQ(again.Text(), list.Text());

    const std::string damaged[] = {
        "W32.A;ABC;100;DEF;" + upper.substr(1),        // 63 digits
        "W32.A;ABC;100;DEF;" + upper + "A",            // 65
        "W32.A;ABC;100;DEF;" + upper.substr(1) + "G",  // not a digit
        "W32.A;ABC;100;DEF;",                          // an empty fifth field
        "W32.A;ABC;100;DEF;" + upper + ";",            // a sixth field
        "W32.A;ABC;100;DEF;" + upper + " ",
        "W32.A;ABC;100;def;" + upper,                  // the CRC as before: upper case only
        "W32.A;ABC;;DEF;" + upper,
        "W32.A;ABC;" + upper,
    };
    for (const std::string& line : damaged) {
        AllowList bad;
        ASSERT_TRUE(bad.Load("T\r\nX;Y;1;1;" + upper));
        EXPECT_FALSE(bad.Load("T\r\nW32.OK;ABC;1;1\r\n" + line + "\r\n")) << line;
        EXPECT_TRUE(bad.Empty()) << line;
    }
}

// A copy whose CRC-32 was forced to the allowed file's (same signature, length and CRC-32) is
// another file; so is any file whose SHA-256 can't be had.
TEST(AllowListText, SameCrcOtherContentIsNotAllowed) {
    AllowList list;
    ASSERT_TRUE(list.Add({"W32.A", "SIG", {100, 0xABC}, Digest(1)}));
    const struct {
        const char* what;
        CountingFile file;
        bool allowed;
    } cases[] = {
        {"the allowed file", CountingFile(100, 0xABC, true, Digest(1)), true},
        {"a forged copy", CountingFile(100, 0xABC, true, Digest(1, 1)), false},
        {"no SHA-256 on this system", CountingFile(100, 0xABC, true, std::nullopt), false},
        {"unreadable", CountingFile(100, 0xABC, false, Digest(1)), false},
    };
    for (auto c : cases) EXPECT_EQ(list.Allows("SIG", c.file), c.allowed) << c.what;

    // The allowed file and the forged copy, both allowed by the user, are two entries.
    ASSERT_TRUE(list.Add({"W32.A", "SIG", {100, 0xABC}, Digest(1, 1)}));
    CountingFile forged(100, 0xABC, true, Digest(1, 1));
    EXPECT_TRUE(list.Allows("SIG", forged));
}

// An entry of the old form is honoured for the first file that matches it, which it keeps through
// the keeper; from then on only that content is allowed.
TEST(AllowListText, OldEntryHonouredOnceAndUpgraded) {
    AllowList list;
    ASSERT_TRUE(list.Load("T\r\nW32.A;SIG;100;ABC\r\nW32.B;OTHER;5;5\r\n"));
    std::vector<std::size_t> kept;
    list.SetKeeper([&](std::size_t index, const Sha256Digest& digest) {
        kept.push_back(index);
        ASSERT_TRUE(list.Upgrade(index, digest));
    });

    CountingFile unknownSha(100, 0xABC, true, std::nullopt), otherCrc(100, 0xABD, true, Digest(7));
    EXPECT_FALSE(list.Allows("SIG", unknownSha));  // can't be upgraded: not honoured
    EXPECT_FALSE(list.Allows("SIG", otherCrc));
    EXPECT_TRUE(kept.empty());

    CountingFile first(100, 0xABC, true, Digest(2));
    EXPECT_TRUE(list.Allows("SIG", first));
    EXPECT_EQ(kept, std::vector<std::size_t>{0});
    ASSERT_TRUE(list.Entries()[0].sha256.has_value());
    EXPECT_EQ(*list.Entries()[0].sha256, Digest(2));
    EXPECT_EQ(list.Text(), "Halvex - Allowed Files\r\nW32.A;SIG;100;ABC;" + Sha256Text(Digest(2)) + "\r\nW32.B;OTHER;5;5\r\n");

    CountingFile again(100, 0xABC, true, Digest(2)), forged(100, 0xABC, true, Digest(3));
    EXPECT_TRUE(list.Allows("SIG", again));
    EXPECT_FALSE(list.Allows("SIG", forged));
    EXPECT_EQ(kept.size(), 1u);

    // Without a keeper the upgrade can't be kept: the old entry allows nothing.
    AllowList unkept;
    ASSERT_TRUE(unkept.Load("T\r\nW32.A;SIG;100;ABC\r\n"));
    EXPECT_FALSE(unkept.Allows("SIG", first));

    // An entry with the SHA-256 that names the file is preferred: the old one stays as it is.
    AllowList both;
    ASSERT_TRUE(both.Load("T\r\nW32.OLD;SIG;100;ABC\r\nW32.NEW;SIG;100;ABC;" + Sha256Text(Digest(4)) + "\r\n"));
    bool upgraded = false;
    both.SetKeeper([&](std::size_t, const Sha256Digest&) { upgraded = true; });
    CountingFile named(100, 0xABC, true, Digest(4));
    EXPECT_TRUE(both.Allows("SIG", named));
    EXPECT_FALSE(upgraded);
}

TEST(AllowListText, RemoveAndUpgradeOnlyWithinTheEntries) {
    AllowList list;
    ASSERT_TRUE(list.Load("T\r\nA;S1;1;1\r\nB;S2;2;2\r\nC;S3;3;3\r\n"));
    const std::string before = list.Text();
    for (std::size_t index : {std::size_t(3), std::size_t(4), std::size_t(-1)}) {
        EXPECT_FALSE(list.Remove(index)) << index;
        EXPECT_FALSE(list.Upgrade(index, Digest(1))) << index;
        EXPECT_EQ(list.Text(), before) << index;
    }
    EXPECT_TRUE(list.Remove(2));  // the last one
    ASSERT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Entries()[1].name, "B");
    EXPECT_FALSE(list.Remove(2));
    EXPECT_TRUE(list.Remove(0));
    EXPECT_EQ(list.Entries()[0].name, "B");
    EXPECT_FALSE(list.Remove(1));
    EXPECT_TRUE(list.Remove(0));
    EXPECT_FALSE(list.Remove(0));
}

// Add keeps one entry a file: two entries are the same file only when signature, length, CRC-32
// and SHA-256 (or its absence) all agree; the virus name plays no part.
TEST(AllowListText, AddTellsFilesApartByAllTheyHold) {
    const AllowList::Entry held{"W32.A", "SIG", {100, 0xABC}, Digest(1)};
    const struct {
        const char* what;
        AllowList::Entry entry;
        bool added;
    } cases[] = {
        {"the same file", {"W32.A", "SIG", {100, 0xABC}, Digest(1)}, false},
        {"another name", {"W32.OTHER", "SIG", {100, 0xABC}, Digest(1)}, false},
        {"only the CRC-32 differs", {"W32.A", "SIG", {100, 0xABD}, Digest(1)}, true},
        {"only the SHA-256 differs", {"W32.A", "SIG", {100, 0xABC}, Digest(1, 1)}, true},
        {"only the length differs", {"W32.A", "SIG", {101, 0xABC}, Digest(1)}, true},
        {"only the signature differs", {"W32.A", "SIH", {100, 0xABC}, Digest(1)}, true},
        {"an old entry of its facts", {"W32.A", "SIG", {100, 0xABC}, std::nullopt}, true},
    };
    for (const auto& c : cases) {
        AllowList list;
        ASSERT_TRUE(list.Add(held));
        EXPECT_EQ(list.Add(c.entry), c.added) << c.what;
        EXPECT_EQ(list.Entries().size(), c.added ? 2u : 1u) << c.what;
    }
}

TEST(FileVerdicts, DatabaseThenAllowList) {
    VirusDatabase db("T\r\nW32.A;SIG\r\nEX.B;EXS;10;AB\r\nALL;17FFF7AB");
    AllowList allowed;
    ASSERT_TRUE(allowed.Add({"W32.A", "SIG", {100, 0xABC}, Digest(1)}));

    CountingFile allowedFile(100, 0xABC, true, Digest(1));
    FileVerdict v = JudgeFile("SIG", allowedFile, db, &allowed);
    EXPECT_FALSE(v.infected);
    EXPECT_TRUE(v.allowed);
    EXPECT_TRUE(allowedFile.shaWanted);  // one read gives the CRC-32 and the SHA-256

    CountingFile changedFile(100, 0xABD, true, Digest(1));
    v = JudgeFile("SIG", changedFile, db, &allowed);
    EXPECT_TRUE(v.infected);
    EXPECT_EQ(v.virusName, "W32.A");

    v = JudgeFile("SIG", allowedFile, db, nullptr);
    EXPECT_TRUE(v.infected);

    CountingFile clean(100, 0xABC);
    v = JudgeFile("CLEAN", clean, db, &allowed);
    EXPECT_FALSE(v.infected || v.allowed);
    EXPECT_EQ(clean.sizeAsked + clean.crcAsked, 0);  // a clean file is never read whole

    CountingFile exact(10, 0xAB);
    v = JudgeFile("EXS", exact, db, &allowed);
    EXPECT_TRUE(v.infected);
    EXPECT_EQ(v.virusName, "EX.B");
    EXPECT_EQ(exact.crcAsked, 1);  // the allow list holds no entry of its signature: not asked again
    EXPECT_FALSE(exact.shaWanted);  // nor is its SHA-256 computed
    EXPECT_EQ(exact.shaAsked, 0);

    CountingFile small(5, 5);
    v = JudgeFile("17FFF7AB", small, db, &allowed);
    EXPECT_TRUE(v.infected && v.matchesAnyFile);
}
