// The report's text, line by line, in each reporting mode: expected lines are written out here in
// full, with their TABs, rather than built the way the code builds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report_text.h"

using report::CountText;
using report::ReportHeaderFacts;
using report::ReportSummaryFacts;

namespace {

// Splits at CR LF; the piece after the last line end is the last element (empty when the text
// ends with a line end). A lone CR or LF stays inside its line, so the test sees it.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            // The remainder after the last CR LF is always pushed, so a text with n line ends
            // gives n+1 elements: "a\r\nb" gives {"a", "b"}, "a\r\n" gives {"a", ""} and an empty
            // text gives {""}.
            lines.push_back(text.substr(from));
            return lines;
        }
        lines.push_back(text.substr(from, end - from));
        // Both characters of the pair are skipped and the next search starts right after them, so
        // two line ends in a row leave an empty element between them.
        from = end + 2;
    }
}

// Undoes SplitLines for a text that ends with a line end: every element, the last included, gets
// CR LF appended, so {"x"} becomes "x\r\n".
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace

// Each row gives the count, the word passed in and the exact phrase expected; the count and word
// are streamed with a failure so the failing row can be told apart.
TEST(CountText, EveryWordAndCount) {
    struct Case {
        int count;
        const char* word;
        const char* expected;
    } const cases[] = {
        {0, "scanned", ": No File Scanned!"},
        {0, "infected", ": No File Infected!"},
        {0, "repaired", ": No File Repaired!"},
        {0, "detected", ": No File Detected!"},
        {0, "SCANNED", ": No File Scanned!"},  // the word is compared in lower case
        {0, "Detected", ": No File Detected!"},
        {0, "deleted", ": No File "},  // an unknown word adds nothing
        {0, "", ": No File "},
        {1, "scanned", ": 1 File"},
        {1, "whatever", ": 1 File"},  // the word matters only for 0
        {2, "infected", ": 2 Files"},
        {10, "repaired", ": 10 Files"},
        {2147483647, "detected", ": 2147483647 Files"},
        {-1, "scanned", ": -1 Files"},  // a negative count is not 1: plural, as it stands
    };
    for (const Case& c : cases) {
        // The phrase always starts with the colon and space that follow a label's TABs in the
        // report lines.
        EXPECT_EQ(CountText(c.count, c.word), c.expected) << c.count << " " << c.word;
    }
}

// Both phrases start with colon and space. With allFiles false, the chosen extension text goes
// between the brackets exactly as given, and an empty one leaves the brackets empty.
TEST(ReportPhrases, OptionStateAndExtensionScope) {
    EXPECT_EQ(report::OptionStateText(true), ": Enable");
    EXPECT_EQ(report::OptionStateText(false), ": Disable");
    EXPECT_EQ(report::ExtensionScopeText(true, "*.EXE - Application"), ": All Files");
    EXPECT_EQ(report::ExtensionScopeText(false, "*.EXE - Application"), ": Filtered [*.EXE - Application]");
    EXPECT_EQ(report::ExtensionScopeText(false, ""), ": Filtered []");
}

// fullReport is never set here, so the header is written in its short form: no version block and
// no option lines.
TEST(ReportHeader, ShortFormLineByLine) {
    ReportHeaderFacts facts;
    facts.date = "Sunday, December 13, 2026";
    facts.startTime = "1:02:03 AM";
    facts.location = "D:\\Data";
    facts.allFiles = false;
    facts.chosenExtension = "*.EXE - Application";
    // The complete header's values are ignored by the short one.
    facts.signatureCount = 7;
    // These values would appear only in the complete form, so none of them may reach the short
    // header's text.
    facts.fixRegistry = facts.scanMemory = true;

    // text starts with an earlier report and body with a stale detection line. The expectations
    // below show that WriteReportHeader replaces text rather than appending to it, and empties
    // body, so a new scan starts clean.
    std::string text = "previous report", body = "    Virus Found\t\t\t: C:\\old.exe\r\n";
    report::WriteReportHeader(facts, text, body);
    EXPECT_EQ(body, "");
    // Seven elements: the date line, a blank line, the three scan lines, a blank line, and the
    // empty piece after the final CR LF.
    EXPECT_EQ(SplitLines(text), (std::vector<std::string>{
                                    "HALVEX - Report File Date: Sunday, December 13, 2026",
                                    "",
                                    "    Start Of The Scan\t\t: 1:02:03 AM",
                                    "    Location Of The Scan\t: D:\\Data",
                                    "    File Extensions To Scan\t: Filtered [*.EXE - Application]",
                                    "",
                                    "",  // after the last line end
                                }));
}

