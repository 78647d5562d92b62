/*
 * Turns the words of ovanscan's command line into one Options value in three passes. The first
 * pass reads each argument as a path or a switch. The second picks a single mode by precedence and
 * rejects switches that clash. The third rejects switches the chosen mode would ignore. Only the
 * first error is kept, and parsing returns after any pass that found one, so each later check may
 * rely on the earlier ones. ExitCode ranks a run's outcome, and the two texts answer --help and
 * --version.
 */
#include "console/options.h"

#include "base/version.h"
#include "scan/extensions.h"

namespace console {

namespace {

// The text after "--switch=" when `argument` is that switch with a value.
bool ValueOf(const std::wstring& argument, const wchar_t* name, std::wstring& value) {
    // The prefix includes "=", so "--log" alone or "--logfile=x" does not match "--log". "--log="
    // does match, with an empty value, and the callers reject that.
    const std::wstring prefix = std::wstring(name) + L"=";
    if (argument.compare(0, prefix.size(), prefix) != 0) return false;
    value = argument.substr(prefix.size());
    return true;
}

// Only ASCII a–z is raised. That is enough because the extension entries it is compared with are
// ASCII.
std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z') c = wchar_t(c - L'a' + L'A');
    return text;
}

// The extension list's entry for "EXE", "exe", ".exe" or "*.EXE"; empty when there is none.
std::string ExtensionEntry(std::wstring extension) {
    // Example: "*.exe" becomes "*.EXE" and then "EXE", and ".dll" becomes "DLL". Only one prefix
    // is stripped, so "**.exe" keeps a "*." and matches nothing.
    extension = Upper(extension);
    if (extension.compare(0, 2, L"*.") == 0) extension.erase(0, 2);
    else if (extension.compare(0, 1, L".") == 0) extension.erase(0, 1);
    for (const char* entry : kExtensionEntries) {
        // The three characters after "*." are compared with the whole value, so a value of any
        // other length, such as "EX" or "EXEC", finds no entry and the caller reports it as
        // unknown.
        const std::string pattern(entry + 2, entry + 5);  // "EXE" of "*.EXE - Application"
        if (extension == std::wstring(pattern.begin(), pattern.end())) return entry;
    }
    return std::string();
}

}  // namespace

