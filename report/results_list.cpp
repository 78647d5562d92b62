#include "report/results_list.h"

#include <algorithm>
#include <iterator>

#include "base/code_page.h"
#include "base/file_delete.h"
#include "remedies/quarantine_win32.h"
#include "ui/dpi.h"
#include "ui/message_pump.h"
#include "ui/modal.h"
#include "ui/msgbox.h"

namespace {

constexpr int kLocationColumn = 1;
constexpr int kInfectedIcon = 0;  // image 1 of ilsGlobal
// The empty list's columns, in twips: together the width of the list.
constexpr int kNameWidthTwips = 2000;
constexpr int kLocationWidthTwips = 5575;

// Sets a flag for as long as it lives.
class Raised {
public:
    explicit Raised(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~Raised() { flag_ = before_; }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

private:
    bool& flag_;
    bool before_;
};

void Repaint(HWND window) { ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }

}  // namespace

void FitColumns(ui::ListView& list, int column) {
    const int first = column == kAllColumns ? 0 : column;
    const int last = column == kAllColumns ? list.ColumnCount() - 1 : column;
    for (int c = first; c <= last; ++c) {
        ::SendMessageA(list.hwnd(), LVM_SETCOLUMNWIDTH, WPARAM(c), LPARAM(LVSCW_AUTOSIZE));
    }
    Repaint(list.hwnd());
}

bool DeleteInfectedFile(const std::wstring& path) { return ForceDeleteFile(path); }

void ResultsList::AddRow(const std::string& virusName, const std::wstring& path) {
    (void)list_.AddRow(virusName, kInfectedIcon, path);  // a row that can't be added is left out
}

void ResultsList::AddUntickedRow(const std::string& virusName, const std::wstring& path) {
    const int row = list_.AddRow(virusName, kInfectedIcon, path);
    if (row < 0) return;  // a row that can't be added is left out
    if (std::size_t(row) >= untickedRows_.size()) untickedRows_.resize(std::size_t(row) + 1);
    untickedRows_[std::size_t(row)] = true;
}

void ResultsList::AddTickedRow(const std::string& virusName, const std::wstring& path) {
    Raised quiet(changingTicks_);
    const int row = list_.AddRow(virusName, kInfectedIcon, path);
    if (row < 0) return;  // a row that can't be added is left out
    list_.Enable(true);
    list_.SetCheckBoxes(true);
    list_.SetChecked(row, true);
    FitColumns(list_, 0);
    FitColumns(list_, kLocationColumn);
    cmdDelete_.Enable(true);
}

void ResultsList::SetEmptyWidths() {
    list_.SetColumnWidth(0, ui::TwipsToPixels(kNameWidthTwips));
    list_.SetColumnWidth(kLocationColumn, ui::TwipsToPixels(kLocationWidthTwips));
}

void ResultsList::ClearResults() {
    Raised quiet(changingTicks_);
    list_.Clear();
    untickedRows_.clear();
    list_.SetCheckBoxes(false);
    SetEmptyWidths();
    list_.Enable(false);
}

void ResultsList::PresentResults() {
    Raised quiet(changingTicks_);
    if (list_.ItemCount() > 0) {
        list_.Enable(true);
        list_.SetCheckBoxes(true);
        // Fitted once the check boxes are there: fitted before, the first column would be too
        // narrow for its names by the width of a check box.
        FitColumns(list_, 0);
        FitColumns(list_, kLocationColumn);
        bool leftUnticked = false;
        for (int row = 0; row < list_.ItemCount(); ++row) {
            const bool unticked = std::size_t(row) < untickedRows_.size() && untickedRows_[std::size_t(row)];
            if (!unticked) list_.SetChecked(row, true);
            leftUnticked = leftUnticked || unticked;
        }
        cmdDelete_.Enable(!leftUnticked || CountTickedRows() > 0);
    } else {
        SetEmptyWidths();
        list_.Enable(false);
        cmdDelete_.Enable(false);
    }
}

std::int32_t ResultsList::CountTickedRows() const {
    std::int32_t ticked = 0;
    const int rows = list_.ItemCount();
    for (int row = 0; row < rows; ++row) {
        if (list_.Checked(row)) ++ticked;
    }
    return ticked;
}

void ResultsList::lvwVirFound_ItemChanged(const NMLISTVIEW& change) {
    if (changingTicks_ || change.iItem < 0 || !(change.uChanged & LVIF_STATE)) return;
    if (!((change.uNewState ^ change.uOldState) & LVIS_STATEIMAGEMASK)) return;  // selection, focus
    cmdDelete_.Enable(CountTickedRows() > 0);
}

void ResultsList::cmdDelete_Click() {
    // From the question to the end of the deletion: a scan queued meanwhile would replace the rows
    // the user said Yes to.
    const ui::ModalScope modal;
    if (CountTickedRows() > 0) cmdDelete_.Enable(false);
    HWND owner = ::GetAncestor(list_.hwnd(), GA_ROOT);
    const int answer = ui::MsgBox(owner, "Are you sure you want to delete selected file(s)?", "HVX Virus Scanner",
                                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1);
    if (answer == IDYES) {
        lblStatus_.SetText("Deleting File");
        ui::DoEvents();
        cmdDelete_.Enable(false);
        DeleteTickedFiles();
        // Once for the whole Delete: how many files stayed, and why.
        const std::string stayed = intoQuarantine_ ? NotQuarantinedText(notQuarantined_) : NotDeletedText(notDeleted_);
        if (!stayed.empty()) (void)ui::MsgBox(owner, stayed, "HVX Virus Scanner", MB_OK | MB_ICONEXCLAMATION);
    } else {
        cmdDelete_.Enable(true);
    }
    if (list_.ItemCount() > 0) {
        list_.Enable(true);
    } else {
        list_.Enable(false);
        Repaint(list_.hwnd());
    }
    lblStatus_.SetText("");
}

void ResultsList::DeleteTickedFiles() {
    Raised quiet(changingTicks_);
    std::fill(std::begin(notQuarantined_), std::end(notQuarantined_), 0);
    std::fill(std::begin(notDeleted_), std::end(notDeleted_), 0);
    Win32QuarantineFileSystem files;
    QuarantineStore store(files, quarantineFolder);
    const bool intoQuarantine = quarantineTicked && quarantineTicked();
    intoQuarantine_ = intoQuarantine;
    // Each pass takes the first ticked row from the top. The rows above the last one handled are
    // all unticked, so the search may start there: removing a row moves the rows below it up, and
    // a row the list refuses to untick can't hold the loop.
    int from = 0;
    for (;;) {
        const int rows = list_.ItemCount();
        int row = from;
        while (row < rows && !list_.Checked(row)) ++row;
        if (row >= rows) break;
        if (intoQuarantine ? MoveIntoQuarantine(store, row) : DeleteRowFile(row)) {
            list_.RemoveRow(row);
            from = row;
        } else {
            list_.SetChecked(row, false);
            from = row + 1;
        }
    }
    // The store's index brought up to date now, a header per new file, so that the Quarantine
    // window lists even a large store at once.
    if (intoQuarantine) (void)store.List();
}

bool ResultsList::DeleteRowFile(int row) {
    if (DeleteInfectedFile(list_.ItemTextW(row, kLocationColumn))) return true;
    switch (::GetLastError()) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE: ++notDeleted_[int(DeleteFailure::InUse)]; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: ++notDeleted_[int(DeleteFailure::AccessDenied)]; break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: ++notDeleted_[int(DeleteFailure::Missing)]; break;
        default: ++notDeleted_[int(DeleteFailure::Other)]; break;
    }
    return false;
}

bool ResultsList::MoveIntoQuarantine(QuarantineStore& store, int row) {
    const QuarantineFailure failure =
        store.Add(list_.ItemTextW(row, kLocationColumn), NarrowAnsi(list_.ItemTextW(row, 0)));
    if (failure == QuarantineFailure::None) return true;
    ++notQuarantined_[int(failure)];
    return false;
}

void ResultsList::AllowRow(int row,
                           const std::function<bool(const std::wstring& path, const std::string& virusName)>& allow) {
    if (row < 0 || row >= list_.ItemCount()) return;
    if (!allow(list_.ItemTextW(row, kLocationColumn), NarrowAnsi(list_.ItemTextW(row, 0)))) return;
    {
        Raised quiet(changingTicks_);
        list_.RemoveRow(row);
        if (std::size_t(row) < untickedRows_.size()) untickedRows_.erase(untickedRows_.begin() + row);
    }
    if (list_.ItemCount() > 0) {
        cmdDelete_.Enable(CountTickedRows() > 0);
    } else {
        SetEmptyWidths();
        list_.Enable(false);
        cmdDelete_.Enable(false);
        Repaint(list_.hwnd());
    }
}