// fullReport true adds the version, engine and signature block and the five option lines; each
// group is followed by a blank line, and the values come out in the order they are set below.
TEST(ReportHeader, CompleteFormLineByLine) {
    ReportHeaderFacts facts;
    facts.date = "13 December 2026";
    facts.startTime = "23:59:59";
    facts.location = "C:\\";
    facts.allFiles = true;
    facts.chosenExtension = "*.COM - MS-DOS Application";
    facts.fullReport = true;
    // 32767 checks that a large signature count is printed as plain decimal digits.
    facts.signatureCount = 32767;
    facts.fixRegistry = false;
    facts.repairData = true;
    facts.hiddenRecovery = true;
    facts.scanMemory = false;
    facts.warningSound = true;

    // body holds text to check that the complete form empties it just as the short form does.
    std::string text, body = "left over";
    report::WriteReportHeader(facts, text, body);
    EXPECT_EQ(body, "");
    EXPECT_EQ(SplitLines(text), (std::vector<std::string>{
                                    "HALVEX - Report File Date: 13 December 2026",
                                    "",
                                    "    Version\t\t\t: 1.6.8",
                                    "    Engine\t\t\t: 1.3.3",
                                    "    Signature\t\t\t: 32767",
                                    "",
                                    "    Start Of The Scan\t\t: 23:59:59",
                                    "    Location Of The Scan\t: C:\\",
                                    "    File Extensions To Scan\t: All Files",
                                    "",
                                    "    Fix Error Registry\t\t: Disable",
                                    "    Repair Data\t\t\t: Enable",
                                    "    Hidden Recovery\t\t: Enable",
                                    "    Scan Memory\t\t\t: Disable",
                                    "    Warning Sound\t\t: Enable",
                                    "",
                                    "",
                                }));
}

// Only location is set. Element 3 of the short header is the location line, and leading spaces,
// doubled backslashes, a TAB and a %s all come out as given.
TEST(ReportHeader, LocationIsCopiedUnchanged) {
    ReportHeaderFacts facts;
    facts.location = "  \\\\server\\share\t%s ";
    std::string text, body;
    report::WriteReportHeader(facts, text, body);
    EXPECT_EQ(SplitLines(text).at(3), "    Location Of The Scan\t:   \\\\server\\share\t%s ");
}

