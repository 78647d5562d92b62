// The values of a scan: reset piecewise at the start of each scan, written by the phases that
// produce them and read by the report and the finish window. One instance lives for the whole
// run of the program (shell::Program owns it); every phase is handed what it needs of it, by
// reference.
#pragma once

#include <cstdint>
#include <string>

struct ScanValues {
    bool StopRequested = false;       // set by the Stop button, read by the walker and the recovery
    std::int32_t ProcessesScanned = 0;
    std::int32_t TotalFiles = 0;
    std::int32_t FilesScanned = 0;
    std::int32_t FilesInfected = 0;
    std::int32_t FilesRepaired = 0;
    // Files the walk lists but leaves unopened: placeholders of a cloud copy, whose opening would
    // download them. Reset by the count with the other file counters.
    std::int32_t FilesNotExamined = 0;
    // Folders of the scanned tree whose listing could not be opened (access denied, vanished,
    // path too long): nothing in them was examined. Reset by the count with the file counters.
    std::int32_t FoldersNotExamined = 0;
    std::string ScanPattern;
    std::string ExtensionPattern;
    std::string ScanDisplayPrefix;
    std::string ReportBody;
    std::string ReportText;
};
