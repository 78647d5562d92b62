// Parsing of database texts and the signature index.
#include "engine/database.h"

#include <gtest/gtest.h>

#include "tests/support/std_thread_beside.h"

#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries EntriesOf(const VirusDatabase& db) {
    EXPECT_EQ(db.VirusNames().size(), db.VirusSignatures().size());
    Entries entries;
    for (std::size_t i = 0; i < db.VirusNames().size() && i < db.VirusSignatures().size(); ++i)
        entries.emplace_back(db.VirusNames()[i], db.VirusSignatures()[i]);
    return entries;
}

// A title line and `count` entries named N0001 ... with distinct signatures, CR LF between lines.
std::string NumberedDatabase(int count, bool finalLineEnd) {
    std::string text = "Halvex - External Virus Database";
    for (int i = 1; i <= count; ++i) {
        char line[48];
        std::snprintf(line, sizeof line, "\r\nN%04d;%X", i, 0x10000000u + unsigned(i) * 7919u);
        text += line;
    }
    if (finalLineEnd) text += "\r\n";
    return text;
}

// The lookup as a plain walk over the lists, the way the index must answer.
std::size_t LinearIndexOf(const VirusDatabase& db, const std::string& signature) {
    const VirusDatabase::TextList signatures = db.VirusSignatures();
    for (std::size_t i = 0; i < signatures.size(); ++i)
        if (signatures[i] == signature) return i;
    return VirusDatabase::npos;
}

}  // namespace

TEST(VirusDatabaseParse, LineAndFieldRules) {
    using namespace std::string_literals;
    const struct {
        const char* what;
        std::string text;
        Entries entries;
    } cases[] = {
        {"empty text", "", {}},
        {"title only", "Halvex - External Virus Database", {}},
        {"title and final CR LF", "Title\r\n", {}},
        {"title that looks like an entry", "A;B\r\nC;D", {{"C", "D"}}},
        {"empty title", "\r\nA;B", {{"A", "B"}}},
        {"one entry", "T\r\nWORM.LOVGATE.W;10C08823", {{"WORM.LOVGATE.W", "10C08823"}}},
        {"one entry, final CR LF", "T\r\nTH.VB.PG;C52E528\r\n", {{"TH.VB.PG", "C52E528"}}},
        {"third field ignored", "T\r\nA;B;C", {{"A", "B"}}},
        {"many fields", "T\r\nA;B;C;D;;", {{"A", "B"}}},
        {"empty middle field", "T\r\nA;;C", {{"A", ""}}},
        {"name and semicolon only", "T\r\nA;", {{"A", ""}}},
        {"empty name", "T\r\n;B", {{"", "B"}}},
        {"semicolon only", "T\r\n;", {{"", ""}}},
        {"nothing trimmed", "T\r\n A ; B \t", {{" A ", " B \t"}}},
        {"malformed lines in the middle", "T\r\nA;1\r\n\r\nNOSEMICOLON\r\nB;2", {{"A", "1"}, {"B", "2"}}},
        {"empty lines at the end", "T\r\nA;1\r\n\r\n\r\n", {{"A", "1"}}},
        {"LF alone is no separator", "T\nA;B\nC;D", {}},
        {"CR alone is no separator", "T\rA;B\rC;D", {}},
        {"LF inside an entry line", "T\r\nA;B\nC;D", {{"A", "B\nC"}}},
        {"CR inside an entry line", "T\r\nA;B\rC;D\r\nE;F", {{"A", "B\rC"}, {"E", "F"}}},
        {"CR before CR LF stays in the line", "T\r\r\nA;B\r\r\nC;D", {{"A", "B\r"}, {"C", "D"}}},
        {"LF CR is no separator", "T\n\rA;B\r\nC;D", {{"C", "D"}}},
        {"NUL bytes are text", "T\r\nA\0B;C\0D\r\n"s, {{"A\0B"s, "C\0D"s}}},
        {"high ANSI bytes", "T\r\n\xC4\xD6\xDC;\xE9", {{"\xC4\xD6\xDC", "\xE9"}}},
        {"semicolon in the title line only", "T;X\r\nNOSEMICOLON", {}},
    };
    for (const auto& c : cases) {
        const VirusDatabase db(c.text);
        EXPECT_EQ(EntriesOf(db), c.entries) << c.what;
    }
}

