#include "shell/walk_view.h"

#include "base/code_page.h"
#include "remedies/document_repair.h"
#include "remedies/memory_scan.h"
#include "ui/message_pump.h"

namespace {

// Runs `change` with the window's painting switched off (WM_SETREDRAW): the change is kept, the
// window is painted when PaintNow invalidates it.
template <typename Change>
void WithoutPainting(HWND window, Change change) {
    ::SendMessageA(window, WM_SETREDRAW, FALSE, 0);
    change();
    ::SendMessageA(window, WM_SETREDRAW, TRUE, 0);
}

}  // namespace

MainWalkView::~MainWalkView() {
    if (unpainted_) PaintNow();
}

std::wstring MainWalkView::TargetText() { return WidenAnsi(form_.txtLocation.Text()); }

bool MainWalkView::AllFilesSelected() { return form_.optAllFiles.Value(); }

std::string MainWalkView::ExtensionEntryText() { return form_.cboExt.ItemText(form_.cboExt.ListIndex()); }

bool MainWalkView::WarningSoundTicked() { return form_.chkSound.Value(); }

bool MainWalkView::RepairDataTicked() { return form_.chkRep.Value(); }

void MainWalkView::ShowCurrentFile(const std::wstring& caption) {
    // As UTF-16, so that a name outside the code page shows as it is where the font has it.
    form_.lblScan.SetTextLater(caption);
    unpainted_ = true;
    PaintIfDue();
}

void MainWalkView::SetProgressValue(int value) {
    if (value == form_.prgScan.Value()) return;  // nothing changes
    WithoutPainting(form_.prgScan.hwnd(), [&] { form_.prgScan.SetValue(value); });
    unpainted_ = true;
    PaintIfDue();
}

void MainWalkView::AddResultRow(const std::string& virusName, const std::wstring& path) {
    form_.results.AddRow(virusName, path);
}

void MainWalkView::AddUntickedResultRow(const std::string& virusName, const std::wstring& path) {
    form_.results.AddUntickedRow(virusName, path);
}

void MainWalkView::Beep(std::uint32_t frequency, std::uint32_t milliseconds) {
    (void)::Beep(frequency, milliseconds);  // no sound device: the walk goes on silently
}

void MainWalkView::LetMessagesRun() {
    if (messages_.Due()) ui::DoEvents();
}

void MainWalkView::EndProcessByFile(const std::wstring& path) { ::EndProcessByFile(path); }

void MainWalkView::RepairDocument(std::wstring& path, const std::string& family) { ::RepairDocument(path, family); }

void MainWalkView::PaintIfDue() {
    if (paints_.Due()) PaintNow();
}

bool MainWalkView::Pace::Due() {
    const DWORD now = ::GetTickCount();
    if (started_ && now - last_ < interval_) return false;
    started_ = true;
    last_ = now;
    return true;
}

void MainWalkView::PaintNow() {
    form_.lblScan.ShowText();
    for (HWND window : {form_.lblScan.hwnd(), form_.prgScan.hwnd()}) {
        ::InvalidateRect(window, nullptr, TRUE);
        ::UpdateWindow(window);
    }
    unpainted_ = false;
}
