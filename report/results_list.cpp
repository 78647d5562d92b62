#include "report/results_list.h"

#include <algorithm>
#include <iterator>

#include "base/code_page.h"
#include "base/file_delete.h"
#include "base/file_identity_win32.h"
#include "base/file_read.h"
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

// A detection's row, before the list gives it an id and a tick.
ResultRow RowOf(const std::string& virusName, const std::wstring& path, bool anyFile, const FileIdentity& identity) {
    ResultRow row;
    row.virusName = virusName;
    row.path = path;
    row.identity = identity;
    row.anyFile = anyFile;
    return row;
}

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

ResultsList::Hold::~Hold() {
    for (ResultRow& row : list_.rows_.Release()) list_.ShowGuardRow(std::move(row));
}

int ResultsList::Show(const ResultRow& row) {
    return list_.AddRow(row.virusName, kInfectedIcon, row.path, LPARAM(row.id));
}

void ResultsList::AddRow(const std::string& virusName, const std::wstring& path, bool anyFile,
                         const FileIdentity& identity) {
    ResultRow row = RowOf(virusName, path, anyFile, identity);
    row.ofRun = true;
    const ResultRows::Id id = rows_.Add(std::move(row));
    if (Show(*rows_.Find(id)) < 0) (void)rows_.Remove(id);  // a row that can't be added is left out
}

void ResultsList::FileJudged(const std::wstring& path) { RemoveShown(rows_.Judged(path)); }

void ResultsList::AddGuardRow(const std::string& virusName, const std::wstring& path, bool anyFile,
                              const FileIdentity& identity, bool duringRun) {
    ResultRow row = RowOf(virusName, path, anyFile, identity);
    if (duringRun && inRun_) {
        // Listed with the run's rows, its tick shown when they are presented.
        const ResultRows::Id id = AddGuardRowInPlaceOfOld(std::move(row));
        Raised quiet(changingTicks_);
        if (id != 0 && Show(*rows_.Find(id)) < 0) (void)rows_.Remove(id);  // a row that can't be added is left out
        return;
    }
    ShowGuardRow(std::move(row));
}

ResultRows::Id ResultsList::AddGuardRowInPlaceOfOld(ResultRow row) {
    std::vector<ResultRows::Id> replaced;
    const ResultRows::Id id = rows_.AddGuardRow(std::move(row), replaced);
    Raised quiet(changingTicks_);
    RemoveShown(replaced);
    return id;
}

void ResultsList::RemoveShown(const std::vector<ResultRows::Id>& ids) {
    for (ResultRows::Id id : ids) {
        const int at = list_.FindData(LPARAM(id));
        if (at >= 0) list_.RemoveRow(at);
    }
}

void ResultsList::ShowGuardRow(ResultRow row) {
    const ResultRows::Id id = AddGuardRowInPlaceOfOld(std::move(row));
    Raised quiet(changingTicks_);
    if (id == 0) return;  // it waits for the question and what it does
    const ResultRow& added = *rows_.Find(id);
    const int at = Show(added);
    if (at < 0) {
        (void)rows_.Remove(id);  // a row that can't be added is left out
        RowsLeft();
        return;
    }
    list_.Enable(true);
    list_.SetCheckBoxes(true);
    list_.SetChecked(at, added.ticked);
    FitColumns(list_, 0);
    FitColumns(list_, kLocationColumn);
    cmdDelete_.Enable(CountTickedRows() > 0);
}

void ResultsList::SetEmptyWidths() {
    list_.SetColumnWidth(0, ui::TwipsToPixels(kNameWidthTwips));
    list_.SetColumnWidth(kLocationColumn, ui::TwipsToPixels(kLocationWidthTwips));
}

void ResultsList::ClearResults() {
    Raised quiet(changingTicks_);
    inRun_ = true;
    list_.Clear();
    rows_.BeginRun();
    list_.SetCheckBoxes(false);
    SetEmptyWidths();
    // The guard's rows the user has not dealt with stay, their ticks kept until the run presents.
    for (const ResultRow& row : rows_.Rows()) {
        if (Show(row) < 0) continue;  // the row is kept; the list shows it after the next change
    }
    list_.Enable(false);
}

