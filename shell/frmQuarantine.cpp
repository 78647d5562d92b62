/*
 * Shows the quarantine store at folder_ in a window with a virtual list and lets the user restore
 * or delete the selected entries. Refresh reads the entries through a QuarantineStore, and
 * MakeTexts flattens them into texts_, three strings a row. The list asks for each cell with
 * LVN_GETDISPINFOW, which RowText answers from texts_. Restore and Delete take the selected row
 * numbers as indices into entries_ and open a store of their own for the work. Each ends with
 * Refresh, so that entries_, texts_ and the row count match again. Running out of memory while
 * listing, restoring or deleting is caught and told in one message.
 */
#include "shell/frmQuarantine.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <new>

#include "base/code_page.h"
#include "remedies/quarantine_win32.h"
#include "ui/dpi.h"
#include "ui/modal.h"
#include "ui/msgbox.h"
#include "ui/resources.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
// Fixed single border with a close box; no minimise or maximise button.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
// Client size in 96-dpi pixels; Create scales it with ui::Scale, and every Px rectangle below lies
// within it.
constexpr int kClientWidth = 560, kClientHeight = 472;
// Each row takes this many strings in texts_, so RowText finds row 2, column 1 at texts_[7] (2 * 3
// + 1).
constexpr int kColumns = 3;
constexpr const char* kTitle = "HVX Virus Scanner";

ui::Bounds Px(int left, int top, int width, int height) { return ui::FromPixels96(left, top, width, height); }

// 0 gives "0 files in the quarantine", 1 gives "1 file in the quarantine", 2 gives "2 files in the
// quarantine".
std::string CountCaption(std::size_t entries) {
    return std::to_string(entries) + (entries == 1 ? " file" : " files") + " in the quarantine";
}

// The reasons Restore gives, in the order of RestoreResult.
const char* RestoreReason(RestoreResult result) {
    // Results with no case here, such as Restored or TargetExists, give an empty reason.
    switch (result) {
        case RestoreResult::Damaged: return "the quarantined file is damaged";
        case RestoreResult::TargetNotWritable: return "the folder cannot be written";
        case RestoreResult::DiskFull: return "the disk is full";
        case RestoreResult::NotVerified: return "the restored file could not be verified";
        case RestoreResult::EntryKept: return "restored, but the quarantined copy could not be deleted";
        case RestoreResult::PathDamaged: return "the quarantined file names no sound original path";
        case RestoreResult::InUse: return "the quarantined file is in use by another program";
        default: return "";
    }
}

// A record's path as the list shows it: characters that can't be shown become "?".
std::wstring Shown(const std::wstring& path) {
    // Each character below 0x20 becomes '?', so L"a\tb" shows as L"a?b"; the path in the record is
    // left as it is.
    std::wstring shown = path;
    for (wchar_t& c : shown)
        if (c < 0x20) c = L'?';
    return shown;
}

// What the Save dialog suggests for a record whose own path is not taken: its last part alone.
std::wstring SuggestedName(const std::wstring& path) {
    // With no separator, find_last_of gives npos, and npos + 1 is 0, so the whole path is taken.
    // Characters that a file name can't hold become '_', so L"C:\\x\\a:b.exe" suggests L"a_b.exe".
    std::wstring name = Shown(path.substr(path.find_last_of(L"\\/") + 1));
    for (wchar_t& c : name)
        if (c == L':' || c == L'?' || c == L'*' || c == L'"' || c == L'<' || c == L'>' || c == L'|') c = L'_';
    // "." and ".." are no usable names, so the dialog then opens with an empty name box.
    return name == L"." || name == L".." ? std::wstring() : name;
}

const char kNoMemory[] = "There is not enough memory to go on.";

}  // namespace

