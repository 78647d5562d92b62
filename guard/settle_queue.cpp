/*
 * The settle queue is a list ordered by last change plus a map from path to its list node, so a
 * repeated notice moves one node to the back and TakeSettled looks only at the front.
 * RecentlyExamined pairs a path-to-stamp map with a time-ordered deque that Forget trims before
 * each lookup or insertion. ArrivedLetters and DriveRoot turn drive masks into roots.
 */
#include "guard/settle_queue.h"

namespace guard {

void SettleQueue::Notice(const std::wstring& path, std::uint64_t now) {
    const auto found = where_.find(path);
    if (found != where_.end()) {
        // Still changing: behind the others again, with its new time.
        found->second->lastChange = now;
        // Splice moves the node without invalidating its iterator, so the entry in `where_` stays
        // right and the list stays ordered by last change.
        items_.splice(items_.end(), items_, found->second);
        return;
    }
    items_.push_back({path, now});
    where_.emplace(path, std::prev(items_.end()));
}

std::vector<std::wstring> SettleQueue::TakeSettled(std::uint64_t now, std::size_t most) {
    std::vector<std::wstring> settled;
    // The list is oldest first, so the first path still unsettled ends the loop: quiet 1000, front
    // changed at 5000, now 5800 takes nothing.
    while (!items_.empty() && settled.size() < most) {
        Item& first = items_.front();
        // A clock that went back counts as no time passed.
        if (now < first.lastChange || now - first.lastChange < quiet_) break;
        // Erased before the path is moved out, since the lookup uses `first.path`.
        where_.erase(first.path);
        settled.push_back(std::move(first.path));
        items_.pop_front();
    }
    return settled;
}

std::optional<std::uint64_t> SettleQueue::NextSettle(std::uint64_t now) const {
    if (items_.empty()) return std::nullopt;
    const std::uint64_t due = items_.front().lastChange + quiet_;
    // Last change 5000, quiet 1000: at 5800 this gives 200, at 6200 it gives 0.
    return due > now ? due - now : 0;
}

bool RecentlyExamined::Unchanged(const std::wstring& path, const Stamp& stamp, std::uint64_t now) {
    Forget(now);
    const auto found = stamps_.find(path);
    return found != stamps_.end() && found->second.stamp == stamp;
}

void RecentlyExamined::Remember(const std::wstring& path, const Stamp& stamp, std::uint64_t now) {
    Forget(now);
    // Only the latest stamp is kept, but each call adds an order entry, so one path can appear
    // several times in `order_`.
    stamps_[path] = {stamp, now};
    order_.emplace_back(now, path);
}

void RecentlyExamined::Forget(std::uint64_t now) {
    // Strictly older than `keep`: with keep 10000, an entry made at 0 survives at 10000 and goes
    // at 10001; a clock that went back stops the trimming.
    while (!order_.empty() && now >= order_.front().first && now - order_.front().first > keep_) {
        const auto found = stamps_.find(order_.front().second);
        // Remembered again later: that later entry of the order removes it.
        if (found != stamps_.end() && found->second.when == order_.front().first) stamps_.erase(found);
        order_.pop_front();
    }
}

std::vector<int> ArrivedLetters(std::uint32_t before, std::uint32_t now) {
    std::vector<int> letters;
    // Before 0b00100 (C) and now 0b10100 leave bit 4, so E (4) is reported.
    const std::uint32_t arrived = now & ~before;
    for (int letter = 0; letter < 26; ++letter) {
        if (arrived & (1u << letter)) letters.push_back(letter);
    }
    return letters;
}

std::wstring DriveRoot(int letter) { return std::wstring(1, wchar_t(L'A' + letter)) + L":\\"; }

}  // namespace guard