TEST(VirusDatabaseParse, SixHundredElevenEntriesWithAndWithoutFinalLineEnd) {
    for (bool finalLineEnd : {false, true}) {
        const VirusDatabase db(NumberedDatabase(611, finalLineEnd));
        ASSERT_EQ(db.VirusNames().size(), 611u) << finalLineEnd;
        ASSERT_EQ(db.VirusSignatures().size(), 611u) << finalLineEnd;
        EXPECT_EQ(db.VirusNames().front(), "N0001");
        EXPECT_EQ(db.VirusNames().back(), "N0611");
        EXPECT_EQ(db.VirusSignatures().back(), "1049D46D");  // 0x10000000 + 611 * 7919, no CR left on it
    }
}

// Malformed lines scattered through a large file: every later entry keeps its own signature.
TEST(VirusDatabaseParse, MalformedLinesKeepTheListsParallel) {
    std::string text = "Title";
    Entries expected;
    for (int i = 0; i < 2000; ++i) {
        if (i % 7 == 3) text += "\r\n";
        if (i % 11 == 5) text += "\r\nJUST A NAME";
        const std::string name = "NAME" + std::to_string(i), signature = "S" + std::to_string(i * 31);
        text += "\r\n" + name + ";" + signature + (i % 5 == 0 ? ";extra" : "");
        expected.emplace_back(name, signature);
    }
    EXPECT_EQ(EntriesOf(VirusDatabase(text)), expected);
}

TEST(VirusDatabaseLookup, DuplicatesAreLoadedAndTheFirstIsReported) {
    VirusDatabase db(
        "Halvex - External Virus Database\r\n"
        "TH.DELF.KG.1;3D73F545\r\n"
        "WORM.DELF.CD;3D73F545\r\n"
        "TH.VB.PG;C52E528\r\n"
        "TH.VB.PG;C52E528\r\n"
        "LATER;3D73F545");
    EXPECT_EQ(db.size(), 5u);
    EXPECT_EQ(db.IndexOf("3D73F545"), 0u);
    EXPECT_EQ(db.IndexOf("C52E528"), 2u);
    ASSERT_TRUE(db.FindSignatureText("3D73F545"));
    EXPECT_EQ(db.LastVirusName(), "TH.DELF.KG.1");
}

TEST(VirusDatabaseLookup, ComparisonIsExactAndCaseSensitive) {
    VirusDatabase db(
        "T\r\n"
        "LOWER;c52e528\r\n"
        "ZERO;0C52E528\r\n"
        "SPACE; C52E528\r\n"
        "TRAIL;C52E528 \r\n"
        "SHORT;C52E52\r\n"
        "FOUND;96DA928C");
    ASSERT_TRUE(db.FindSignatureText("96DA928C"));
    for (const char* signature : {"C52E528", "c52e528x", "C52E5280", "96da928c", "96DA928C ", "96DA928"}) {
        EXPECT_FALSE(db.FindSignatureText(signature)) << signature;
        EXPECT_EQ(db.LastVirusName(), "FOUND") << signature;
    }
    EXPECT_EQ(db.IndexOf("c52e528"), 0u);  // each written form finds only itself
    EXPECT_EQ(db.IndexOf("0C52E528"), 1u);
}

TEST(VirusDatabaseLookup, EmptySignatureEntryMatchesTheEmptyText) {
    VirusDatabase without("T\r\nA;17FFF7AB");
    EXPECT_FALSE(without.FindSignatureText(""));
    EXPECT_EQ(without.LastVirusName(), "");

    VirusDatabase with("T\r\nA;17FFF7AB\r\nUNREADABLE;\r\nB;;C");
    ASSERT_TRUE(with.FindSignatureText(""));
    EXPECT_EQ(with.LastVirusName(), "UNREADABLE");
    EXPECT_TRUE(with.FindSignatureText("17FFF7AB"));
    EXPECT_EQ(with.LastVirusName(), "A");
}

TEST(VirusDatabaseLookup, LastVirusNameChangesOnlyOnAHit) {
    VirusDatabase db("T\r\nFIRST;1\r\nSECOND;2");
    EXPECT_EQ(db.LastVirusName(), "");
    EXPECT_FALSE(db.FindSignatureText("3"));
    EXPECT_EQ(db.LastVirusName(), "");
    EXPECT_TRUE(db.FindSignatureText("2"));
    EXPECT_FALSE(db.FindSignatureText("3"));
    EXPECT_FALSE(db.FindSignatureText(""));
    EXPECT_EQ(db.LastVirusName(), "SECOND");
    EXPECT_TRUE(db.FindSignatureText("1"));
    EXPECT_EQ(db.LastVirusName(), "FIRST");
    db.Load("T\r\nOTHER;9");  // a new load keeps the last name until the next hit
    EXPECT_EQ(db.LastVirusName(), "FIRST");
    EXPECT_FALSE(db.FindSignatureText("1"));
}

