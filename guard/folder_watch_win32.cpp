#include "guard/folder_watch_win32.h"

#include <memory>
#include <unordered_set>

#include "base/folder_tree.h"
#include "base/long_path.h"
#include "engine/file_signature_win32.h"
#include "guard/settle_queue.h"

namespace guard {

namespace {

// How often a watch is checked: a folder that was removed (and maybe made again) has its watch
// made anew, one that was missing is watched once it is there.
constexpr DWORD kCheckInterval = 3000;
// Files taken from the settle queue at one time, between looks at the watches.
constexpr std::size_t kExamineBatch = 64;
// Times a file that can't be opened (held by a writer) is tried again before it is passed over.
constexpr int kMostTries = 120;
constexpr DWORD kBufferBytes = 64 * 1024;
constexpr DWORD kNotifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;

// A 64-bit millisecond clock from GetTickCount (GetTickCount64 is not on the oldest Windows),
// read by the watch's thread only.
class Clock {
public:
    std::uint64_t Now() {
        const DWORD tick = ::GetTickCount();
        high_ += tick < last_ ? (std::uint64_t(1) << 32) : 0;
        last_ = tick;
        return high_ | tick;
    }

private:
    DWORD last_ = ::GetTickCount();
    std::uint64_t high_ = 0;
};

// Which folder a handle names, to tell the watched folder from one made again under its name:
// its file index, asked of the file alone (NtQueryInformationFile, FileInternalInformation) where
// that can be had; GetFileInformationByHandle asks the volume as well, which costs more at each
// check.
bool FolderIdentity(HANDLE folder, std::uint64_t& id) {
    struct IoStatus {
        void* status;
        ULONG_PTR information;
    };
    using QueryFile = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
    static const QueryFile query = reinterpret_cast<QueryFile>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    constexpr int kFileInternalInformation = 6;
    LARGE_INTEGER index{};
    IoStatus status{};
    if (query && query(folder, &status, &index, sizeof index, kFileInternalInformation) >= 0) {
        id = std::uint64_t(index.QuadPart);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(folder, &info)) return false;
    id = (std::uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow) ^ (std::uint64_t(info.dwVolumeSerialNumber) << 40);
    return true;
}

UniqueFile OpenFolder(const std::wstring& folder, DWORD access, DWORD flags) {
    return UniqueFile(::CreateFileW(ExtendedPath(folder).c_str(), access,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

std::wstring Joined(const std::wstring& folder, const std::wstring& name) {
    return (!folder.empty() && folder.back() == L'\\' ? folder : folder + L'\\') + name;
}

bool IsEmptyFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    UniqueFind find(::FindFirstFileW(ExtendedPath(Joined(folder, L"*")).c_str(), &entry));
    if (!find) return false;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") return false;
    } while (::FindNextFileW(find.get(), &entry));
    return true;
}

// A watch reads with a completion routine, which the system runs on the watch's thread while it
// waits alertably: any number of folders is served by one wait (a wait for their events could
// serve no more than MAXIMUM_WAIT_OBJECTS).
struct Watch {
    std::wstring folder;
    UniqueFile handle;  // empty while the folder is missing
    OVERLAPPED overlapped{};
    std::unique_ptr<DWORD[]> buffer{new DWORD[kBufferBytes / sizeof(DWORD)]};
    std::uint64_t id = 0;
    bool reading = false;  // a read is out: its routine is still to run
    bool ended = false;    // its routine ran: `error` and `bytes` wait to be served
    DWORD error = 0;
    DWORD bytes = 0;

    // Runs inside the thread's alertable wait: it only notes the end, served after the wait.
    static void CALLBACK ReadEnded(DWORD error, DWORD bytes, OVERLAPPED* overlapped) {
        Watch& watch = *static_cast<Watch*>(overlapped->hEvent);  // the system leaves hEvent to the caller here
        watch.reading = false;
        watch.ended = true;
        watch.error = error;
        watch.bytes = bytes;
    }

    // Ends a read in progress (its buffer must not be written, nor its routine run, after the
    // watch is gone) and closes the folder.
    void Close() {
        if (reading) {
            (void)::CancelIo(handle.get());  // the read ends at once, cancelled or done
            while (reading) (void)::SleepEx(INFINITE, TRUE);  // until its routine ran
        }
        ended = false;
        handle.reset();
    }
    bool Read() {
        overlapped = OVERLAPPED{};
        overlapped.hEvent = this;
        ended = false;
        reading = ::ReadDirectoryChangesW(handle.get(), buffer.get(), kBufferBytes, TRUE, kNotifyFilter, nullptr,
                                          &overlapped, &Watch::ReadEnded) != FALSE;
        return reading;
    }
    bool Open() {
        handle = OpenFolder(folder, FILE_LIST_DIRECTORY, FILE_FLAG_OVERLAPPED);
        if (!handle || !FolderIdentity(handle.get(), id) || !Read()) {
            handle.reset();
            reading = false;
            return false;
        }
        return true;
    }
    // True while the path still names the folder this watch holds.
    bool StillThere() const {
        UniqueFile now = OpenFolder(folder, 0, 0);
        std::uint64_t nowId = 0;
        return now && FolderIdentity(now.get(), nowId) && nowId == id;
    }
    ~Watch() { Close(); }
};

// The thread's own state: the watches, the files waiting to settle.
class WatchThread {
public:
    // `examined` gets the files of each batch together, so that the window is woken once a batch
    // rather than once a file.
    WatchThread(std::uint32_t quiet, std::function<void(std::vector<ExaminedFile>&&)> examined)
        : queue_(quiet), examined_(std::move(examined)) {}

    void SetFolders(const std::vector<std::wstring>& folders) {
        watches_.clear();
        for (const std::wstring& folder : folders) {
            auto watch = std::make_unique<Watch>();
            watch->folder = folder;
            (void)watch->Open();  // missing now: looked for again at each check
            watches_.push_back(std::move(watch));
        }
    }

    // Serves every read whose routine ran: in the thread's wait, or in a Close's wait for its own.
    void ServeEnded(std::uint64_t now) {
        for (std::size_t i = 0; i < watches_.size(); ++i) {  // by index: serving never adds or removes a watch
            if (watches_[i]->ended) ReadDone(*watches_[i], now);
        }
    }
    bool AnyEnded() const {
        for (const auto& watch : watches_) {
            if (watch->ended) return true;
        }
        return false;
    }

    DWORD Timeout(std::uint64_t now) {
        DWORD timeout = INFINITE;
        if (const auto next = queue_.NextSettle(now)) timeout = DWORD(*next);
        if (!watches_.empty()) {
            const std::uint64_t dueCheck = lastCheck_ + kCheckInterval;
            const DWORD untilCheck = dueCheck > now ? DWORD(dueCheck - now) : 0;
            if (untilCheck < timeout) timeout = untilCheck;
        }
        return timeout;
    }

    void ReadDone(Watch& watch, std::uint64_t now) {
        watch.ended = false;
        DWORD bytes = watch.bytes;
        if (watch.error == ERROR_NOTIFY_ENUM_DIR) {
            bytes = 0;  // the system's own word for an overflow
        } else if (watch.error != ERROR_SUCCESS) {
            // The folder went (or the watch broke): made anew at the next check, looked through then.
            watch.Close();
            return;
        }
        // The names first (the buffer is read again at once), then the next read.
        std::vector<std::pair<std::wstring, bool>> changes;
        if (bytes == 0) {
            overflowed_ = true;  // more changes than the buffer held: every file is looked at
        } else {
            const auto* base = reinterpret_cast<const BYTE*>(watch.buffer.get());
            for (DWORD offset = 0; offset + sizeof(FILE_NOTIFY_INFORMATION) <= bytes;) {
                const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + offset);
                const std::size_t length = record->FileNameLength / sizeof(WCHAR);
                if (offset + offsetof(FILE_NOTIFY_INFORMATION, FileName) + record->FileNameLength > bytes) break;
                const DWORD action = record->Action;
                if (action == FILE_ACTION_ADDED || action == FILE_ACTION_MODIFIED ||
                    action == FILE_ACTION_RENAMED_NEW_NAME)
                    changes.emplace_back(std::wstring(record->FileName, length), action != FILE_ACTION_MODIFIED);
                if (record->NextEntryOffset == 0) break;
                offset += record->NextEntryOffset;
            }
        }
        if (!watch.Read()) watch.Close();
        for (auto& change : changes) {
            const std::wstring path = Joined(watch.folder, change.first);
            queue_.Notice(path, now);
            if (change.second) arrived_.insert(path);
        }
        if (overflowed_) {
            overflowed_ = false;
            LookThrough(watch.folder, now);
        }
    }

    // Every file below `folder` waits to be examined.
    void LookThrough(const std::wstring& folder, std::uint64_t now) {
        (void)WalkFolderTree(Joined(folder, L""), [&](const std::wstring& level, std::vector<std::wstring>& subfolders) {
            WIN32_FIND_DATAW entry;
            UniqueFind find(::FindFirstFileW(ExtendedPath(level + L"*").c_str(), &entry));
            if (!find) return true;
            do {
                const std::wstring name = entry.cFileName;
                if (name == L"." || name == L"..") continue;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) subfolders.push_back(name);
                } else {
                    queue_.Notice(level + name, now);
                }
            } while (::FindNextFileW(find.get(), &entry));
            return true;
        });
    }

