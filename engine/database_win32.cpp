#include "engine/database_win32.h"

#include <windows.h>
#include <shlwapi.h>

#include <new>
#include <utility>

#include "base/file_read.h"
#include "base/text_block_win32.h"
#include "base/work_beside_win32.h"

namespace {

constexpr char kDatabaseName[] = "HVX.EVD";
constexpr char kErrorTitle[] = "Error Opening Application";
constexpr char kOpenError[] = "Error opening virus database.";
constexpr char kListError[] = "Error preparing virus list.";
// Below this, a second thread saves less than it costs to start.
constexpr std::size_t kLargeDatabase = 1u << 20;
constexpr unsigned kErrorStyle = MB_OK | MB_ICONHAND | MB_SYSTEMMODAL;  // 4112
static_assert(kErrorStyle == 4112, "critical icon, OK only, system-modal");

// The whole file in a block of its own pages; null when it cannot be opened, read or held.
std::unique_ptr<TextBlock> ReadWholeFile(const std::string& path) {
    const UniqueFile file = OpenForReading(path);
    if (!file) return nullptr;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return nullptr;
    if (static_cast<unsigned long long>(size.QuadPart) >= static_cast<std::size_t>(-1) / 2) return nullptr;
    std::unique_ptr<PagedTextBlock> text = PagedTextBlock::Allocate(static_cast<std::size_t>(size.QuadPart));
    if (!text) return nullptr;
    std::size_t length = 0;
    if (text->size() != 0 && !ReadUpTo(file.get(), text->data(), text->size(), length)) return nullptr;
    text->Shorten(length);  // the file may have become shorter since its size was taken
    return text;
}

}  // namespace

void LoadDatabaseText(VirusDatabase& database, std::unique_ptr<TextBlock> text) {
    if (text && text->size() >= kLargeDatabase && ThreadBeside::Worthwhile()) {
        ThreadBeside beside;
        database.Load(std::move(text), &beside);
    } else {
        database.Load(std::move(text));
    }
}

void LoadDatabaseText(VirusDatabase& database, std::string&& text) {
    LoadDatabaseText(database, std::make_unique<StringTextBlock>(std::move(text)));
}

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
        if (std::unique_ptr<TextBlock> text = ReadWholeFile(path)) {
            LoadDatabaseText(database, std::move(text));  // the text itself becomes the lists' storage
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
