// What the folder watch keeps between a change and the look at the file: each changed path waits
// until it has had no change for the quiet time, then it is handed out, the longest-quiet first
// (for a burst of new files, the order they came in). A path noticed again while it waits keeps
// one place in the queue, moved behind the others, so no file is examined twice for one burst of
// changes. Plain C++; times are milliseconds of any steady clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace guard {

class SettleQueue {
public:
    explicit SettleQueue(std::uint64_t quietMilliseconds = 1000) : quiet_(quietMilliseconds) {}

    // `path` changed at `now`.
    void Notice(const std::wstring& path, std::uint64_t now);
    // Up to `most` paths quiet since `now - quiet` or longer, quietest first; they leave the queue.
    std::vector<std::wstring> TakeSettled(std::uint64_t now, std::size_t most);
    // Milliseconds from `now` until the next path settles (0: one has); nothing when it is empty.
    std::optional<std::uint64_t> NextSettle(std::uint64_t now) const;
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

private:
    struct Item {
        std::wstring path;
        std::uint64_t lastChange;
    };
    std::uint64_t quiet_;
    std::list<Item> items_;  // by last change, oldest first
    std::unordered_map<std::wstring, std::list<Item>::iterator> where_;
};

// The files examined a short while ago, with what they looked like then, so that a late
// notification of the same write doesn't examine a file again. Entries older than `keep` go.
class RecentlyExamined {
public:
    struct Stamp {
        std::uint64_t size = 0;
        std::uint64_t lastWrite = 0;
        bool operator==(const Stamp& o) const { return size == o.size && lastWrite == o.lastWrite; }
    };
    explicit RecentlyExamined(std::uint64_t keepMilliseconds = 10000) : keep_(keepMilliseconds) {}

    // True when `path` was examined within the last `keep` ms and looked as `stamp` says.
    bool Unchanged(const std::wstring& path, const Stamp& stamp, std::uint64_t now);
    void Remember(const std::wstring& path, const Stamp& stamp, std::uint64_t now);
    std::size_t size() const { return stamps_.size(); }

private:
    void Forget(std::uint64_t now);
    struct Entry {
        Stamp stamp;
        std::uint64_t when;
    };
    std::uint64_t keep_;
    std::unordered_map<std::wstring, Entry> stamps_;
    std::deque<std::pair<std::uint64_t, std::wstring>> order_;  // (when, path), oldest first
};

// The drive letters (0 for A) set in `now` but not in `before` (GetLogicalDrives' masks), A first.
std::vector<int> ArrivedLetters(std::uint32_t before, std::uint32_t now);
// "E:\" for 4.
std::wstring DriveRoot(int letter);

}  // namespace guard