    void Check(std::uint64_t now) {
        if (now - lastCheck_ < kCheckInterval) return;
        lastCheck_ = now;
        for (auto& watch : watches_) {
            if (watch->handle && watch->StillThere()) {
                if (!IsEmptyFolder(watch->folder)) continue;
                // Only an empty folder can have been removed. Where the system keeps a removed folder
                // until its last handle goes, and tells a watch nothing (Wine does so), the folder
                // could never be made again: the watch lets go of it for a moment. What came in that
                // moment is looked at.
                watch->Close();
                if (watch->Open() && !IsEmptyFolder(watch->folder)) LookThrough(watch->folder, now);
                continue;
            }
            // Gone, or made again: its old handle would keep a removed folder from going.
            watch->Close();
            if (watch->Open()) LookThrough(watch->folder, now);
        }
    }

    void ExamineSettled(Clock& clock) {
        std::uint64_t now = clock.Now();
        std::vector<ExaminedFile> batch;
        for (const std::wstring& path : queue_.TakeSettled(now, kExamineBatch)) {
            const bool arrived = arrived_.erase(path) != 0;
            // Without sharing the writing: a file still being written refuses this. A folder can't
            // be opened so: only when the open fails are the attributes asked for.
            UniqueFile file(::CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file) {
                const DWORD error = ::GetLastError();
                const DWORD attributes = ::GetFileAttributesW(ExtendedPath(path).c_str());
                if (attributes == INVALID_FILE_ATTRIBUTES) {
                    tries_.erase(path);  // gone again
                    continue;
                }
                if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                    // A folder made or moved in: its files came without notifications of their own.
                    if (arrived && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) LookThrough(path, now);
                    continue;
                }
                if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) continue;
                if (++tries_[path] < kMostTries) {
                    queue_.Notice(path, now);  // again once it had another quiet second
                    if (arrived) arrived_.insert(path);
                } else {
                    tries_.erase(path);
                }
                continue;
            }
            tries_.erase(path);
            // Size and time from the open file itself (no question to the volume).
            RecentlyExamined::Stamp stamp;
            LARGE_INTEGER size{};
            FILETIME written{};
            const bool stamped =
                ::GetFileSizeEx(file.get(), &size) && ::GetFileTime(file.get(), nullptr, nullptr, &written);
            if (stamped) {
                stamp.size = std::uint64_t(size.QuadPart);
                stamp.lastWrite = std::uint64_t(written.dwHighDateTime) << 32 | written.dwLowDateTime;
                if (recent_.Unchanged(path, stamp, now)) continue;  // a late notice of what was examined
            }
            // Nobody writes the file while this handle is open: its size stands.
            ExaminedFile done{path, stamped ? FileSignatureOf(file.get(), stamp.size) : FileSignatureOf(file.get())};
            file.reset();
            now = clock.Now();
            recent_.Remember(path, stamp, now);
            batch.push_back(std::move(done));
        }
        if (!batch.empty()) examined_(std::move(batch));
    }

    bool Settled(std::uint64_t now) const {
        const auto next = queue_.NextSettle(now);
        return next && *next == 0;
    }

