// The database check: each fault planted in an otherwise sound database is found on its line and
// nothing else is; a sound database, the shipped one and the generated one give no fault.
#include "engine/database_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/samples.h"
#include "engine/database.h"

namespace {

const unsigned char kShippedBytes[] = {
#include "shipped_database.inc"
};
const std::string kShipped(reinterpret_cast<const char*>(kShippedBytes), sizeof kShippedBytes);

const std::string kTitle = "Halvex - External Virus Database\r\n";
// Lines 2 to 4 of every case: sound entries around the planted fault.
const std::string kBefore = "WORM.LOVGATE.W;10C08823\r\nTH.VB.PG;C52E528\r\n";
const std::string kAfter = "W32.LAST.A;FFFFFFFF\r\n";

struct Found {
    std::size_t line;
    DatabaseFaultKind kind;
    bool operator==(const Found& o) const { return line == o.line && kind == o.kind; }
};

std::vector<Found> Faults(const std::string& text) {
    std::vector<Found> found;
    for (const DatabaseFault& f : CheckDatabase(text)) {
        EXPECT_FALSE(f.message.empty());
        found.push_back({f.line, f.kind});
    }
    return found;
}

std::string Shown(const std::vector<Found>& faults) {
    std::string text;
    for (const Found& f : faults) text += std::to_string(f.line) + ":" + std::to_string(int(f.kind)) + " ";
    return text;
}

}  // namespace

TEST(CheckDatabase, SoundDatabasesGiveNoFault) {
    const std::string cases[] = {
        kTitle + kBefore + kAfter,
        kTitle + kBefore + "W32.LAST.A;FFFFFFFF",          // no line end after the last entry
        kTitle + kBefore + "\r\n" + kAfter,                // an empty line harms nothing
        kTitle + "A;0\r\nB;1\r\nC;F\r\nD;10000000\r\n",   // 0 and one-digit signatures
        kTitle + "NAME WITH SPACES;ABC\r\nX;DEF;23000;C52E528;ignored after a fourth\r\n",
        // Exact lines: one small file each, several of one signature, an ordinary line behind them.
        kTitle + "E1;17FFF7AB;300;1234\r\nE2;17FFF7AB;301;1234\r\nE3;;0;0\r\nS;17FFF7AC\r\n"
                 "E5;ABC;5;5\r\nS2;ABC\r\n",
        "\r\n" + kBefore,                                  // an empty title is still a title
        kShipped,
        SampleDatabaseText(HarmlessSamples()),
    };
    for (const std::string& text : cases) EXPECT_EQ(Shown(Faults(text)), "") << text;
}

TEST(CheckDatabase, FindsEachPlantedFaultOnItsLine) {
    using K = DatabaseFaultKind;
    const struct {
        std::string planted;  // line 4, between kBefore and kAfter
        std::vector<Found> faults;
    } cases[] = {
        {"NO.SEMICOLON 1234ABCD\r\n", {{4, K::NoSemicolon}}},
        {"W32.LOWER;c52e528\r\n", {{4, K::UnmatchableSignature}}},
        {"W32.MIXED;C52e528\r\n", {{4, K::UnmatchableSignature}}},
        {"W32.ZERO;0C52E528\r\n", {{4, K::UnmatchableSignature}}},
        {"W32.LONG;123456789\r\n", {{4, K::UnmatchableSignature}}},
        {"W32.NOTHEX;12G4\r\n", {{4, K::UnmatchableSignature}}},
        {"W32.SPACE;C52E528 \r\n", {{4, K::UnmatchableSignature}}},  // nothing is trimmed
        {"W32.SPACE; C52E528\r\n", {{4, K::UnmatchableSignature}}},
        {"W32.PREFIX;0x10C08823\r\n", {{4, K::UnmatchableSignature}}},
        {"W32.TWICE;10C08823\r\n", {{4, K::DuplicateSignature}}},
        {"TH.VB.PG;C52E528\r\n", {{4, K::DuplicateSignature}}},  // the same line again
        {"W32.SMALL;17FFF7AB\r\n", {{4, K::MatchesEverySmallFile}}},
        {"W32.EMPTY;\r\n", {{4, K::MatchesEveryUnreadable}}},
        {"W32.EMPTY;;more\r\n", {{4, K::MalformedExactFields}, {4, K::MatchesEveryUnreadable}}},
        {"W32.THIRD;ABC;ignored\r\n", {{4, K::MalformedExactFields}}},
        {"W32.SIZE;ABC;0100;5\r\n", {{4, K::MalformedExactFields}}},
        {"W32.CRC;ABC;100;5a\r\n", {{4, K::MalformedExactFields}}},
        {"W32.NOCRC;ABC;100;\r\n", {{4, K::MalformedExactFields}}},
        {"W32.BIG;ABC;18446744073709551616;5\r\n", {{4, K::MalformedExactFields}}},
        {"W32.SMALL;17FFF7AB;12;\r\n", {{4, K::MalformedExactFields}, {4, K::MatchesEverySmallFile}}},
        {"W32.BEHIND;10C08823;100;5\r\n", {{4, K::DuplicateSignature}}},  // an ordinary line of it came first
        {"W32.JOINED;ABC\n", {{4, K::LoneLineFeed}}},  // joins the next line: ABC\nW32.LAST.A can never match
    };
    for (const auto& c : cases) {
        std::vector<Found> faults = Faults(kTitle + kBefore + c.planted + kAfter);
        // A joined line makes its signature unmatchable too: that is the same fault seen from the loader.
        if (c.faults[0].kind == K::LoneLineFeed) {
            ASSERT_FALSE(faults.empty()) << c.planted;
            EXPECT_EQ(faults[0], c.faults[0]) << Shown(faults);
            continue;
        }
        EXPECT_EQ(faults, c.faults) << c.planted << " -> " << Shown(faults);
    }
}

