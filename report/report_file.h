// The report on disk: HVX.LOG beside the program and reports saved under a chosen name, and the
// date and times the report shows, in the user's formats. Windows build only.
#pragma once

#include <cstdint>
#include <string>

namespace report {

// Replaces the file at `path` with `text` (ANSI, written as it stands). The text goes to a
// temporary file in the same folder first, which is flushed and then moved over the old file, so
// a failure at any step leaves the previous file whole and no temporary file behind. Failures
// are silent; the result says whether the file now holds the text.
bool WriteTextFile(const std::string& path, const std::string& text);
// The same for a UTF-16 path (the console scanner's --log), through the extended path form.
bool WriteTextFile(const std::wstring& path, const std::string& text);
// The same, with the system's error code of the step that failed in `error` (ERROR_ACCESS_DENIED
// for a read-only file).
bool WriteTextFile(const std::wstring& path, const std::string& text, std::uint32_t& error);

// The program's report log: HVX.LOG in the folder of the running program.
std::string ReportLogPath();

// Today in the user's long date format, and the time of day (hours, minutes and seconds) in the
// user's time format; empty when the system can't format them.
std::string ReportDate();
std::string ReportTime();

}  // namespace report