void ResultsList::PresentResults() {
    Raised quiet(changingTicks_);
    inRun_ = false;
    rows_.EndRun();
    if (list_.ItemCount() > 0) {
        list_.Enable(true);
        list_.SetCheckBoxes(true);
        // Fitted once the check boxes are there: fitted before, the first column would be too
        // narrow for its names by the width of a check box.
        FitColumns(list_, 0);
        FitColumns(list_, kLocationColumn);
        for (int at = 0; at < list_.ItemCount(); ++at) {
            const ResultRow* row = rows_.Find(ResultRows::Id(list_.ItemData(at)));
            list_.SetChecked(at, row && row->ticked);
        }
        cmdDelete_.Enable(CountTickedRows() > 0);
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

void ResultsList::AttributesReset() {
    for (const ResultRow& row : rows_.Rows()) {
        if (!row.ofRun || !row.identity.known || !row.identity.changeKnown) continue;
        const UniqueFile file = OpenForReading(row.path);
        FileIdentity now;
        if (!file || !ReadFileIdentity(file.get(), now)) continue;  // judged as it is when acted on
        FileIdentity beforeReset = row.identity;
        beforeReset.changeKnown = false;  // all but the change time, which the reset moved on
        if (!SameJudgedFile(beforeReset, now)) continue;  // written since: it stays a changed file
        ResultRow& kept = *rows_.Find(row.id);
        kept.identity.changeKnown = now.changeKnown;
        kept.identity.changed = now.changed;
    }
}

void ResultsList::lvwVirFound_ItemChanged(const NMLISTVIEW& change) {
    if (changingTicks_ || change.iItem < 0 || !(change.uChanged & LVIF_STATE)) return;
    if (!((change.uNewState ^ change.uOldState) & LVIS_STATEIMAGEMASK)) return;  // selection, focus
    if (ResultRow* row = rows_.Find(ResultRows::Id(list_.ItemData(change.iItem)))) row->ticked = list_.Checked(change.iItem);
    cmdDelete_.Enable(CountTickedRows() > 0);
}

void ResultsList::cmdDelete_Click() {
    // From the question to the end of the deletion: a scan queued meanwhile would replace the rows
    // the user said Yes to, and a guard detection would be acted on unseen: both wait.
    const ui::ModalScope modal;
    const Hold hold(*this);
    if (CountTickedRows() > 0) cmdDelete_.Enable(false);
    HWND owner = ::GetAncestor(list_.hwnd(), GA_ROOT);
    const int answer = ui::MsgBox(owner, "Are you sure you want to delete selected file(s)?", "HVX Virus Scanner",
                                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1);
    if (answer == IDYES) {
        // The rows ticked as the user answered: those the question was about.
        const std::vector<ResultRows::Id> answered = rows_.Ticked();
        lblStatus_.SetText("Deleting File");
        ui::DoEvents();
        cmdDelete_.Enable(false);
        DeleteRows(answered);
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

void ResultsList::DeleteTickedFiles() { DeleteRows(rows_.Ticked()); }

void ResultsList::DeleteRows(const std::vector<ResultRows::Id>& ids) {
    Raised quiet(changingTicks_);
    std::fill(std::begin(notQuarantined_), std::end(notQuarantined_), 0);
    std::fill(std::begin(notDeleted_), std::end(notDeleted_), 0);
    Win32QuarantineFileSystem files;
    QuarantineStore store(files, quarantineFolder);
    const bool intoQuarantine = quarantineTicked && quarantineTicked();
    intoQuarantine_ = intoQuarantine;
    // Row by row in list order, each found by its id: removing a row moves those below it up.
    for (ResultRows::Id id : ids) {
        ResultRow* row = rows_.Find(id);
        const int at = list_.FindData(LPARAM(id));
        if (!row || at < 0) continue;
        if (intoQuarantine ? MoveIntoQuarantine(store, *row) : DeleteRowFile(*row)) {
            list_.RemoveRow(at);
            (void)rows_.Remove(id);
        } else {
            list_.SetChecked(at, false);
            row->ticked = false;
        }
    }
    // The store's index brought up to date now, a header per new file, so that the Quarantine
    // window lists even a large store at once.
    if (intoQuarantine) (void)store.List();
}

bool ResultsList::DeleteRowFile(const ResultRow& row) {
    switch (DeleteJudgedFile(row.path, row.identity)) {
        case JudgedDelete::Deleted: return true;
        case JudgedDelete::Changed: ++notDeleted_[int(DeleteFailure::Changed)]; return false;
        case JudgedDelete::Failed: break;
    }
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

bool ResultsList::MoveIntoQuarantine(QuarantineStore& store, const ResultRow& row) {
    const QuarantineFailure failure = store.Add(row.path, row.virusName, row.identity);
    if (failure == QuarantineFailure::None) return true;
    ++notQuarantined_[int(failure)];
    return false;
}

void ResultsList::RowsLeft() {
    if (list_.ItemCount() > 0) {
        cmdDelete_.Enable(CountTickedRows() > 0);
    } else {
        SetEmptyWidths();
        list_.Enable(false);
        cmdDelete_.Enable(false);
        Repaint(list_.hwnd());
    }
}

void ResultsList::AllowRow(int row, const AllowFile& allow) {
    if (row < 0 || row >= list_.ItemCount()) return;
    // A message of the allow list may let messages run: a guard detection waits for its end.
    const Hold hold(*this);
    const ResultRows::Id id = ResultRows::Id(list_.ItemData(row));
    const ResultRow* chosen = rows_.Find(id);
    if (!chosen) return;
    const ResultRow kept = *chosen;
    if (!allow(kept.path, kept.virusName, kept.identity)) return;
    {
        Raised quiet(changingTicks_);
        const int at = list_.FindData(LPARAM(id));
        if (at >= 0) list_.RemoveRow(at);
        (void)rows_.Remove(id);
    }
    RowsLeft();
}
