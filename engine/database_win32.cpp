#include "engine/database_win32.h"

#include <windows.h>
#include <shlwapi.h>

#include <new>
#include <utility>

#include "base/file_read.h"

namespace {

constexpr char kDatabaseName[] = "HVX.EVD";
constexpr char kErrorTitle[] = "Error Opening Application";
constexpr char kOpenError[] = "Error opening virus database.";
constexpr char kListError[] = "Error preparing virus list.";
constexpr unsigned kErrorStyle = MB_OK | MB_ICONHAND | MB_SYSTEMMODAL;  // 4112
static_assert(kErrorStyle == 4112, "critical icon, OK only, system-modal");

// The whole file as one text; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& text) {
    const UniqueFile file = OpenForReading(path);
    if (!file) return false;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return false;
    if (static_cast<unsigned long long>(size.QuadPart) >= text.max_size()) return false;
    text.resize(static_cast<std::size_t>(size.QuadPart));  // may throw std::bad_alloc
    std::size_t length = 0;
    if (!text.empty() && !ReadUpTo(file.get(), &text[0], text.size(), length)) return false;
    text.resize(length);  // the file may have become shorter since its size was taken
    return true;
}

}  // namespace

bool IsExistingFile(const std::string& path) {
    return ::PathFileExistsA(path.c_str()) && !::PathIsDirectoryA(path.c_str());
}

DatabaseLoad LoadVirusDatabaseFile(const std::string& path, VirusDatabase& database,
                                   const MissingDatabaseActions& actions) {
    if (!IsExistingFile(path)) {
        database.Load(std::string());
        if (actions.hideSplash) actions.hideSplash();
        actions.showMessage(kOpenError, kErrorTitle, kErrorStyle);
        actions.showMessage(kListError, kErrorTitle, kErrorStyle);
        actions.endProgram();
        return DatabaseLoad::Missing;
    }
    try {
        std::string text;
        if (ReadWholeFile(path, text)) {
            database.Load(std::move(text));  // the text itself becomes the lists' storage
            return DatabaseLoad::Loaded;
        }
    } catch (const std::bad_alloc&) {
        // A database too large for memory counts as unreadable.
    }
    database.Load(std::string());
    return DatabaseLoad::Unreadable;
}

void LoadVirusDatabase(const MissingDatabaseActions& actions) {
    (void)LoadVirusDatabaseFile(ProgramFolder() + "\\" + kDatabaseName, ProgramVirusDatabase(), actions);
}