TEST(CheckDatabase, WholeFileFaults) {
    using K = DatabaseFaultKind;
    const struct {
        std::string text;
        std::vector<Found> faults;
    } cases[] = {
        {"", {{1, K::NoEntries}}},
        {"Halvex - External Virus Database", {{1, K::NoEntries}}},
        {kTitle, {{1, K::NoEntries}}},
        {"title\nA;10C08823\nB;C52E528\n", {{1, K::NoEntries}}},  // LF-only: one long title line
        {"WORM.LOVGATE.W;10C08823\r\nTH.VB.PG;C52E528\r\n", {{1, K::MissingTitle}}},
        {"WORM.LOVGATE.W;10C08823\r\n", {{1, K::MissingTitle}, {1, K::NoEntries}}},
        {kTitle + "just text\r\nmore text\r\n", {{1, K::NoEntries}, {2, K::NoSemicolon}, {3, K::NoSemicolon}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Faults(c.text), c.faults) << c.text << " -> " << Shown(Faults(c.text));
}

// A file with one LF, an entry in its first line: the whole file is the title line. Only the LF
// fault is reported, not a missing title (the title line is there; it simply holds everything).
TEST(CheckDatabase, AOneLineFeedFileReportsExactlyTheLineFeedFault) {
    for (const std::string text : {"WORM.LOVGATE.W;10C08823\n", "title\n", "\n", "title\nWORM.LOVGATE.W;10C08823"}) {
        const std::vector<DatabaseFault> faults = CheckDatabase(text);
        ASSERT_EQ(faults.size(), 1u) << text;
        EXPECT_EQ(faults[0].line, 1u);
        EXPECT_EQ(faults[0].kind, DatabaseFaultKind::NoEntries);
        EXPECT_EQ(faults[0].message,
                  "the lines end in LF alone, not CR LF: the whole file is read as the title line and gives no entry")
            << text;
    }
}

TEST(CheckDatabase, SeveralFaultsInFileOrderWithTheWinnerNamed) {
    const std::string text = kTitle +
                             "TH.DELF.KG.1;3D73F545\r\n"   // 2
                             "bad line\r\n"                // 3
                             "WORM.DELF.CD;3D73F545\r\n"   // 4
                             "W32.LOW;abc\r\n";            // 5
    const std::vector<DatabaseFault> faults = CheckDatabase(text);
    ASSERT_EQ(faults.size(), 3u);
    EXPECT_EQ(faults[0].line, 3u);
    EXPECT_EQ(faults[1].line, 4u);
    EXPECT_NE(faults[1].message.find("line 2"), std::string::npos) << faults[1].message;
    EXPECT_NE(faults[1].message.find("\"TH.DELF.KG.1\" wins"), std::string::npos) << faults[1].message;
    EXPECT_EQ(faults[2].line, 5u);
    EXPECT_NE(faults[2].message.find("lower case"), std::string::npos) << faults[2].message;
}

TEST(CheckDatabase, ExactLinesOfOneFileTwice) {
    const std::string text = kTitle + "E1;ABC;5;5\r\nE2;ABC;5;6\r\nE3;ABC;5;5\r\n";
    const std::vector<DatabaseFault> faults = CheckDatabase(text);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].line, 4u);
    EXPECT_EQ(faults[0].kind, DatabaseFaultKind::DuplicateSignature);
    EXPECT_NE(faults[0].message.find("\"E1\" wins"), std::string::npos) << faults[0].message;
}

TEST(CheckDatabase, LineNumbersCountEveryLineFeed) {
    // After a lone LF the editor's numbers run on: the line without a semicolon is line 5. The
    // joined entry (B;2, LF, C;3) begins on line 3, and its signature "2", LF, "C" never matches.
    const std::string text = kTitle + "A;1\r\nB;2\n" + "C;3\r\nno semicolon\r\n";
    using K = DatabaseFaultKind;
    EXPECT_EQ(Faults(text), (std::vector<Found>{{3, K::LoneLineFeed},
                                                {3, K::MalformedExactFields},  // "3" after the joined signature
                                                {3, K::UnmatchableSignature},
                                                {5, K::NoSemicolon}}))
        << Shown(Faults(text));
}

TEST(UnmatchableReason, AgreesWithWhatTheEngineComputes) {
    // Every text a signature can be is matchable; the neighbours of that form are not.
    for (const char* sound : {"0", "1", "F", "C52E528", "10C08823", "FFFFFFFF", "17FFF7AB"})
        EXPECT_EQ(UnmatchableReason(sound), "") << sound;
    for (const char* bad : {"00", "0F", "f", "c52e528", "123456789", "G", "-1", "+1", " 1", "1 ", "1\t", "A;B"})
        EXPECT_NE(UnmatchableReason(bad), "") << bad;
}
