// Loading HVX.EVD from the program's folder, and file lookups. Windows build only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/database.h"

// True when the path exists and is not a folder.
bool IsExistingFile(const std::string& path);
bool IsExistingFile(const std::wstring& path);

// The folder of the running program, without a trailing backslash.
std::string ProgramFolder();

// What loading does when the database is missing. The program's own answer (message boxes, the
// end of the process) is shell::ProgramMissingDatabaseActions; tests record the calls instead.
struct MissingDatabaseActions {
    std::function<void()> hideSplash;  // may be empty: no splash window exists yet
    std::function<void(const std::string& text, const std::string& title, unsigned style)> showMessage;
    std::function<void()> endProgram;  // does not return in the program
};

enum class DatabaseLoad {
    Loaded,      // read and parsed (possibly no entries)
    Unreadable,  // present but could not be opened, read or held in memory: no message
    Missing,     // missing or a folder: the two messages were shown and the program ended
};

// Loads the database at `path` into `database`; unless it loads, the lists are left empty.
// When the path is no existing file: hide the splash, show "Error opening virus database." and
// then "Error preparing virus list." (title "Error Opening Application", style 4112), then end
// the program.
DatabaseLoad LoadVirusDatabaseFile(const std::string& path, VirusDatabase& database,
                                   const MissingDatabaseActions& actions);

// Loads a database text into `database` as the programs do: a large one has its index built on
// a second thread while the lines are read, when the process may run on more than one processor.
void LoadDatabaseText(VirusDatabase& database, std::unique_ptr<TextBlock> text);
void LoadDatabaseText(VirusDatabase& database, std::string&& text);

// Start-up: loads HVX.EVD from the program's folder into the program's database; `actions`
// answer a missing database.
void LoadVirusDatabase(const MissingDatabaseActions& actions);

// Looks a file up in the program's database; sets LastVirusName on a match.
bool FindSignature(const std::string& path);
