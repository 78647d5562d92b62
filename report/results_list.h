// The results list of the scanner panel (lvwVirFound) around a scan run: cleared when a run
// starts (but for the guard's detections the user has not dealt with), filled by the walker,
// presented with every row of the run ticked when the run found something; the Delete button
// deletes the files of the ticked rows after a question, each only while it is the file that was
// judged. The rows themselves are kept in a ResultRows (report/result_rows.h), each row's id
// with its row of the list control.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/file_identity.h"
#include "remedies/quarantine.h"
#include "report/result_rows.h"

#include "ui/chameleon_button.h"
#include "ui/controls.h"

// Every column of a list, for FitColumns.
constexpr int kAllColumns = -1;

// Makes a column (zero-based; kAllColumns: each in turn) as wide as its widest entry
// (LVM_SETCOLUMNWIDTH with LVSCW_AUTOSIZE), then repaints the list.
void FitColumns(ui::ListView& list, int column = kAllColumns);

// Sets the file's attributes to normal, so that read-only, hidden or system don't refuse the
// delete (not tested), and deletes it. True when the file was deleted.
bool DeleteInfectedFile(const std::wstring& path);

class ResultsList {
public:
    // The controls of the main window this works on; they outlive it.
    ResultsList(ui::ListView& lvwVirFound, ui::ChameleonButton& cmdDelete, ui::Label& lblStatus)
        : list_(lvwVirFound), cmdDelete_(cmdDelete), lblStatus_(lblStatus) {}

    // A detection of the running scan, added by the walker: the virus name, small icon 1, the
    // full path in "Location"; `identity` is what identifies the file that was judged. Ticked
    // when the scan presents its rows, unless found only through a signature that every small
    // or unreadable file has (`anyFile`).
    void AddRow(const std::string& virusName, const std::wstring& path, bool anyFile, const FileIdentity& identity);
    // The same for a file that nothing identifies (it is acted on as it stands).
    void AddRow(const std::string& virusName, const std::wstring& path) { AddRow(virusName, path, false, {}); }
    void AddUntickedRow(const std::string& virusName, const std::wstring& path) { AddRow(virusName, path, true, {}); }
    // The running scan judged the file at `path`: a guard row of that file, kept from before the
    // scan, goes (the scan's row, if any, takes its place).
    void FileJudged(const std::wstring& path);
    // A detection of the guard. Kept across scans until the user deals with it or a scan judges its
    // file again, and never counted as a scan's detection. During a scan (`duringRun`) it is listed
    // with the run's rows and ticked when they are presented; between scans it is added to the list
    // as it stands, ticked (unless `anyFile`), and the list and Delete are ready for it; the rows
    // already there keep their ticks. While Delete's question is open or its files are being
    // acted on, it waits and comes in once that is over.
    void AddGuardRow(const std::string& virusName, const std::wstring& path, bool anyFile, const FileIdentity& identity,
                     bool duringRun);
    // A guard detection between scans of a file that nothing identifies.
    void AddTickedRow(const std::string& virusName, const std::wstring& path) {
        AddGuardRow(virusName, path, false, {}, false);
    }

    // When this says so (the box "Quarantine Deleted Files"), Delete moves the files into the
    // quarantine at `quarantineFolder` instead of deleting them. Empty: Delete deletes.
    std::function<bool()> quarantineTicked;
    std::wstring quarantineFolder;

    // At the start of a run: only the guard rows that wait for the user stay; no check boxes, the
    // columns at their empty widths (fitted to the rows that stay), the list disabled.
    void ClearResults();
    // At the end of a run: with rows, the columns fitted, the list enabled with every row of the
    // run ticked (but those found through a catch-all signature), guard rows as they were ticked,
    // and Delete enabled when a row is ticked; without, the list and Delete disabled.
    void PresentResults();
    std::int32_t CountTickedRows() const;
    // The rows the last (or running) scan added: its "Files Detected".
    std::int32_t RunRowCount() const { return rows_.RunCount(); }
    // After the hidden-file recovery reset attributes in the scanned tree: a row of the run whose
    // file is otherwise as it was judged takes the change time that reset gave it.
    void AttributesReset();

    // The list's item-change notification: a tick or untick by the user is kept with its row and
    // enables Delete exactly when a row is ticked. Changes of anything but the check state, and
    // ticks the program makes itself, are passed over.
    void lvwVirFound_ItemChanged(const NMLISTVIEW& change);
    // Asks, then deletes the files of the rows ticked when the user answered.
    void cmdDelete_Click();
    // Deletes (or moves into the quarantine) the file of each ticked row: the row goes when its
    // file went, else it stays unticked. A file that is not the one judged is left as it is.
    void DeleteTickedFiles();
    // "Allow This File" of a row's context menu: `allow` is handed the row's file, virus name and
    // what identifies the file that was judged, and says whether it allowed the file; then the row
    // leaves the list (and Delete follows the ticks that are left).
    using AllowFile =
        std::function<bool(const std::wstring& path, const std::string& virusName, const FileIdentity& identity)>;
    void AllowRow(int row, const AllowFile& allow);
    // After DeleteTickedFiles into the quarantine: the number of files that stayed, by reason.
    const std::int32_t (&NotQuarantined() const)[kQuarantineFailureKinds] { return notQuarantined_; }
    // After a plain DeleteTickedFiles: the number of files that stayed, by reason.
    const std::int32_t (&NotDeleted() const)[kDeleteFailureKinds] { return notDeleted_; }

private:
    // Guard detections wait from the construction to the end of a question and what it does.
    class Hold {
    public:
        explicit Hold(ResultsList& list) : list_(list) { list_.rows_.Hold(); }
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        ResultsList& list_;
    };

    void SetEmptyWidths();
    // Adds the row to the list control; its list row, or -1.
    int Show(const ResultRow& row);
    void ShowGuardRow(ResultRow row);
    // Adds a guard row to the rows, taking out of the list control the older row of its file;
    // its id, or 0 while it waits for a question.
    ResultRows::Id AddGuardRowInPlaceOfOld(ResultRow row);
    // Takes the rows' list rows out of the list control.
    void RemoveShown(const std::vector<ResultRows::Id>& ids);
    // After rows left the list: Delete follows the ticks that are left, an empty list is disabled.
    void RowsLeft();
    void DeleteRows(const std::vector<ResultRows::Id>& ids);
    // True when the row's file went into the quarantine; else the reason is counted.
    bool MoveIntoQuarantine(QuarantineStore& store, const ResultRow& row);
    // True when the row's file was deleted; else the reason is counted.
    bool DeleteRowFile(const ResultRow& row);

    ui::ListView& list_;
    ui::ChameleonButton& cmdDelete_;
    ui::Label& lblStatus_;
    ResultRows rows_;
    bool changingTicks_ = false;  // ticks set by the program, not by the user
    std::int32_t notQuarantined_[kQuarantineFailureKinds] = {};
    std::int32_t notDeleted_[kDeleteFailureKinds] = {};
    bool intoQuarantine_ = false;  // what the last DeleteTickedFiles did
    bool inRun_ = false;           // from ClearResults to PresentResults
};
