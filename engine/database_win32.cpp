#include "engine/database_win32.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <new>

#include "engine/handles.h"
#include "engine/signature.h"

namespace {

constexpr char kDatabaseName[] = "HVX.EVD";
constexpr char kErrorTitle[] = "Error Opening Application";
constexpr char kOpenError[] = "Error opening virus database.";
constexpr char kListError[] = "Error preparing virus list.";
constexpr unsigned kErrorStyle = MB_OK | MB_ICONHAND | MB_SYSTEMMODAL;  // 4112
static_assert(kErrorStyle == 4112, "critical icon, OK only, system-modal");

// The whole file as one text; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& text) {
    UniqueFile file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return false;
    if (static_cast<unsigned long long>(size.QuadPart) >= text.max_size()) return false;
    text.resize(static_cast<std::size_t>(size.QuadPart));  // may throw std::bad_alloc
    std::size_t length = 0;
    while (length < text.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - length, 1u << 24));
        DWORD got = 0;
        if (!::ReadFile(file.get(), &text[length], chunk, &got, nullptr)) return false;
        if (got == 0) break;  // the file became shorter since its size was taken
        length += got;
    }
    text.resize(length);
    return true;
}

}  // namespace

bool IsExistingFile(const std::string& path) {
    return ::PathFileExistsA(path.c_str()) && !::PathIsDirectoryA(path.c_str());
}

std::string ProgramFolder() {
    char name[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, name, MAX_PATH);
    std::string folder(name, length < MAX_PATH ? length : 0);  // a cut-off name is no folder
    const std::size_t slash = folder.find_last_of('\\');
    folder.resize(slash == std::string::npos ? 0 : slash);
    return folder;
}

MissingDatabaseActions DefaultMissingDatabaseActions(std::function<void()> hideSplash) {
    MissingDatabaseActions actions;
    actions.hideSplash = std::move(hideSplash);
    actions.showMessage = [](const std::string& text, const std::string& title, unsigned style) {
        (void)::MessageBoxA(nullptr, text.c_str(), title.c_str(), style);  // OK is the only answer
    };
    actions.endProgram = [] { ::ExitProcess(1); };
    return actions;
}

DatabaseLoad LoadVirusDatabaseFile(const std::string& path, VirusDatabase& database,
                                   const MissingDatabaseActions& actions) {
    if (!IsExistingFile(path)) {
        database.Load({});
        if (actions.hideSplash) actions.hideSplash();
        actions.showMessage(kOpenError, kErrorTitle, kErrorStyle);
        actions.showMessage(kListError, kErrorTitle, kErrorStyle);
        actions.endProgram();
        return DatabaseLoad::Missing;
    }
    try {
        std::string text;
        if (ReadWholeFile(path, text)) {
            database.Load(text);
            return DatabaseLoad::Loaded;
        }
    } catch (const std::bad_alloc&) {
        // A database too large for memory counts as unreadable.
    }
    database.Load({});
    return DatabaseLoad::Unreadable;
}

void LoadVirusDatabase(std::function<void()> hideSplash) {
    (void)LoadVirusDatabaseFile(ProgramFolder() + "\\" + kDatabaseName, ProgramVirusDatabase(),
                                DefaultMissingDatabaseActions(std::move(hideSplash)));
}

bool VirusDatabase::FindSignature(const std::string& path) { return FindSignatureText(FileSignature(path)); }

bool FindSignature(const std::string& path) { return ProgramVirusDatabase().FindSignature(path); }