std::wstring AskRestoreName(HWND owner, const std::wstring& suggested) {
    // The buffer starts all zeros and goes to the dialog as lpstrFile with nMaxFile, so a long
    // path the user picks fits in it.
    std::vector<wchar_t> file(32768, L'\0');
    // Only the part after the last backslash goes into the name box; the folder part becomes the
    // dialog's starting folder instead.
    const std::wstring name = suggested.substr(suggested.find_last_of(L'\\') + 1);
    // Copies at most size - 1 characters, so the zero-filled buffer always keeps a terminating
    // null.
    std::copy(name.begin(), name.begin() + std::min<std::size_t>(name.size(), file.size() - 1), file.begin());
    const ui::ModalScope modal;  // nothing queued starts while it is open
    // Keeps the trailing backslash; with no backslash the folder is empty, and a null
    // lpstrInitialDir leaves the dialog to pick its own folder.
    const std::wstring folder = suggested.substr(0, suggested.find_last_of(L'\\') + 1);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400W;  // the size Windows 2000 knows
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = L"All Files (*.*)\0*.*\0";
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = DWORD(file.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = L"Restore As";
    // No question about replacing a file: Restore never replaces one, it asks for a name again.
    dialog.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // Cancel or a failing dialog both return empty, which RestoreSelected takes as the user giving
    // up.
    if (!::GetSaveFileNameW(&dialog)) return std::wstring();
    return std::wstring(file.data());
}

bool frmQuarantine::Create(HWND owner, const std::wstring& folder) {
    folder_ = folder;
    // The Save dialog is only the default: a function set before Create is kept.
    if (!askOtherName) askOtherName = &AskRestoreName;
    SetBackColor(kWhite);
    ClassInfo cls{"OvaQuarantine"};
    cls.icon = ui::ProgramIcon();
    cls.iconSmall = ui::ProgramIconSmall();
    if (!ui::Window::Create(cls, "Quarantine", kStyle, kExStyle, ui::Scale(kClientWidth), ui::Scale(kClientHeight), owner))
        return false;
    ::SendMessageA(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ui::ProgramIconSmall()));
    CenterOnScreen();
    return true;
}

void frmQuarantine::OnCreate() {
    font_ = ui::MakeFont("Tahoma", 8.25);
    boldFont_ = ui::MakeFont("Tahoma", 8.25, true);
    HWND self = hwnd();
    ::SendMessageA(self, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);

    // Virtual: the list holds only a row count, and OnMessage gives each cell's text when asked.
    lvwQuarantine.CreateVirtual(self, IdList, Px(8, 8, 544, 273), font_.get());
    lvwQuarantine.AddColumn("Virus Name", ui::Scale(140));
    lvwQuarantine.AddColumn("Original Location", ui::Scale(280));
    lvwQuarantine.AddColumn("Date", ui::Scale(100));
    // Shows 0 until the first Refresh sets the real count.
    lblCount.Create(self, IdCount, CountCaption(0), Px(8, 294, 290, 14), font_.get());
    lblCount.SetTextColor(RGB(64, 64, 64));
    cmdRestore.Create(self, IdRestore, "Restore", Px(319, 289, 73, 25), boldFont_.get());
    cmdDelete.Create(self, IdDelete, "Delete", Px(399, 289, 73, 25), boldFont_.get());
    cmdClose.Create(self, IdClose, "Close", Px(479, 289, 73, 25), boldFont_.get());
    // The allowed-files part is built after the quarantine controls and uses the same fonts.
    CreateAllowedPart();
    // With nothing selected yet, Restore, Delete and Remove start disabled.
    EnableButtons();
}

void frmQuarantine::Refresh() {
    try {
        Win32QuarantineFileSystem files;
        // A new store on each call reads the folder as it is now, including files changed since
        // the last listing.
        QuarantineStore store(files, folder_);
        entries_ = store.List();
        MakeTexts();
    } catch (const std::bad_alloc&) {
        // A store too large for the memory left: listed as empty, said once.
        entries_.clear();
        texts_.clear();
        // Frees the memory the texts held, not just their contents, so the message box after it
        // has room to show.
        texts_.shrink_to_fit();
        (void)ui::MsgBox(hwnd(), kNoMemory, kTitle, MB_OK | MB_ICONEXCLAMATION);
    }
    lvwQuarantine.SetRowCount(0);  // drops the old selection with the old rows
    // Setting the count to 0 first and then to the new size makes the list drop any selection
    // pointing past the new rows.
    lvwQuarantine.SetRowCount(int(entries_.size()));
    lblCount.SetText(CountCaption(entries_.size()));
    ::InvalidateRect(lvwQuarantine.hwnd(), nullptr, TRUE);
    // The allowed-files list is read again on every Refresh too.
    RefreshAllowed();
    // The selection is gone by now, so Restore and Delete end up disabled until the user picks
    // rows again.
    EnableButtons();
}

void frmQuarantine::MakeTexts() {
    texts_.clear();
    texts_.reserve(entries_.size() * kColumns);
    for (const QuarantineEntry& e : entries_) {
        // The checks go in this order: in use, then a damaged path, then damaged. An entry marked
        // both in use and damaged therefore shows "(in use)".
        if (e.inUse) {
            texts_.push_back(WidenAnsi(kInUse));
            // Names the store file itself, because its record can't be read: folder L"C:\\Q" and
            // file L"a.q" show L"C:\\Q\\a.q", with an empty date.
            texts_.push_back(folder_ + L'\\' + e.file);
            texts_.push_back(std::wstring());
        } else if (e.pathDamaged) {
            // Never restored there: the location shows what the record says, the name that it is damaged.
            texts_.push_back(WidenAnsi(kDamaged));
            texts_.push_back(Shown(e.record.originalPath));
            texts_.push_back(WidenAnsi(QuarantineDateText(e.record.time)));
        } else if (e.damaged) {
            texts_.push_back(WidenAnsi(kDamaged));
            texts_.push_back(folder_ + L'\\' + e.file);
            texts_.push_back(std::wstring());
        } else {
            texts_.push_back(WidenAnsi(e.record.virusName));
            // A sound record's original path is listed as it stands, without passing through
            // Shown.
            texts_.push_back(e.record.originalPath);
            texts_.push_back(WidenAnsi(QuarantineDateText(e.record.time)));
        }
    }
}