private:
    std::vector<std::unique_ptr<Watch>> watches_;
    SettleQueue queue_;
    RecentlyExamined recent_;
    std::unordered_set<std::wstring> arrived_;
    std::unordered_map<std::wstring, int> tries_;
    std::function<void(std::vector<ExaminedFile>&&)> examined_;
    std::uint64_t lastCheck_ = 0;
    bool overflowed_ = false;
};

}  // namespace

FolderWatch::FolderWatch(std::function<void()> wake, std::uint32_t quietMilliseconds)
    : wake_(std::move(wake)), quiet_(quietMilliseconds) {
    ::InitializeCriticalSection(&section_);
    stop_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    changed_.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
}

FolderWatch::~FolderWatch() {
    if (thread_) {
        (void)::SetEvent(stop_.get());
        (void)::WaitForSingleObject(thread_.get(), INFINITE);
    }
    ::DeleteCriticalSection(&section_);
}

void FolderWatch::SetFolders(const std::vector<std::wstring>& folders) {
    {
        Lock lock(section_);
        folders_ = folders;
        foldersChanged_ = true;
    }
    (void)::SetEvent(changed_.get());
    if (!thread_ && !folders.empty() && stop_ && changed_) {
        DWORD id = 0;
        thread_.reset(::CreateThread(nullptr, 0, &FolderWatch::ThreadStart, this, 0, &id));
        // Below the window's thread: a burst of files never keeps the window from answering.
        if (thread_) (void)::SetThreadPriority(thread_.get(), THREAD_PRIORITY_BELOW_NORMAL);  // refused: the same priority
    }
}

