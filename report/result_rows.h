// The rows of the results list as the program keeps them, apart from the list control: each row
// with its own tick, what found it, and what identifies the file that was judged. The list
// control shows them (report/results_list.h); this decides which rows there are and which are
// ticked. Plain C++.
//
// - A scan's rows are those of that scan: a new scan drops the rows of the last one and counts
//   only its own. A guard detection is kept across scans until the user deals with it (Delete,
//   "Allow This File") or a scan judges its file again; that scan's row, if any, takes its place.
// - A row's tick is its own and moves with it whatever is added or removed around it. The
//   program ticks a row once, when it is presented (a scan's rows at the end of the scan, a guard
//   row when it arrives), never one found only through a catch-all signature.
// - While the user is asked about the rows and they are acted on (Hold), guard detections wait,
//   and come in only once that is over (Release).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file_identity.h"

struct ResultRow {
    std::uint64_t id = 0;  // given by ResultRows::Add; never 0 for a row that is there
    std::string virusName;
    std::wstring path;
    FileIdentity identity;  // of the file that was judged
    bool ticked = false;
    bool anyFile = false;    // found only through a signature every small or unreadable file has
    bool fromGuard = false;  // a guard detection: kept across scans
    bool ofRun = false;      // added by the scan that runs or ran last: its "Files Detected"
};

class ResultRows {
public:
    using Id = std::uint64_t;

    // Adds a row at the end (its id is given here); returns the id.
    Id Add(ResultRow row);
    // The row with this id; nullptr when there is none.
    ResultRow* Find(Id id);
    const ResultRow* Find(Id id) const;
    // False when there was no such row.
    bool Remove(Id id);
    // In the order they were added.
    const std::vector<ResultRow>& Rows() const { return rows_; }
    std::size_t Count() const { return rows_.size(); }

    // A scan starts: the rows of earlier scans go; guard rows stay, none counted as the new scan's.
    void BeginRun();
    // The running scan judged the file at `path`: the kept guard rows of that path go (their ids
    // are returned, for the list to drop them too). Paths are told apart regardless of the case
    // of their letters.
    std::vector<Id> Judged(const std::wstring& path);
    // The scan is over: each of its rows is ticked, but those found only through a catch-all
    // signature. Guard rows keep their ticks.
    void EndRun();
    // The scan's own detections (for its report and finish window).
    std::int32_t RunCount() const;

    // A guard detection between scans: added ticked (unticked when found only through a catch-all
    // signature); an older guard row of the same path (its file judged again) goes, and its id
    // is put in `replaced`. While held, it waits instead (returns 0).
    Id AddGuardRow(ResultRow row, std::vector<Id>& replaced);

    // From the question about the ticked rows to the end of acting on them (nested holds count).
    void Hold() { ++holds_; }
    bool Held() const { return holds_ > 0; }
    // Ends one hold; when the last ends, the guard detections that waited are handed back in the
    // order they came (for AddGuardRow).
    std::vector<ResultRow> Release();

    // The ids of the ticked rows, in list order.
    std::vector<Id> Ticked() const;

private:
    std::vector<ResultRow> rows_;
    std::vector<ResultRow> waiting_;
    std::size_t guardRows_ = 0;  // of rows_: a scan's walk asks Judged for every file
    Id next_ = 1;
    int holds_ = 0;
};

// True when two paths name the same file as far as their text tells: equal but for the case of
// their letters.
bool SamePathText(const std::wstring& a, const std::wstring& b);