void frmQuarantine::ShowList(HWND owner) {
    // Refresh comes before the window shows, so it never opens with the list from an earlier
    // opening.
    Refresh();
    // setTopMost is optional; when it is null the window's stacking order is left alone.
    if (setTopMost) setTopMost(hwnd(), true);
    lvwQuarantine.Focus();
    ShowModal(owner);
}

std::wstring frmQuarantine::RowText(int row, int column) const {
    // Worked out before the checks; with a negative row the size_t conversion is huge, but the row
    // >= 0 check rejects it first.
    const std::size_t at = std::size_t(row) * kColumns + std::size_t(column);
    // Any row or column outside the texts, such as a cell asked for just after a Refresh, gives an
    // empty string.
    return row >= 0 && column >= 0 && column < kColumns && at < texts_.size() ? texts_[at] : std::wstring();
}

void frmQuarantine::EnableButtons() {
    // Restore and Delete need a quarantine row selected; Remove needs an allowed row selected.
    const bool selected = !lvwQuarantine.SelectedRows().empty();
    cmdRestore.Enable(selected);
    cmdDelete.Enable(selected);
    cmdRemoveAllowed.Enable(!lvwAllowed.SelectedRows().empty());
}

LRESULT frmQuarantine::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IdList) {
            if (header->code == LVN_GETDISPINFOW) {
                LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item;
                // The list gives its own buffer and size. A 300-character path with cchTextMax 260
                // is cut to 259 characters plus the null.
                if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
                    const std::wstring text = RowText(item.iItem, item.iSubItem);
                    const std::size_t n = std::min<std::size_t>(text.size(), std::size_t(item.cchTextMax - 1));
                    std::copy(text.begin(), text.begin() + n, item.pszText);
                    item.pszText[n] = L'\0';
                }
                return 0;
            }
            // LVN_ODSTATECHANGED is what a virtual list sends when a range of rows changes
            // selection, which LVN_ITEMCHANGED alone does not report.
            if (header->code == LVN_ITEMCHANGED || header->code == LVN_ODSTATECHANGED) EnableButtons();
        }
        if (header->idFrom == IdAllowedList) {
            if (header->code == LVN_GETDISPINFOW) {
                LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item;
                if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
                    const std::wstring text = AllowedRowText(item.iItem, item.iSubItem);
                    const std::size_t n = std::min<std::size_t>(text.size(), std::size_t(item.cchTextMax - 1));
                    std::copy(text.begin(), text.begin() + n, item.pszText);
                    item.pszText[n] = L'\0';
                }
                return 0;
            }
            if (header->code == LVN_ITEMCHANGED || header->code == LVN_ODSTATECHANGED) EnableButtons();
        }
    }
    return ui::Window::OnMessage(msg, wParam, lParam);
}

void frmQuarantine::OnCommand(int id, int code, HWND /*control*/) {
    // Esc (IDCANCEL) closes the window, as its close box does.
    if (id == IDCANCEL) {
        cmdClose_Click();
        return;
    }
    // Other control notifications, such as focus changes, are ignored.
    if (code != BN_CLICKED) return;
    switch (id) {
        case IdRestore: cmdRestore_Click(); break;
        case IdDelete: cmdDelete_Click(); break;
        case IdClose: cmdClose_Click(); break;
        case IdRemoveAllowed: cmdRemoveAllowed_Click(); break;
        default: break;
    }
}

bool frmQuarantine::OnClose() {
    cmdClose_Click();
    return true;  // kept, hidden, for the next time
}

void frmQuarantine::cmdClose_Click() { EndModal(); }

void frmQuarantine::cmdRestore_Click() {
    // The modal scope lasts through the restore loop and through any name dialog or message it
    // shows.
    const ui::ModalScope modal;  // from the first file to the last message
    try {
        RestoreSelected();
    } catch (const std::bad_alloc&) {
        // Re-reading makes the list match the store again after a partial restore, before the
        // memory message.
        Refresh();
        (void)ui::MsgBox(hwnd(), kNoMemory, kTitle, MB_OK | MB_ICONEXCLAMATION);
    }
}