TEST(VirusDatabaseLookup, EmptyDatabaseFindsNothing) {
    for (const char* text : {"", "Title only", "Title\r\n", "T\r\n\r\nNO ENTRY"}) {
        VirusDatabase db(text);
        EXPECT_EQ(db.size(), 0u);
        EXPECT_EQ(db.IndexOf(""), VirusDatabase::npos);
        EXPECT_FALSE(db.FindSignatureText("17FFF7AB"));
    }
}

// Distinct signatures in numbers that fill a power of two exactly, repeats on top: a table sized
// for the entries rather than twice their number would have no free slot, and a lookup that
// finds nothing would never end.
TEST(VirusDatabaseLookup, MissesEndWhenTheEntriesFillAPowerOfTwo) {
    for (int distinct : {1, 2, 4, 8, 16, 32, 1024, 65536}) {
        std::string text = "title";
        for (int i = 0; i < distinct; ++i) text += "\r\nE" + std::to_string(i) + ";" + std::to_string(i * 7919);
        for (int i = 0; i < distinct; i += 3) text += "\r\nREPEAT" + std::to_string(i) + ";" + std::to_string(i * 7919);
        const VirusDatabase db(text);
        for (int i = 0; i < distinct; ++i) ASSERT_EQ(db.IndexOf(std::to_string(i * 7919)), std::size_t(i)) << distinct;
        for (const std::string missing : {"", "17FFF7AB", "1", "7920", "x"})
            EXPECT_EQ(db.IndexOf(missing), VirusDatabase::npos) << distinct << " '" << missing << "'";
    }
}

// Far beyond the 16-bit and the 17-bit boundaries: every entry is loaded and found.
TEST(VirusDatabaseLookup, MoreThan32767EntriesAreAllFound) {
    const int count = 140000;
    const VirusDatabase db(NumberedDatabase(count, true));
    ASSERT_EQ(db.size(), std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(db.IndexOf(db.VirusSignatures()[std::size_t(i)]), std::size_t(i)) << i;
    }
    EXPECT_EQ(db.VirusNames()[32767], "N32768");
    EXPECT_EQ(db.VirusNames()[65536], "N65537");
}

// Names and signatures around 65535 characters, the longest a short entry record holds, among
// short entries: each reads back whole and is found, whatever its neighbours are.
TEST(VirusDatabaseParse, PartsOfAnyLengthReadBackWhole) {
    const std::size_t lengths[] = {65534, 65535, 65536, 200000};
    Entries expected;
    std::string text = "title";
    for (std::size_t i = 0; i < 2 * std::size(lengths); ++i) {
        const std::size_t length = lengths[i / 2];
        const bool longName = i % 2 == 0;
        const std::string name = longName ? std::string(length, char('a' + i)) : "SHORT" + std::to_string(i);
        const std::string signature = longName ? std::to_string(i) : std::string(length, char('0' + i));
        expected.emplace_back(name, signature);
        expected.emplace_back("N" + std::to_string(i), "S" + std::to_string(i));
    }
    for (const auto& [name, signature] : expected) text += "\r\n" + name + ";" + signature + ";third";
    const VirusDatabase db(text);
    ASSERT_EQ(EntriesOf(db), expected);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(db.IndexOf(expected[i].second), i) << i;
    EXPECT_EQ(db.IndexOf(std::string(65535, '9')), VirusDatabase::npos);
}

// The index against a plain walk on databases full of collisions: short signatures from a
// small alphabet, many repeats, lookups of present and absent texts.
TEST(VirusDatabaseLookup, IndexAgreesWithLinearSearch) {
    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round) {
        const int entries = int(random() % 3000);
        std::string text = "title";
        for (int i = 0; i < entries; ++i) {
            std::string signature;
            for (std::size_t n = random() % 4; n > 0; --n) signature += "AB0c "[random() % 5];
            text += "\r\nE" + std::to_string(i) + ";" + signature;
        }
        const VirusDatabase db(text);
        ASSERT_EQ(db.size(), std::size_t(entries));
        for (int probe = 0; probe < 500; ++probe) {
            std::string signature;
            for (std::size_t n = random() % 5; n > 0; --n) signature += "AB0c "[random() % 5];
            ASSERT_EQ(db.IndexOf(signature), LinearIndexOf(db, signature)) << "round " << round << " '" << signature << "'";
        }
    }
}

