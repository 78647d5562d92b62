// ovanscan's command line: the switches parsed into one options struct, the rules that turn a
// run's outcome into the exit code, and the texts of --help and --version. Plain C++.
#pragma once

#include <string>
#include <vector>

namespace console {

enum class Mode { Scan, Signature, CheckDatabase, Allow, Update, Help, Version };

// What is done with a detected file after the walk of its target.
enum class FileAction { None, Remove, Quarantine };

struct Options {
    Mode mode = Mode::Scan;
    std::vector<std::wstring> paths;  // the files and folders named, in order
    std::wstring database;            // --database; empty: HVX.EVD beside the program
    std::string extensionEntry;       // --extension: the extension list's entry; empty: all files
    bool memory = false;              // --memory
    bool endProcesses = false;        // --end-processes
    bool repair = false;              // --repair
    FileAction action = FileAction::None;  // --remove, --quarantine
    std::wstring log;                 // --log
    bool quiet = false;               // --quiet: detection lines and errors only
    bool verbose = false;             // --verbose: "PATH: OK" for clean files
    bool hasName = false;             // --name given (with --signature)
    std::wstring name;
    std::wstring checkDatabase;       // --check-database
    bool sampled = false;             // --sampled: --signature writes NAME;SIGNATURE lines
    bool update = false;              // --update[=SOURCE]
    std::wstring updateSource;        // its SOURCE; empty: the one HVX.UPD remembers
    bool force = false;               // --force: accept an update that removes more than half
    unsigned timeoutSeconds = 0;      // --timeout=SECONDS without data; 0: the default
};

// The longest wait for data --timeout takes: the 30 minutes a whole update may last.
constexpr unsigned kMostTimeoutSeconds = 1800;

struct ParsedOptions {
    Options options;
    std::wstring error;  // empty when the command line is sound
};

// Parses the arguments that follow the program's name. Switches and paths may come in any order;
// "--" ends the switches. A path that ends in a quote lost its backslash to the command-line
// rules ("D:\" written as "D:\"): the quote is taken back as the backslash it was.
ParsedOptions ParseArguments(const std::vector<std::wstring>& arguments);

// How a run ended, for the exit code.
struct Outcome {
    bool found = false;    // a detection; with --signature a warning; with --check-database a fault
    bool error = false;    // an unknown option, a missing or empty database, a path that doesn't exist, ...
    bool stopped = false;  // Ctrl+C
};

constexpr int kExitClean = 0, kExitFound = 1, kExitError = 2;

// 1 when something was found (it outranks an error), else 2 after an error or a stop, else 0.
int ExitCode(const Outcome& outcome);

std::wstring UsageText();
std::wstring VersionText();

}  // namespace console