// The summary in each reporting mode, stopped or complete, with and without the memory line.
TEST(ReportSummary, TableOfRuns) {
    // body holds the detection lines gathered during the walk. Only rows with endsWithBody expect
    // it in the text, after the completion sentence.
    const std::string body = "    Virus Found\t\t\t: D:\\Data\\a.exe\r\n"
                             "    Virus Found\t\t\t: D:\\Data\\b.bin\r\n"
                             "    Repaired\t\t\t: D:\\Data\\b.doc\r\n";
    // lines holds the summary lines that follow the header, joined with CR LF and with none after
    // the last one. endsWithBody adds one more CR LF and then the whole body.
    struct Case {
        const char* name;
        ReportSummaryFacts facts;
        std::vector<std::string> lines;  // after the header
        bool endsWithBody;
    };
    // Builds one set of summary facts. endTime is fixed, so only the counts and the two mode flags
    // vary between rows.
    auto facts = [](bool memory, int processes, int scanned, int infected, int repaired, int detected, bool stopped,
                    bool full) {
        ReportSummaryFacts f;
        f.scanMemory = memory;
        f.processesScanned = processes;
        f.filesScanned = scanned;
        f.filesInfected = infected;
        f.filesRepaired = repaired;
        f.filesDetected = detected;
        f.endTime = "01:05:00";
        f.stopRequested = stopped;
        f.fullReport = full;
        return f;
    };
    // In these rows the memory line appears only when memory is true. Its count is singular for 0
    // and 1 ("0 Process", "1 Process") and plural from 2, while a file count of 0 gives the "No
    // File ..." phrase instead.
    const Case cases[] = {
        {"default, empty folder, no memory scan",
         facts(false, 0, 0, 0, 0, 0, false, false),
         {"    File Scanned\t\t: No File Scanned!", "    File Infected\t\t: No File Infected!",
          "    File Repaired\t\t: No File Repaired!", "    File Detected\t\t: No File Detected!",
          "    End Of The Scan\t\t: 01:05:00", "", "    The scan has been done completely."},
         false},
        {"default, hits, memory scan of many processes",
         facts(true, 37, 12, 1, 1, 2, false, false),
         {"    Memory Scanned\t\t: 37 Processes", "    File Scanned\t\t: 12 Files", "    File Infected\t\t: 1 File",
          "    File Repaired\t\t: 1 File", "    File Detected\t\t: 2 Files", "    End Of The Scan\t\t: 01:05:00", "",
          "    The scan has been done completely."},
         false},
        {"stopped, memory line with one process",
         facts(true, 1, 1, 0, 0, 0, true, false),
         {"    Memory Scanned\t\t: 1 Process", "    File Scanned\t\t: 1 File", "    File Infected\t\t: No File Infected!",
          "    File Repaired\t\t: No File Repaired!", "    File Detected\t\t: No File Detected!",
          "    End Of The Scan\t\t: 01:05:00", "", "    The scan was not completed succesfully."},
         false},
        {"memory ticked after a run that skipped it: count 0, singular",
         facts(true, 0, 3, 0, 0, 0, false, false),
         {"    Memory Scanned\t\t: 0 Process", "    File Scanned\t\t: 3 Files", "    File Infected\t\t: No File Infected!",
          "    File Repaired\t\t: No File Repaired!", "    File Detected\t\t: No File Detected!",
          "    End Of The Scan\t\t: 01:05:00", "", "    The scan has been done completely."},
         false},
        {"complete, hits",
         facts(false, 0, 5, 1, 1, 2, false, true),
         {"    File Scanned\t\t: 5 Files", "    File Infected\t\t: 1 File", "    File Repaired\t\t: 1 File",
          "    File Detected\t\t: 2 Files", "    End Of The Scan\t\t: 01:05:00", "",
          "    The scan has been done completely.", ""},
         true},
        {"complete, stopped, memory",
         facts(true, 2, 4, 0, 0, 1, true, true),
         {"    Memory Scanned\t\t: 2 Processes", "    File Scanned\t\t: 4 Files",
          "    File Infected\t\t: No File Infected!", "    File Repaired\t\t: No File Repaired!",
          "    File Detected\t\t: 1 File", "    End Of The Scan\t\t: 01:05:00", "",
          "    The scan was not completed succesfully.", ""},
         true},
    };
    // The summary is written into a text that already holds a header, so each row also shows that
    // the summary is appended after it.
    const std::string header = "HALVEX - Report File Date: x\r\n\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = header;
        report::WriteReportSummary(c.facts, body, text);
        // ASSERT stops the row at once if the header was changed, before the full comparison.
        ASSERT_EQ(text.compare(0, header.size(), header), 0) << "the header stays";
        std::string expected = header;
        // Rebuilds the expected text. The first row's seven lines get six CR LFs between them. In
        // the complete rows the last element is empty, so the sentence is followed by a CR LF,
        // then endsWithBody adds a second CR LF and the body.
        for (std::size_t i = 0; i < c.lines.size(); ++i) expected += c.lines[i] + (i + 1 < c.lines.size() ? "\r\n" : "");
        if (c.endsWithBody) expected += "\r\n" + body;
        EXPECT_EQ(text, expected);
    }
}

