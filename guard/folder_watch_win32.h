// The folder watch: one thread that holds a ReadDirectoryChangesW watch (overlapped, ended by a
// completion routine, so that any number of folders is served) on each watched folder and its
// subfolders, lets each changed file come to rest (guard/settle_queue.h), then opens it and takes
// its file signature. The window thread only takes the examined files (Take), after `wake` told
// it that some wait; it never waits for the watch.
//
// A file is looked at once it had no change for a second and can be opened without sharing its
// writing (a file still being written refuses that, and is looked at again a second later). A
// watch buffer overflow, and a watched folder that comes back after it was removed (or that
// appears late), lead to a look at every file of that folder. Windows build only.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/handles.h"

namespace guard {

struct ExaminedFile {
    std::wstring path;
    std::string signature;  // the file signature; empty when it couldn't be computed
};

class FolderWatch {
public:
    // `wake` runs on the watch's thread when examined files wait and none waited before; it
    // should only post a message.
    explicit FolderWatch(std::function<void()> wake, std::uint32_t quietMilliseconds = 1000);
    // Stops the thread and closes every watch.
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches these folders from now on (the thread starts with the first); none stops it.
    void SetFolders(const std::vector<std::wstring>& folders);
    // Up to `most` of the files examined since the last call, in the order they were examined.
    std::vector<ExaminedFile> Take(std::size_t most);
    // Examined files not yet taken.
    std::size_t Waiting();

    // For the benchmarks: how often the thread woke, how many files it examined.
    std::uint64_t Wakeups() const { return wakeups_; }
    std::uint64_t FilesExamined() const { return examined_; }

private:
    static DWORD WINAPI ThreadStart(void* self);
    void Run();

    class Lock {
    public:
        explicit Lock(CRITICAL_SECTION& section) : section_(section) { ::EnterCriticalSection(&section_); }
        ~Lock() { ::LeaveCriticalSection(&section_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        CRITICAL_SECTION& section_;
    };

    std::function<void()> wake_;
    std::uint32_t quiet_;
    CRITICAL_SECTION section_;
    // Under section_: the folders asked for (taken by the thread when `changed_` is signalled),
    // and the examined files waiting to be taken.
    std::vector<std::wstring> folders_;
    bool foldersChanged_ = false;
    std::vector<ExaminedFile> examinedFiles_;
    std::size_t takenUpTo_ = 0;

    UniqueKernelHandle stop_;
    UniqueKernelHandle changed_;
    UniqueKernelHandle thread_;
    std::atomic<std::uint64_t> wakeups_{0};
    std::atomic<std::uint64_t> examined_{0};
};

}  // namespace guard