TEST(VirusDatabaseLookup, LoadReplacesTheLists) {
    VirusDatabase db("T\r\nA;1\r\nB;2");
    db.Load("T\r\nC;2");
    EXPECT_EQ(EntriesOf(db), (Entries{{"C", "2"}}));
    EXPECT_EQ(db.IndexOf("1"), VirusDatabase::npos);
    EXPECT_EQ(db.IndexOf("2"), 0u);
}

// Entries with the small-file signature or the empty one match thousands of ordinary files: they
// are found in file order, and a hit through one of them says so until the next hit.
TEST(VirusDatabaseLookup, EntriesThatMatchAnyFile) {
    VirusDatabase db("T\r\nREAL;5B19BD84\r\nSMALL;17FFF7AB\r\nEMPTY;\r\nLOWER;17fff7ab\r\nSMALL2;17FFF7AB;x\r\nSPACE; ");
    EXPECT_EQ(db.EntriesMatchingAnyFile(), (std::vector<std::size_t>{1, 2, 4}));
    EXPECT_FALSE(db.LastHitMatchesAnyFile());
    const struct {
        const char* signature;
        bool found;
        const char* name;
        bool matchesAny;
    } lookups[] = {
        {"17FFF7AB", true, "SMALL", true}, {"5B19BD84", true, "REAL", false}, {"", true, "EMPTY", true},
        {"1234", false, "EMPTY", true},  // a miss changes neither the name nor the kind of the last hit
        {" ", true, "SPACE", false},     {"17fff7ab", true, "LOWER", false},
    };
    for (const auto& l : lookups) {
        EXPECT_EQ(db.FindSignatureText(l.signature), l.found) << l.signature;
        EXPECT_EQ(db.LastVirusName(), l.name) << l.signature;
        EXPECT_EQ(db.LastHitMatchesAnyFile(), l.matchesAny) << l.signature;
    }
    EXPECT_TRUE(VirusDatabase("T\r\nA;1\r\nB;2").EntriesMatchingAnyFile().empty());
}

TEST(VirusDatabaseLookup, SwapEntriesExchangesListsAndIndexButNotTheLastName) {
    VirusDatabase running("title\r\nOLD.A;11\r\nOLD.B;22\r\n");
    ASSERT_TRUE(running.FindSignatureText("11"));
    const VirusDatabase::TextList names = running.VirusNames();  // held by a list, as the window's is
    // Short texts live inside the string object itself: positions must stay true across the swap.
    VirusDatabase loaded("t\r\nNEW.A;33\r\nNEW.B;44\r\nNEW.C;" + std::string(70000, 'F') + "\r\n");
    running.SwapEntries(loaded);
    EXPECT_EQ(running.size(), 3u);
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(names[1], "NEW.B");
    EXPECT_EQ(running.VirusSignatures()[2].size(), 70000u);
    EXPECT_EQ(running.LastVirusName(), "OLD.A");
    EXPECT_FALSE(running.FindSignatureText("11"));
    EXPECT_TRUE(running.FindSignatureText("44"));
    EXPECT_EQ(running.LastVirusName(), "NEW.B");
    EXPECT_EQ(loaded.size(), 2u);
    EXPECT_TRUE(loaded.FindSignatureText("22"));
    EXPECT_EQ(loaded.LastVirusName(), "OLD.B");
}

// An update swaps in a database with exact lines (and back): the links between the entries of one
// signature travel with them, so every lookup after the swap is the swapped database's.
TEST(VirusDatabaseLookup, SwapEntriesCarriesExactLines) {
    VirusDatabase running("title\r\nOLD.A;11\r\n");
    VirusDatabase loaded("t\r\nNEW.X;33;5;1234\r\nNEW.Y;33;6;99\r\nNEW.Z;33\r\n");
    running.SwapEntries(loaded);
    EXPECT_EQ(running.ExactCount(), 2u);
    EXPECT_EQ(loaded.ExactCount(), 0u);
    ExactFacts second;
    second.size = 6;
    second.crc = 0x99;  // CRC32 is written as sumprobe shows it: hexadecimal
    KnownWholeFile file(second);
    ASSERT_TRUE(running.Find("33", &file));
    EXPECT_EQ(running.LastVirusName(), "NEW.Y");
    ExactFacts other;
    other.size = 7;
    other.crc = 1;
    KnownWholeFile unlisted(other);
    ASSERT_TRUE(running.Find("33", &unlisted));
    EXPECT_EQ(running.LastVirusName(), "NEW.Z");
    EXPECT_FALSE(running.FindSignatureText("11"));
    EXPECT_TRUE(loaded.FindSignatureText("11"));
    EXPECT_FALSE(loaded.Find("33", &file));
}