ParsedOptions ParseArguments(const std::vector<std::wstring>& arguments) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    bool signature = false, allow = false, help = false, version = false, switchesEnded = false;
    // Later arguments are still read after a failure, but the message kept names the earliest
    // problem in command-line order.
    const auto fail = [&](const std::wstring& text) {
        if (parsed.error.empty()) parsed.error = text;
    };

    for (const std::wstring& argument : arguments) {
        std::wstring value;
        // After "--", or when an argument does not begin with two dashes, it is a path. So "-x"
        // and a lone "-" are paths, and a second "--" after the first is a path too.
        if (switchesEnded || argument.size() < 2 || argument.compare(0, 2, L"--") != 0) {
            if (argument.empty()) continue;  // "" names nothing
            std::wstring path = argument;
            if (path.back() == L'"') path.back() = L'\\';
            o.paths.push_back(path);
        } else if (argument == L"--") {
            switchesEnded = true;
        } else if (argument == L"--help") {
            help = true;
        } else if (argument == L"--version") {
            version = true;
        } else if (argument == L"--signature") {
            signature = true;
        } else if (argument == L"--sampled") {
            o.sampled = true;
        } else if (argument == L"--allow") {
            allow = true;
        } else if (argument == L"--memory") {
            o.memory = true;
        } else if (argument == L"--end-processes") {
            o.endProcesses = true;
        } else if (argument == L"--repair") {
            o.repair = true;
        } else if (argument == L"--remove" || argument == L"--quarantine") {
            const FileAction action = argument == L"--remove" ? FileAction::Remove : FileAction::Quarantine;
            // Repeating the same switch is accepted. Mixing the two records the failure but still
            // keeps the later action.
            if (o.action != FileAction::None && o.action != action) fail(L"--remove and --quarantine exclude each other");
            o.action = action;
        } else if (argument == L"--quiet") {
            o.quiet = true;
        } else if (argument == L"--verbose") {
            o.verbose = true;
        } else if (ValueOf(argument, L"--database", value)) {
            if (value.empty()) fail(L"--database needs a file: --database=FILE");
            o.database = value;
        } else if (ValueOf(argument, L"--log", value)) {
            if (value.empty()) fail(L"--log needs a file: --log=FILE");
            o.log = value;
        } else if (ValueOf(argument, L"--extension", value)) {
            o.extensionEntry = ExtensionEntry(value);
            if (o.extensionEntry.empty())
                fail(L"unknown extension \"" + value + L"\": one of BAT CMD COM DLL EXE OCX PIF SCR");
        } else if (ValueOf(argument, L"--name", value)) {
            if (value.empty()) fail(L"--name needs a name: --name=NAME");
            if (value.find(L';') != std::wstring::npos) fail(L"a name holds no semicolon: it ends the name in the database");
            o.hasName = true;
            o.name = value;
        } else if (argument == L"--update" || ValueOf(argument, L"--update", value)) {
            if (argument != L"--update" && value.empty()) fail(L"--update= needs a source: --update=SOURCE");
            o.update = true;
            o.updateSource = value;
        } else if (argument == L"--force") {
            o.force = true;
        } else if (ValueOf(argument, L"--timeout", value)) {
            // Digits alone, 1 to kMostTimeoutSeconds: "30s" or "12a5" is no number of seconds.
            o.timeoutSeconds = 0;
            // The running value is checked before each digit is added, so it stops once it passes
            // 1800 and never grows past 18009. Example: "60" and "0060" give 60; "1801" gives 1801
            // and fails below; "30s" stops at 's'; "0" gives 0 and fails.
            bool sound = !value.empty() && value.size() <= 10;
            for (wchar_t c : value) {
                if (c < L'0' || c > L'9' || o.timeoutSeconds > kMostTimeoutSeconds) {
                    sound = false;
                    break;
                }
                o.timeoutSeconds = o.timeoutSeconds * 10 + unsigned(c - L'0');
            }
            if (!sound || o.timeoutSeconds == 0 || o.timeoutSeconds > kMostTimeoutSeconds) {
                o.timeoutSeconds = 0;
                static_assert(kMostTimeoutSeconds == 1800, "the text below names it");
                fail(L"--timeout needs a whole number of seconds from 1 to 1800: --timeout=SECONDS");
            }
        } else if (ValueOf(argument, L"--check-database", value)) {
            if (value.empty()) fail(L"--check-database needs a file: --check-database=FILE");
            o.checkDatabase = value;
        } else {
            fail(L"unknown option \"" + argument + L"\"");
        }
    }
    // A bad switch or value ends parsing here, before the mode rules could add a second,
    // misleading message.
    if (!parsed.error.empty()) return parsed;

    const bool check = !o.checkDatabase.empty();
    // The mode follows this order whatever the order on the command line: help, version, update,
    // check, allow, signature, scan. Help and version still fail on --force, --timeout or --quiet
    // with --verbose below.
    if (help) {
        o.mode = Mode::Help;
    } else if (version) {
        o.mode = Mode::Version;
    } else if (o.update) {
        // The mode is set even after a failure; the error is returned at the next check for it.
        if (check || signature || allow) fail(L"--update goes alone, without --check-database, --signature or --allow");
        else if (!o.paths.empty()) fail(L"--update takes no paths: --update=SOURCE names the source");
        o.mode = Mode::Update;
    } else if (check) {
        if (signature) fail(L"--check-database and --signature exclude each other");
        else if (!o.paths.empty()) fail(L"--check-database takes no paths");
        o.mode = Mode::CheckDatabase;
    } else if (allow) {
        if (signature) fail(L"--allow and --signature exclude each other");
        else if (o.paths.empty()) fail(L"--allow needs a file");
        o.mode = Mode::Allow;
    } else if (signature) {
        o.mode = Mode::Signature;
        if (o.paths.empty()) fail(L"--signature needs a file or folder");
    } else {
        o.mode = Mode::Scan;
        if (o.paths.empty()) fail(L"no file or folder to scan");
        if (o.hasName) fail(L"--name goes with --signature");
    }
    // Help and version pass --sampled over quietly; every other mode fails with it.
    if (o.sampled && o.mode != Mode::Signature && o.mode != Mode::Help && o.mode != Mode::Version)
        fail(L"--sampled goes with --signature");
    // timeoutSeconds is nonzero only when a sound --timeout was given, because a rejected value
    // was reset to 0.
    if (o.mode != Mode::Update && (o.force || o.timeoutSeconds)) fail(L"--force and --timeout go with --update");
    // Update's own options are limited here, so the table below covers only the signature, check
    // and allow modes; a scan uses every option.
    if (o.mode == Mode::Update && (!o.database.empty() || !o.log.empty() || !o.extensionEntry.empty() || o.memory ||
                                   o.endProcesses || o.repair || o.action != FileAction::None || o.verbose || o.hasName))
        fail(L"--update updates HVX.EVD beside ovanscan.exe and takes no option of a scan");
    if (o.quiet && o.verbose) fail(L"--quiet and --verbose exclude each other");
    if (!parsed.error.empty()) return parsed;

    // An option the chosen mode would pass over is an error: the user meant it to do something.
    const struct {
        // Each row pairs whether an option was given with whether each of the three modes uses it.
        bool given;
        const wchar_t* option;
        bool usedBySignature, usedByCheck, usedByAllow;
    } uses[] = {
        {!o.database.empty(), L"--database", false, false, true},
        {!o.extensionEntry.empty(), L"--extension", true, false, false},
        {o.memory, L"--memory", false, false, false},
        {o.endProcesses, L"--end-processes", false, false, false},
        {o.repair, L"--repair", false, false, false},
        {o.action == FileAction::Remove, L"--remove", false, false, false},
        {o.action == FileAction::Quarantine, L"--quarantine", false, false, false},
        {!o.log.empty(), L"--log", false, false, false},
        {o.quiet, L"--quiet", false, true, true},
        {o.verbose, L"--verbose", false, false, false},
        {o.hasName, L"--name", true, false, false},
    };
    if (o.mode == Mode::Signature || o.mode == Mode::CheckDatabase || o.mode == Mode::Allow) {
        for (const auto& use : uses) {
            // Example: "--allow --log=x f" reaches the --log row with given true and usedByAllow
            // false, which fails with "--log does nothing with --allow".
            const bool used = o.mode == Mode::Signature       ? use.usedBySignature
                              : o.mode == Mode::CheckDatabase ? use.usedByCheck
                                                              : use.usedByAllow;
            // Every unused option given adds a failure, but only the first is kept, which is the
            // earliest row in the table.
            if (use.given && !used)
                fail(std::wstring(use.option) + L" does nothing with " +
                     (o.mode == Mode::Signature       ? L"--signature"
                      : o.mode == Mode::CheckDatabase ? L"--check-database"
                                                      : L"--allow"));
        }
    }
    return parsed;
}