std::vector<ExaminedFile> FolderWatch::Take(std::size_t most) {
    Lock lock(section_);
    std::vector<ExaminedFile> taken;
    while (takenUpTo_ < examinedFiles_.size() && taken.size() < most) taken.push_back(std::move(examinedFiles_[takenUpTo_++]));
    if (takenUpTo_ == examinedFiles_.size()) {
        examinedFiles_.clear();
        takenUpTo_ = 0;
    }
    return taken;
}

std::size_t FolderWatch::Waiting() {
    Lock lock(section_);
    return examinedFiles_.size() - takenUpTo_;
}

DWORD WINAPI FolderWatch::ThreadStart(void* self) {
    static_cast<FolderWatch*>(self)->Run();
    return 0;
}

void FolderWatch::Run() {
    Clock clock;
    WatchThread watch(quiet_, [this](std::vector<ExaminedFile>&& files) {
        bool first = false;
        {
            Lock lock(section_);
            first = examinedFiles_.size() == takenUpTo_;
            for (ExaminedFile& file : files) examinedFiles_.push_back(std::move(file));
        }
        examined_ += files.size();
        if (first && wake_) wake_();
    });
    const HANDLE handles[] = {stop_.get(), changed_.get()};
    for (;;) {
        // A read that ended while a watch was closed is served without waiting.
        const DWORD timeout = watch.AnyEnded() ? 0 : watch.Timeout(clock.Now());
        const DWORD result = ::WaitForMultipleObjectsEx(2, handles, FALSE, timeout, TRUE);
        ++wakeups_;
        if (result == WAIT_OBJECT_0) return;
        const std::uint64_t now = clock.Now();
        if (result == WAIT_OBJECT_0 + 1) {
            std::vector<std::wstring> folders;
            {
                Lock lock(section_);
                folders = folders_;
                foldersChanged_ = false;
            }
            watch.SetFolders(folders);
        } else if (result == WAIT_FAILED) {
            ::Sleep(100);  // not expected; keeps a broken wait from spinning
        }
        // Every read that ended, whichever the wait's result.
        watch.ServeEnded(now);
        watch.Check(now);
        if (watch.Settled(clock.Now())) watch.ExamineSettled(clock);
    }
}

}  // namespace guard
