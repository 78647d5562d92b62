/*
 * Builds the report as one text with CRLF line ends. WriteReportHeader must come first, because
 * only it empties the two texts. WriteReportSummary then appends the counts and the outcome to
 * ReportText, and for a complete report it also appends ReportBody, which these functions only
 * clear or read. CountText, OptionStateText and ExtensionScopeText give the part after a label,
 * each starting with ": ", so the label's tabs line the values up in one column.
 */
#include "report/report_text.h"

#include <cctype>

namespace report {

namespace {

// Ends every line the helpers write. The summary's outcome line adds it by hand, and only when
// more text follows.
const char* const kLineEnd = "\r\n";

// Works on a copy. The cast to unsigned char keeps bytes above 127 from reaching tolower as
// negative values.
std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void Line(std::string& text, const std::string& line) {
    text += line;
    text += kLineEnd;
}

}  // namespace

std::string CountText(std::int32_t count, const std::string& word) {
    // Any non-zero count, negatives included, takes the numeric form, and only exactly 1 is
    // singular: -1 gives ": -1 Files", 1 gives ": 1 File".
    if (count != 0) return ": " + std::to_string(count) + (count == 1 ? " File" : " Files");
    // Lowered so that "Scanned" and "SCANNED" pick the same ending; an unknown word leaves ": No
    // File " with its trailing space.
    const std::string key = Lower(word);
    std::string text = ": No File ";
    if (key == "scanned") {
        text += "Scanned!";
    } else if (key == "infected") {
        text += "Infected!";
    } else if (key == "repaired") {
        text += "Repaired!";
    } else if (key == "detected") {
        text += "Detected!";
    }
    return text;
}

std::string OptionStateText(bool ticked) { return ticked ? ": Enable" : ": Disable"; }

std::string ExtensionScopeText(bool allFiles, const std::string& chosenExtension) {
    return allFiles ? ": All Files" : ": Filtered [" + chosenExtension + "]";
}

// Both texts are cleared before anything is written, so writing the header again replaces the
// report rather than adding a second one.
void WriteReportHeader(const ReportHeaderFacts& facts, std::string& ReportText, std::string& ReportBody) {
    ReportBody.clear();
    ReportText.clear();
    std::string& t = ReportText;
    Line(t, "HALVEX - Report File Date: " + facts.date);
    Line(t, "");
    // The complete header adds this version block and, further down, the options block; the short
    // header keeps only the start time, the location and the extension scope.
    if (facts.fullReport) {
        Line(t, "    Version\t\t\t: 1.6.8");
        Line(t, "    Engine\t\t\t: 1.3.3");
        Line(t, "    Signature\t\t\t: " + std::to_string(facts.signatureCount));
        Line(t, "");
    }
    Line(t, "    Start Of The Scan\t\t: " + facts.startTime);
    Line(t, "    Location Of The Scan\t: " + facts.location);
    // ExtensionScopeText supplies its own ": ", so this label ends in a tab only.
    Line(t, "    File Extensions To Scan\t" + ExtensionScopeText(facts.allFiles, facts.chosenExtension));
    Line(t, "");
    if (facts.fullReport) {
        Line(t, "    Fix Error Registry\t\t" + OptionStateText(facts.fixRegistry));
        Line(t, "    Repair Data\t\t\t" + OptionStateText(facts.repairData));
        Line(t, "    Hidden Recovery\t\t" + OptionStateText(facts.hiddenRecovery));
        Line(t, "    Scan Memory\t\t\t" + OptionStateText(facts.scanMemory));
        Line(t, "    Warning Sound\t\t" + OptionStateText(facts.warningSound));
        Line(t, "");
    }
}

void WriteReportSummary(const ReportSummaryFacts& facts, const std::string& ReportBody, std::string& ReportText) {
    std::string& t = ReportText;
    // Follows the option as it stands when the summary is written. A count of 0 or 1 reads
    // "Process"; only above 1 does it read "Processes".
    if (facts.scanMemory) {
        Line(t, "    Memory Scanned\t\t: " + std::to_string(facts.processesScanned) +
                    (facts.processesScanned > 1 ? " Processes" : " Process"));
    }
    Line(t, "    File Scanned\t\t" + CountText(facts.filesScanned, "scanned"));
    Line(t, "    File Infected\t\t" + CountText(facts.filesInfected, "infected"));
    Line(t, "    File Repaired\t\t" + CountText(facts.filesRepaired, "repaired"));
    Line(t, "    File Detected\t\t" + CountText(facts.filesDetected, "detected"));
    if (facts.filesNotExamined > 0) {
        Line(t, "    File Not Examined\t: " + std::to_string(facts.filesNotExamined) +
                    (facts.filesNotExamined > 1 ? " Files" : " File") + " (online-only cloud files, not downloaded)");
    }
    if (facts.foldersNotExamined > 0) {
        Line(t, "    Folder Not Examined\t: " + std::to_string(facts.foldersNotExamined) +
                    (facts.foldersNotExamined > 1 ? " Folders" : " Folder"));
    }
    Line(t, "    End Of The Scan\t\t: " + facts.endTime);
    Line(t, "");
    // No line end follows the outcome, so a short report ends here; for a complete one the two
    // line ends leave a blank line before the body.
    t += facts.stopRequested ? "    The scan was not completed succesfully." : "    The scan has been done completely.";
    if (facts.fullReport) {
        t += kLineEnd;
        t += kLineEnd;
        t += ReportBody;
    }
}

// Compares bytes exactly: "a.log" stays as it is, "a.LOG" becomes "a.LOG.log", and an empty path
// becomes ".log".
std::string WithLogExtension(const std::string& path) {
    const std::string extension = ".log";
    const bool ends = path.size() >= extension.size() &&
                      path.compare(path.size() - extension.size(), extension.size(), extension) == 0;
    return ends ? path : path + extension;
}

}  // namespace report
