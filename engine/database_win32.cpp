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

// Whether a database text of `size` bytes is read and loaded on two threads.
bool OnTwoThreads(std::size_t size) { return size >= kLargeDatabase && ThreadBeside::Worthwhile(); }

// One part of a file read into its place in a block.
struct PartRead {
    HANDLE file;
    PagedTextBlock* text;
    std::size_t from, size;
    std::size_t got = 0;
    bool read = false;

    static void Run(void* context) {
        PartRead& part = *static_cast<PartRead*>(context);
        part.text->Touch(part.from, part.size);
        part.read = ReadAt(part.file, part.from, part.text->data() + part.from, part.size, part.got);
    }
};

// The whole file in a block of its own pages; null when it cannot be opened, read or held. A
// large file is read in two halves at once, the second on `beside`'s thread.
std::unique_ptr<TextBlock> ReadWholeFile(const std::string& path, WorkBeside& beside) {
    const UniqueFile file = OpenForReading(path);
    if (!file) return nullptr;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return nullptr;
    if (static_cast<unsigned long long>(size.QuadPart) >= static_cast<std::size_t>(-1) / 2) return nullptr;
    std::unique_ptr<PagedTextBlock> text = PagedTextBlock::Allocate(static_cast<std::size_t>(size.QuadPart));
    if (!text) return nullptr;
    const std::size_t half = OnTwoThreads(text->size()) ? text->size() / 2 : text->size();
    PartRead first{file.get(), text.get(), 0, half}, second{file.get(), text.get(), half, text->size() - half};
    const bool secondOnThread = second.size != 0 && beside.Start(&PartRead::Run, &second);
    PartRead::Run(&first);
    if (secondOnThread) {
        beside.Wait();
    } else if (second.size != 0) {
        PartRead::Run(&second);
    }
    if (!first.read || (second.size != 0 && !second.read)) return nullptr;
    // The file may have become shorter since its size was taken.
    text->Shorten(first.got < first.size ? first.got : first.size + second.got);
    return text;
}

}  // namespace

void LoadDatabaseText(VirusDatabase& database, std::unique_ptr<TextBlock> text) {
    if (text && OnTwoThreads(text->size())) {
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
        ThreadBeside beside;
        if (std::unique_ptr<TextBlock> text = ReadWholeFile(path, beside)) {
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