void frmQuarantine::RestoreSelected() {
    // The selection is copied before any dialog opens, so later clicks in the list can't change
    // which rows are restored.
    const std::vector<int> rows = lvwQuarantine.SelectedRows();
    if (rows.empty()) return;
    Win32QuarantineFileSystem files;
    QuarantineStore store(files, folder_);
    std::string problems;
    for (int row : rows) {
        // Skips a selected row that has no entry, such as after a failed Refresh left entries_
        // empty.
        if (row < 0 || std::size_t(row) >= entries_.size()) continue;
        const QuarantineEntry& entry = entries_[std::size_t(row)];
        // A record whose path is damaged goes only where the user picks.
        std::wstring target = entry.pathDamaged ? std::wstring() : entry.record.originalPath;
        // A damaged entry goes to Restore with no target and comes back Damaged or InUse. A
        // damaged path gives PathDamaged without any call; any other entry goes to its original
        // path.
        RestoreResult result = entry.damaged       ? store.Restore(entry, std::wstring())  // damaged or in use: says which
                               : target.empty() ? RestoreResult::PathDamaged
                                                : store.Restore(entry, target);
        // Never over a file that is there, never to a path the store file doesn't name soundly, and
        // for a folder that can't be made or written (a drive gone, a share offline) another place:
        // ask until one serves or the user gives up.
        bool cancelled = false;
        // Damaged entries never reach the dialog. The loop ends on any result but these three, and
        // a DiskFull from a chosen path ends it with that reason.
        while (!entry.damaged && (result == RestoreResult::TargetExists || result == RestoreResult::PathDamaged ||
                                  result == RestoreResult::TargetNotWritable)) {
            // After a first refusal the last path tried is offered again; only a damaged path
            // starts from SuggestedName.
            const std::wstring suggested = target.empty() ? SuggestedName(entry.record.originalPath) : target;
            // With askOtherName null, every refusal counts as the user cancelling.
            const std::wstring chosen = askOtherName ? askOtherName(hwnd(), suggested) : std::wstring();
            if (chosen.empty()) {
                cancelled = true;
                break;
            }
            target = chosen;
            // The same path as listed is still only the user's choice when the record is sound.
            QuarantineEntry picked = entry;
            picked.record.originalPath.clear();
            picked.pathDamaged = false;
            result = store.Restore(picked, target);
        }
        // Restored ones leave the list; those the user gave no other place for stay in it.
        if (result != RestoreResult::Restored && !cancelled) {
            // A damaged entry is named by its store file, as the list shows it. Others are named
            // by their original path: a disk-full failure adds a line like "C:\\a.exe: the disk is
            // full".
            const std::wstring shown = entry.damaged ? folder_ + L'\\' + entry.file : Shown(entry.record.originalPath);
            // NarrowAnsi turns the wide path into the narrow text the message box takes.
            problems += "\r\n" + NarrowAnsi(shown) + ": " + RestoreReason(result);
        }
    }
    // Refresh comes before the message, so the list behind it already drops the restored files and
    // keeps the failed ones.
    Refresh();
    if (!problems.empty())
        (void)ui::MsgBox(hwnd(), "Some files could not be restored:\r\n" + problems, kTitle, MB_OK | MB_ICONEXCLAMATION);
}

void frmQuarantine::cmdDelete_Click() {
    const ui::ModalScope modal;  // from the question to the last message
    try {
        DeleteSelected();
    } catch (const std::bad_alloc&) {
        Refresh();
        (void)ui::MsgBox(hwnd(), kNoMemory, kTitle, MB_OK | MB_ICONEXCLAMATION);
    }
}

void frmQuarantine::DeleteSelected() {
    const std::vector<int> rows = lvwQuarantine.SelectedRows();
    // With no rows selected, nothing is asked.
    if (rows.empty()) return;
    const std::string question = rows.size() == 1
                                     ? "Are you sure you want to delete the selected file from the quarantine for good?"
                                     : "Are you sure you want to delete the " + std::to_string(rows.size()) +
                                           " selected files from the quarantine for good?";
    // MB_DEFBUTTON2 makes No the default button, so pressing Enter deletes nothing.
    if (ui::MsgBox(hwnd(), question, kTitle, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
    Win32QuarantineFileSystem files;
    QuarantineStore store(files, folder_);
    // Counts the entries whose removal failed; those entries stay in the store and so come back
    // with Refresh.
    std::int32_t kept = 0;
    for (int row : rows) {
        if (row < 0 || std::size_t(row) >= entries_.size()) continue;
        // Every selected row is tried, even after one fails.
        if (store.Remove(entries_[std::size_t(row)]) != QuarantineError::None) ++kept;
    }
    Refresh();
    if (kept > 0)
        (void)ui::MsgBox(hwnd(), std::to_string(kept) + (kept == 1 ? " file" : " files") + " could not be deleted.", kTitle,
                         MB_OK | MB_ICONEXCLAMATION);
}