// With an empty body, the complete form still ends with the two CR LFs that would come before the
// body.
TEST(ReportSummary, CompleteReportWithoutDetectionsEndsWithTwoLineEnds) {
    ReportSummaryFacts facts;
    facts.fullReport = true;
    std::string text;
    report::WriteReportSummary(facts, "", text);
    const std::string tail = "    The scan has been done completely.\r\n\r\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// In the default form the body is left out even when a detection is counted. The text ends on the
// completion sentence, and a blank line stands between it and the End Of The Scan line.
TEST(ReportSummary, DefaultReportLeavesTheBodyOutAndHasNoFinalLineEnd) {
    ReportSummaryFacts facts;
    facts.filesDetected = 1;
    std::string text;
    report::WriteReportSummary(facts, "    Virus Found\t\t\t: C:\\x.exe\r\n", text);
    EXPECT_EQ(text.find("Virus Found"), std::string::npos);
    const std::string tail = "\r\n\r\n    The scan has been done completely.";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// Calls both writers on one text in scan order: the header first, which empties body, then the
// line the walker adds to body, then the summary.
TEST(ReportText, HeaderThenSummaryMakeOneReport) {
    ReportHeaderFacts header;
    header.date = "d";
    header.startTime = "s";
    header.location = "E:\\";
    header.fullReport = true;
    std::string text, body;
    report::WriteReportHeader(header, text, body);
    body += "    Virus Found\t\t\t: E:\\v.exe\r\n";  // the walker's line
    ReportSummaryFacts summary;
    summary.endTime = "e";
    summary.filesScanned = summary.filesDetected = 1;
    summary.fullReport = true;
    report::WriteReportSummary(summary, body, text);
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 26u);
    EXPECT_EQ(lines[16], "    File Scanned\t\t: 1 File");
    EXPECT_EQ(lines[23], "");
    EXPECT_EQ(lines[24], "    Virus Found\t\t\t: E:\\v.exe");
    EXPECT_EQ(lines[25], "");
    // The first line, joined again, ends with a single CR LF.
    EXPECT_EQ(Joined({lines[0]}), "HALVEX - Report File Date: d\r\n");
}

// A name is kept as chosen only when it ends in ".log" in lower case with the dot. "xlog" has no
// dot and still gets the extension, ".log" on its own is kept, and an empty name becomes ".log".
TEST(SavedReportName, LogIsAppendedUnlessTheNameEndsInLowerCaseLog) {
    struct Case {
        const char* chosen;
        const char* saved;
    } const cases[] = {
        {"C:\\r\\x.log", "C:\\r\\x.log"},
        {"C:\\r\\x.LOG", "C:\\r\\x.LOG.log"},
        {"C:\\r\\x.Log", "C:\\r\\x.Log.log"},
        {"C:\\r\\x", "C:\\r\\x.log"},
        {"C:\\r\\x.txt", "C:\\r\\x.txt.log"},
        {"C:\\r\\xlog", "C:\\r\\xlog.log"},
        {".log", ".log"},
        {"log", "log.log"},
        {"", ".log"},
    };
    for (const Case& c : cases) EXPECT_EQ(report::WithLogExtension(c.chosen), c.saved) << c.chosen;
}

// without is the baseline text with filesNotExamined left as it is by default. Each text with a
// count set must equal the baseline with exactly one line inserted.
TEST(ReportSummary, CloudFilesLeftUnopenedGetALineOfTheirOwn) {
    ReportSummaryFacts facts;
    facts.filesScanned = 3;
    facts.endTime = "01:05:00";
    std::string without;
    report::WriteReportSummary(facts, "", without);
    EXPECT_EQ(without.find("Not Examined"), std::string::npos) << "no line while there are none";

    // A count of 1 takes the singular "File" and 7 the plural. The label is followed by a single
    // TAB, unlike the count lines above it.
    for (const auto& c : {std::make_pair(1, "1 File"), std::make_pair(7, "7 Files")}) {
        facts.filesNotExamined = c.first;
        std::string with;
        report::WriteReportSummary(facts, "", with);
        const std::string line = "    File Not Examined\t: " + std::string(c.second) +
                                 " (online-only cloud files, not downloaded)\r\n";
        const std::size_t detected = without.find("    End Of The Scan");
        ASSERT_NE(detected, std::string::npos);
        // The new line goes in just before the End Of The Scan line, and everything before and
        // after it stays as in the baseline.
        EXPECT_EQ(with, without.substr(0, detected) + line + without.substr(detected))
            << "one more line before the end time, the rest unchanged";
    }
}

// Same check as the cloud-file line, with a count of folders: 1 gives "Folder" and 12 gives
// "Folders".
TEST(ReportSummary, FoldersThatCouldNotBeListedGetALineBeforeTheEnd) {
    ReportSummaryFacts facts;
    facts.filesScanned = 3;
    facts.endTime = "01:05:00";
    std::string without;
    report::WriteReportSummary(facts, "", without);
    const std::size_t end = without.find("    End Of The Scan");
    ASSERT_NE(end, std::string::npos);

    for (const auto& c : {std::make_pair(1, "1 Folder"), std::make_pair(12, "12 Folders")}) {
        facts.foldersNotExamined = c.first;
        std::string with;
        report::WriteReportSummary(facts, "", with);
        // The folder line goes in just before the End Of The Scan line, and the rest of the
        // baseline is kept around it.
        EXPECT_EQ(with, without.substr(0, end) + "    Folder Not Examined\t: " + c.second + "\r\n" + without.substr(end))
            << "one more line before the end time, the rest byte for byte";
    }
    // After the cloud line when both are there.
    facts.filesNotExamined = 2;
    // With both counts set, the two lines must come in a fixed order.
    facts.foldersNotExamined = 1;
    std::string both;
    report::WriteReportSummary(facts, "", both);
    const std::size_t files = both.find("    File Not Examined\t: 2 Files");
    const std::size_t folders = both.find("    Folder Not Examined\t: 1 Folder\r\n");
    ASSERT_NE(files, std::string::npos);
    ASSERT_NE(folders, std::string::npos);
    EXPECT_LT(files, folders);
    // The CR LF that ends the folder line is followed directly by End Of The Scan, so the folder
    // line is the last one added.
    EXPECT_EQ(both.find("\r\n", folders) + 2, both.find("    End Of The Scan"));
}