// found is checked first, so a detection together with an error or a stop still gives 1.
int ExitCode(const Outcome& outcome) {
    if (outcome.found) return kExitFound;
    if (outcome.error || outcome.stopped) return kExitError;
    return kExitClean;
}

// OVA_VERSION_TEXT is joined to the wide literals at compile time, so it must itself be a wide
// string literal.
std::wstring VersionText() { return L"ovanscan " OVA_VERSION_TEXT L" (engine 1.3.3)"; }

// RunOvanscan splits this text at each '\n' and writes one line at a time, so the final newline
// adds no empty line.
std::wstring UsageText() {
    return L"Usage: ovanscan [options] PATH...\n"
           L"       ovanscan --signature [--name=NAME] [--sampled] FILE|FOLDER...\n"
           L"       ovanscan --allow [--database=FILE] FILE...\n"
           L"       ovanscan --check-database=FILE\n"
           L"       ovanscan --update[=SOURCE] [--force] [--timeout=SECONDS]\n"
           L"\n"
           L"Scans files and folders for the signatures of the virus database.\n"
           L"\n"
           L"  --database=FILE     the virus database (default: HVX.EVD beside ovanscan.exe)\n"
           L"  --extension=EXT     only files with this extension: BAT CMD COM DLL EXE OCX PIF SCR\n"
           L"  --memory            scan the programs of the running processes first\n"
           L"  --end-processes     end the processes started from a detected file\n"
           L"  --repair            write out the document a known dropper carries\n"
           L"  --remove            delete each detected file after the scan of its path\n"
           L"  --quarantine        move each detected file into the quarantine\n"
           L"  --log=FILE          write the complete scan report to FILE\n"
           L"  --quiet             print detection lines and errors only\n"
           L"  --verbose           print \"PATH: OK\" for every clean file as well\n"
           L"  --signature         print an exact database line NAME;SIGNATURE;SIZE;CRC32 for each file\n"
           L"  --sampled           with --signature: lines NAME;SIGNATURE of the sampled bytes alone\n"
           L"  --name=NAME         the name of those lines (default: the file's name)\n"
           L"  --allow             allow detected files as false alarms (HVX.ALW beside ovanscan.exe)\n"
           L"  --check-database=FILE  list what makes a database unsound, by line\n"
           L"  --update[=SOURCE]   install the newer signed database of SOURCE (a web address or a\n"
           L"                      folder), remembered in HVX.UPD; without SOURCE the remembered one\n"
           L"  --force             with --update: accept a database that removes more than half the entries\n"
           L"  --timeout=SECONDS   with --update: give up when no data comes for this long (default 60,\n"
           L"                      at most 1800: the 30 minutes an update may take in all)\n"
           L"  --help, --version\n"
           L"\n"
           L"Exit codes: 0 nothing found; 1 something found (a detection; a warning of --signature;\n"
           L"a fault of --check-database); 2 an error or a scan stopped with Ctrl+C.\n"
           L"--update: 0 updated or already up to date; 2 the database was left as it was.\n"
           L"A detection outranks an error.\n";
}

}  // namespace console
