// The Quarantine window's part for the allowed files: HVX.ALW listed as virus name, size and
// signature, and Remove.
#include "shell/frmQuarantine.h"

#include <commctrl.h>

#include <algorithm>

#include "base/code_page.h"
#include "engine/crc32.h"
#include "ui/dpi.h"
#include "ui/msgbox.h"

namespace {

constexpr const char* kTitle = "HVX Virus Scanner";

ui::Bounds Px(int left, int top, int width, int height) { return ui::FromPixels96(left, top, width, height); }

std::string AllowedCaption(std::size_t entries) {
    return "Allowed files, not reported while they stay as they are: " + std::to_string(entries);
}

}  // namespace

// Called from OnCreate after the quarantine controls, it lays the caption, list and Remove button
// out below them in the same client area.
void frmQuarantine::CreateAllowedPart() {
    HWND self = hwnd();
    lblAllowed.Create(self, IdAllowedTitle, AllowedCaption(0), Px(8, 326, 440, 14), font_.get());
    lblAllowed.SetTextColor(RGB(64, 64, 64));
    // Virtual like the quarantine list: OnMessage answers its cells through AllowedRowText.
    lvwAllowed.CreateVirtual(self, IdAllowedList, Px(8, 344, 544, 88), font_.get());
    lvwAllowed.AddColumn("Virus Name", ui::Scale(140));
    lvwAllowed.AddColumn("Size", ui::Scale(100));
    lvwAllowed.AddColumn("Signature", ui::Scale(100));
    lvwAllowed.AddColumn("CRC32", ui::Scale(100));
    cmdRemoveAllowed.Create(self, IdRemoveAllowed, "Remove", Px(479, 439, 73, 25), boldFont_.get());
}

void frmQuarantine::RefreshAllowed() {
    // With no allow list set, zero rows are listed and the caption counts 0.
    const std::size_t count = allowed ? allowed->List().Entries().size() : 0;
    lvwAllowed.SetRowCount(0);  // drops the old selection with the old rows
    lvwAllowed.SetRowCount(int(count));
    lblAllowed.SetText(AllowedCaption(count));
    ::InvalidateRect(lvwAllowed.hwnd(), nullptr, TRUE);
}

std::wstring frmQuarantine::AllowedRowText(int row, int column) const {
    // Checks the row against the list as it is now, so a cell asked for after a removal gives an
    // empty text.
    if (!allowed || row < 0 || std::size_t(row) >= allowed->List().Entries().size()) return std::wstring();
    const AllowList::Entry& entry = allowed->List().Entries()[std::size_t(row)];
    switch (column) {
        case 0: return WidenAnsi(entry.name);
        // The size shows as plain decimal; the CRC in the fourth column shows in signature form.
        case 1: return WidenAnsi(DecimalText(entry.facts.size));
        case 2: return WidenAnsi(entry.signature);
        case 3: return WidenAnsi(SignatureText(entry.facts.crc));
        default: return std::wstring();
    }
}

void frmQuarantine::cmdRemoveAllowed_Click() {
    std::vector<int> rows = lvwAllowed.SelectedRows();
    if (rows.empty() || !allowed) return;
    const std::string question = rows.size() == 1
                                     ? "Remove the selected file from the allowed files? It is reported again."
                                     : "Remove the " + std::to_string(rows.size()) +
                                           " selected files from the allowed files? They are reported again.";
    if (ui::MsgBox(hwnd(), question, kTitle, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
    // From the bottom up, so that the rows still to go keep their numbers.
    std::sort(rows.rbegin(), rows.rend());
    bool written = true;
    // With rows 1 and 3 selected, 3 goes first; removing 1 first would have moved the file at 3 to
    // 2.
    for (int row : rows) {
        // One unwritten change clears the flag, but the remaining rows are still tried.
        if (row >= 0 && allowed->Remove(std::size_t(row)) == AllowListFile::Change::NotWritten) written = false;
    }
    RefreshAllowed();
    // The rows were reset, so Remove is disabled again until a new selection.
    EnableButtons();
    if (!written)
        (void)ui::MsgBox(hwnd(), "The list of allowed files cannot be written: the files stay allowed.", kTitle,
                         MB_OK | MB_ICONEXCLAMATION);
}
