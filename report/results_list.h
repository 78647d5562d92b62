// The results list of the scanner panel (lvwVirFound) around a scan run: cleared when a run
// starts, filled by the walker, presented with every row ticked when the run found something;
// the Delete button deletes the files of the ticked rows after a question.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "remedies/quarantine.h"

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

    // A detection, added by the walker: the virus name, small icon 1, the full path in "Location".
    void AddRow(const std::string& virusName, const std::wstring& path);
    // The same for a file found only through a signature that every small or unreadable file has:
    // PresentResults leaves its row unticked.
    void AddUntickedRow(const std::string& virusName, const std::wstring& path);
    // A detection of the guard between runs: the row is added to the list as it stands, ticked,
    // and the list and Delete are ready for it (the rows already there keep their ticks).
    void AddTickedRow(const std::string& virusName, const std::wstring& path);

    // When this says so (the box "Quarantine Deleted Files"), Delete moves the files into the
    // quarantine at `quarantineFolder` instead of deleting them. Empty: Delete deletes.
    std::function<bool()> quarantineTicked;
    std::wstring quarantineFolder;

    // At the start of a run: no rows, no check boxes, the columns at their empty widths, the list
    // disabled.
    void ClearResults();
    // At the end of a run: with rows, the columns fitted, the list enabled with every row ticked
    // (but those added unticked) and Delete enabled when a row is ticked; without, the list and
    // Delete disabled.
    void PresentResults();
    std::int32_t CountTickedRows() const;

    // The list's item-change notification: a tick or untick by the user enables Delete exactly
    // when a row is ticked. Changes of anything but the check state, and ticks the program makes
    // itself, are passed over.
    void lvwVirFound_ItemChanged(const NMLISTVIEW& change);
    // Asks, then deletes the files of the ticked rows.
    void cmdDelete_Click();
    // Deletes (or moves into the quarantine) the file of each ticked row: the row goes when its
    // file went, else it stays unticked.
    void DeleteTickedFiles();
    // "Allow This File" of a row's context menu: `allow` is handed the row's file and virus name
    // and says whether it allowed the file; then the row leaves the list (and Delete follows the
    // ticks that are left).
    void AllowRow(int row, const std::function<bool(const std::wstring& path, const std::string& virusName)>& allow);
    // After DeleteTickedFiles into the quarantine: the number of files that stayed, by reason.
    const std::int32_t (&NotQuarantined() const)[kQuarantineFailureKinds] { return notQuarantined_; }
    // After a plain DeleteTickedFiles: the number of files that stayed, by reason.
    const std::int32_t (&NotDeleted() const)[kDeleteFailureKinds] { return notDeleted_; }

private:
    void SetEmptyWidths();
    // True when the row's file went into the quarantine; else the reason is counted.
    bool MoveIntoQuarantine(QuarantineStore& store, int row);
    // True when the row's file was deleted; else the reason is counted.
    bool DeleteRowFile(int row);

    ui::ListView& list_;
    ui::ChameleonButton& cmdDelete_;
    ui::Label& lblStatus_;
    bool changingTicks_ = false;  // ticks set by the program, not by the user
    std::vector<bool> untickedRows_;  // by row: added unticked since the run began
    std::int32_t notQuarantined_[kQuarantineFailureKinds] = {};
    std::int32_t notDeleted_[kDeleteFailureKinds] = {};
    bool intoQuarantine_ = false;  // what the last DeleteTickedFiles did
};
