// The text of the scan report: the header written when a scan starts, the summary appended when it
// ends and the small phrases both use. Plain text building: everything the report shows is handed
// in, read by the caller at the moment the report needs it (the options as they stand then, the
// date and times already in the user's formats).
#pragma once

#include <cstdint>
#include <string>

namespace report {

// ": 3 Files", ": 1 File", or for 0 ": No File " with "Scanned!", "Infected!", "Repaired!" or
// "Detected!" by the word ("scanned", "infected", ... in any case); another word adds nothing.
std::string CountText(std::int32_t count, const std::string& word);

// ": Enable" for a ticked box, ": Disable" otherwise.
std::string OptionStateText(bool ticked);

// ": All Files", or ": Filtered [" + the chosen entry of the extension list + "]".
std::string ExtensionScopeText(bool allFiles, const std::string& chosenExtension);

// What the header shows, as it stands when the header is written.
struct ReportHeaderFacts {
    std::string date;       // the long date
    std::string startTime;  // the time of day
    std::string location;   // the location box, unchanged
    bool allFiles = true;
    std::string chosenExtension;  // the extension list's chosen entry
    bool fullReport = false;      // "Complete Reporting Service": the complete header
    // Shown only in the complete header.
    std::int32_t signatureCount = 0;
    bool fixRegistry = false, repairData = false, hiddenRecovery = false, scanMemory = false,
         warningSound = false;
};

// What the summary shows, as it stands when the summary is written.
struct ReportSummaryFacts {
    bool scanMemory = false;  // "Scan Memory" ticked now: the memory line is written
    std::int32_t processesScanned = 0;
    std::int32_t filesScanned = 0, filesInfected = 0, filesRepaired = 0;
    std::int32_t filesDetected = 0;  // rows of the results list
    std::int32_t filesNotExamined = 0;  // cloud files left unopened: a line only when there are any
    std::int32_t foldersNotExamined = 0;  // folders that couldn't be listed: a line only when there are any
    std::string endTime;
    bool stopRequested = false;
    bool fullReport = false;  // the detection lines follow the summary
};

// Replaces the report: empties both texts, then writes the short or complete header into
// `ReportText`.
void WriteReportHeader(const ReportHeaderFacts& facts, std::string& ReportText, std::string& ReportBody);

// Appends the summary to `ReportText`; the outcome line gets no line end unless the complete
// report goes on with `ReportBody`.
void WriteReportSummary(const ReportSummaryFacts& facts, const std::string& ReportBody, std::string& ReportText);

// The name a report is saved under: a chosen name that doesn't end in exactly ".log" (upper case
// doesn't count) gets ".log" appended.
std::string WithLogExtension(const std::string& path);

}  // namespace report