// Loading with the index built on a second thread gives the database a load on one thread
// gives: the same entries, facts, lookups and memory, for every kind of text, across many
// hand-overs between the two threads and when the thread can't be had.
TEST(VirusDatabaseLoad, IndexBuiltBesideGivesTheSameDatabase) {
    const auto exactLine = [](int i, const std::string& signature) {
        return "\r\nX" + std::to_string(i) + ";" + signature + ";" + std::to_string(1000 + i) + ";" +
               std::to_string(0x1000 + i % 7);
    };
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"title only", "Halvex - External Virus Database"},
        {"title and a line end", "title\r\n"},
        {"one entry, lone line feeds", "t\r\nA;1\nB;2\r\nC;3;4;5\n\r\n;\r\n;;"},
        {"5,000 two-field lines", NumberedDatabase(5000, true)},
    };
    std::string exact = "title", mixed = NumberedDatabase(2000, false), sparse = "title", longParts = "title";
    for (int i = 0; i < 5000; ++i) {
        // One signature in fifty repeats an earlier one, some of them by ordinary lines.
        const std::string signature = i % 50 == 49 ? std::to_string(i / 3) : std::to_string(i);
        exact += i % 150 == 149 ? "\r\nO" + std::to_string(i) + ";" + signature : exactLine(i, signature);
        mixed += exactLine(i, "M" + std::to_string(i % 1500));
        // Fewer entries than lines: the index is made again at its usual size.
        sparse += i % 40 == 0 ? "\r\nS" + std::to_string(i) + ";" + std::to_string(i) : "\r\n- a comment -";
    }
    for (int i = 0; i < 6; ++i) {
        longParts += "\r\n" + std::string(i % 2 ? 70000 : 10, char('a' + i)) + ";" +
                     std::string(i % 3 == 1 ? 40000 : 8, char('0' + i)) + (i >= 3 ? ";123;ABC" : "");
        for (int j = 0; j < 700; ++j) longParts += exactLine(i * 1000 + j, "L" + std::to_string(j % 90));
    }
    cases.insert(cases.end(), {{"5,000 exact lines with repeats", exact},
                               {"two-field lines, then exact ones", mixed},
                               {"mostly comments", sparse},
                               {"long names and signatures", longParts}});

    for (const auto& [label, text] : cases) {
        SCOPED_TRACE(label);
        VirusDatabase one;
        one.Load(std::string(text));
        for (const bool refuse : {false, true}) {
            StdThreadBeside thread(refuse);
            VirusDatabase two;
            two.Load(std::string(text), &thread);
            ASSERT_EQ(EntriesOf(two), EntriesOf(one)) << (refuse ? "refused" : "beside");
            EXPECT_EQ(two.ExactCount(), one.ExactCount());
            EXPECT_EQ(two.EntriesMatchingAnyFile(), one.EntriesMatchingAnyFile());
            if (label != "long names and signatures") {
                EXPECT_EQ(two.HeldBytes(), one.HeldBytes());
            }
            for (std::size_t i = 0; i < one.size(); ++i) {
                const std::string signature(one.VirusSignatures()[i]);
                ASSERT_EQ(two.IsExact(i), one.IsExact(i)) << i;
                ASSERT_EQ(two.IndexOf(signature), one.IndexOf(signature)) << i;
                ASSERT_EQ(two.IndexOf(signature + "?"), VirusDatabase::npos) << i;
                if (!one.IsExact(i)) continue;
                const ExactFacts facts = one.ExactFactsAt(i);
                ASSERT_EQ(two.ExactFactsAt(i).size, facts.size) << i;
                ASSERT_EQ(two.ExactFactsAt(i).crc, facts.crc) << i;
                KnownWholeFile file(facts), other({facts.size + 1, facts.crc});
                ASSERT_EQ(two.Match(signature, &file), one.Match(signature, &file)) << i;
                ASSERT_EQ(two.Match(signature, &other), one.Match(signature, &other)) << i;
            }
        }
    }
}
