#include "console/options.h"

#include "base/version.h"
#include "scan/extensions.h"

namespace console {

namespace {

// The text after "--switch=" when `argument` is that switch with a value.
bool ValueOf(const std::wstring& argument, const wchar_t* name, std::wstring& value) {
    const std::wstring prefix = std::wstring(name) + L"=";
    if (argument.compare(0, prefix.size(), prefix) != 0) return false;
    value = argument.substr(prefix.size());
    return true;
}

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z') c = wchar_t(c - L'a' + L'A');
    return text;
}

// The extension list's entry for "EXE", "exe", ".exe" or "*.EXE"; empty when there is none.
std::string ExtensionEntry(std::wstring extension) {
    extension = Upper(extension);
    if (extension.compare(0, 2, L"*.") == 0) extension.erase(0, 2);
    else if (extension.compare(0, 1, L".") == 0) extension.erase(0, 1);
    for (const char* entry : kExtensionEntries) {
        const std::string pattern(entry + 2, entry + 5);  // "EXE" of "*.EXE - Application"
        if (extension == std::wstring(pattern.begin(), pattern.end())) return entry;
    }
    return std::string();
}

}  // namespace

ParsedOptions ParseArguments(const std::vector<std::wstring>& arguments) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    bool signature = false, help = false, version = false, switchesEnded = false;
    const auto fail = [&](const std::wstring& text) {
        if (parsed.error.empty()) parsed.error = text;
    };

    for (const std::wstring& argument : arguments) {
        std::wstring value;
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
        } else if (argument == L"--memory") {
            o.memory = true;
        } else if (argument == L"--end-processes") {
            o.endProcesses = true;
        } else if (argument == L"--repair") {
            o.repair = true;
        } else if (argument == L"--remove" || argument == L"--quarantine") {
            const FileAction action = argument == L"--remove" ? FileAction::Remove : FileAction::Quarantine;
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
        } else if (ValueOf(argument, L"--check-database", value)) {
            if (value.empty()) fail(L"--check-database needs a file: --check-database=FILE");
            o.checkDatabase = value;
        } else {
            fail(L"unknown option \"" + argument + L"\"");
        }
    }
    if (!parsed.error.empty()) return parsed;

    const bool check = !o.checkDatabase.empty();
    if (help) {
        o.mode = Mode::Help;
    } else if (version) {
        o.mode = Mode::Version;
    } else if (check) {
        if (signature) fail(L"--check-database and --signature exclude each other");
        else if (!o.paths.empty()) fail(L"--check-database takes no paths");
        o.mode = Mode::CheckDatabase;
    } else if (signature) {
        o.mode = Mode::Signature;
        if (o.paths.empty()) fail(L"--signature needs a file or folder");
    } else {
        o.mode = Mode::Scan;
        if (o.paths.empty()) fail(L"no file or folder to scan");
        if (o.hasName) fail(L"--name goes with --signature");
    }
    if (o.quiet && o.verbose) fail(L"--quiet and --verbose exclude each other");
    return parsed;
}

int ExitCode(const Outcome& outcome) {
    if (outcome.found) return kExitFound;
    if (outcome.error || outcome.stopped) return kExitError;
    return kExitClean;
}

std::wstring VersionText() { return L"ovanscan " OVA_VERSION_TEXT L" (engine 1.3.3)"; }

std::wstring UsageText() {
    return L"Usage: ovanscan [options] PATH...\n"
           L"       ovanscan --signature [--name=NAME] FILE|FOLDER...\n"
           L"       ovanscan --check-database=FILE\n"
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
           L"  --signature         print a database line NAME;SIGNATURE for each file\n"
           L"  --name=NAME         the name of those lines (default: the file's name)\n"
           L"  --check-database=FILE  list what makes a database unsound, by line\n"
           L"  --help, --version\n"
           L"\n"
           L"Exit codes: 0 nothing found; 1 something found (a detection; a warning of --signature;\n"
           L"a fault of --check-database); 2 an error or a scan stopped with Ctrl+C.\n"
           L"A detection outranks an error.\n";
}

}  // namespace console
