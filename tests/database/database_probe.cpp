// Console tool around the database code, for checks from outside the program.
//
//   database_probe check DATABASE LIST
//     Loads DATABASE (a missing one is reported, the program is not ended), prints every entry,
//     then looks up each file named in LIST (one path a line) in order. Output lines:
//       LOAD Loaded|Unreadable|Missing
//       ENTRIES <count>
//       E <name> <signature>                     one per entry, in file order
//       F <found 0|1> <LastVirusName> <file signature>   one per file
//     Texts are written as hexadecimal bytes ("-" for the empty text), so any byte survives.
//
//   database_probe start
//     Start-up as the program does it: LoadVirusDatabase from this executable's folder, with
//     the real message boxes and end of the process. Prints "SPLASH HIDDEN" when it would hide
//     the splash, and "LOADED <count>" if the program goes on.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/database_win32.h"
#include "shell/missing_database.h"
#include "engine/signature.h"

namespace {

std::string Hex(std::string_view text) {
    if (text.empty()) return "-";
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

int Check(const std::string& databasePath, const std::string& listPath) {
    MissingDatabaseActions actions;
    actions.showMessage = [](const std::string& text, const std::string&, unsigned) {
        std::printf("MESSAGE %s\n", Hex(text).c_str());
    };
    actions.endProgram = [] {};
    VirusDatabase db;
    const DatabaseLoad result = LoadVirusDatabaseFile(databasePath, db, actions);
    std::printf("LOAD %s\n", result == DatabaseLoad::Loaded       ? "Loaded"
                             : result == DatabaseLoad::Unreadable ? "Unreadable"
                                                                  : "Missing");
    std::printf("ENTRIES %u\n", unsigned(db.size()));
    for (std::size_t i = 0; i < db.size(); ++i)
        std::printf("E %s %s\n", Hex(db.VirusNames()[i]).c_str(), Hex(db.VirusSignatures()[i]).c_str());

    std::ifstream list(listPath, std::ios::binary);
    if (!list) return 2;
    std::string path;
    while (std::getline(list, path)) {
        if (!path.empty() && path.back() == '\r') path.pop_back();
        if (path.empty()) continue;
        const bool found = db.FindSignature(path);
        std::printf("F %d %s %s\n", found ? 1 : 0, Hex(db.LastVirusName()).c_str(), Hex(FileSignature(path)).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "check" && argc == 4) return Check(argv[2], argv[3]);
    if (mode == "start" && argc == 2) {
        LoadVirusDatabase(shell::ProgramMissingDatabaseActions([] {
            std::printf("SPLASH HIDDEN\n");
            std::fflush(stdout);
        }));
        std::printf("LOADED %u\n", unsigned(VirusNames().size()));
        return 0;
    }
    std::fprintf(stderr, "usage: database_probe check DATABASE LIST | database_probe start\n");
    return 2;
}
