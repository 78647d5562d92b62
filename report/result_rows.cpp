/*
 * Keeps the rows in a vector in the order they were added and finds them by a linear search on
 * ids. The ids come from a counter that starts at 1, so an id is never reused and 0 never names a
 * row. guardRows_ is kept in step by Add and Remove; BeginRun erases only non-guard rows, so it
 * needs no adjustment. Held guard rows sit in waiting_ until the last Release hands them back to
 * be passed to AddGuardRow again.
 */
#include "report/result_rows.h"

#include <algorithm>
#include <cwctype>
#include <utility>

// Each character is compared as it is first, then through towupper under the current C locale:
// L"C:\\A.EXE" matches L"c:\\a.exe".
bool SamePathText(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && std::towupper(std::wint_t(a[i])) != std::towupper(std::wint_t(b[i]))) return false;
    }
    return true;
}

ResultRows::Id ResultRows::Add(ResultRow row) {
    row.id = next_++;
    if (row.fromGuard) ++guardRows_;
    rows_.push_back(std::move(row));
    return rows_.back().id;
}

ResultRow* ResultRows::Find(Id id) {
    for (ResultRow& row : rows_) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

// Find only reads, so casting away const lets both forms share one search.
const ResultRow* ResultRows::Find(Id id) const { return const_cast<ResultRows*>(this)->Find(id); }

bool ResultRows::Remove(Id id) {
    const auto at = std::find_if(rows_.begin(), rows_.end(), [id](const ResultRow& row) { return row.id == id; });
    if (at == rows_.end()) return false;
    if (at->fromGuard) --guardRows_;
    rows_.erase(at);
    return true;
}

void ResultRows::BeginRun() {
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [](const ResultRow& row) { return !row.fromGuard; }),
                rows_.end());
    // The surviving guard rows are marked as not belonging to this scan, so RunCount starts at 0.
    for (ResultRow& row : rows_) row.ofRun = false;
}

std::vector<ResultRows::Id> ResultRows::Judged(const std::wstring& path) {
    std::vector<Id> gone;
    if (guardRows_ == 0) return gone;
    for (const ResultRow& row : rows_) {
        if (row.fromGuard && !row.ofRun && SamePathText(row.path, path)) gone.push_back(row.id);
    }
    // The ids are collected first and removed afterwards, because Remove erases from rows_, which
    // the loop above walks.
    for (Id id : gone) Remove(id);
    return gone;
}

void ResultRows::EndRun() {
    for (ResultRow& row : rows_) {
        if (row.ofRun && !row.fromGuard) row.ticked = !row.anyFile;
    }
}

std::int32_t ResultRows::RunCount() const {
    return std::int32_t(std::count_if(rows_.begin(), rows_.end(), [](const ResultRow& row) { return row.ofRun; }));
}

ResultRows::Id ResultRows::AddGuardRow(ResultRow row, std::vector<Id>& replaced) {
    replaced.clear();
    row.fromGuard = true;
    row.ofRun = false;
    row.ticked = !row.anyFile;
    // A held row is not yet compared with the older rows; that happens when Release hands it back
    // and it comes through here again. Until then, replaced stays empty and the 0 returned means
    // the row is waiting.
    if (Held()) {
        waiting_.push_back(std::move(row));
        return 0;
    }
    for (const ResultRow& old : rows_) {
        if (old.fromGuard && SamePathText(old.path, row.path)) replaced.push_back(old.id);
    }
    for (Id id : replaced) Remove(id);
    return Add(std::move(row));
}

std::vector<ResultRow> ResultRows::Release() {
    // After two Holds, the first Release returns nothing and the second returns every waiting row;
    // a Release without a hold returns the waiting rows at once.
    if (holds_ > 0) --holds_;
    if (holds_ > 0) return {};
    return std::exchange(waiting_, {});
}

std::vector<ResultRows::Id> ResultRows::Ticked() const {
    std::vector<Id> ids;
    for (const ResultRow& row : rows_) {
        if (row.ticked) ids.push_back(row.id);
    }
    return ids;
}
