/*
 * MainWalkView answers the walk's calls against the main window's controls. It reads the options
 * straight from the controls, and hands each hit to ResultsList and each remedy to the global
 * function of the same name. ShowCurrentFile and SetProgressValue only record the new text or
 * value; the actual painting happens in PaintNow, which PaintIfDue calls only when the paints_
 * pace allows. The destructor flushes whatever is still unpainted, so the last file and value show
 * even when they came within 50 ms of the previous paint.
 */
#include "shell/walk_view.h"

#include "base/code_page.h"
#include "remedies/document_repair.h"
#include "remedies/memory_scan.h"
#include "ui/message_pump.h"

MainWalkView::~MainWalkView() {
    if (labelUnpainted_ || form_.prgScan.HasUnpainted()) PaintNow();
}

std::wstring MainWalkView::TargetText() {
    // A target handed over in Controls wins. Only when it is empty is the box's ANSI text widened
    // and used.
    return form_.target.empty() ? WidenAnsi(form_.txtLocation.Text()) : form_.target;
}

bool MainWalkView::AllFilesSelected() { return form_.optAllFiles.Value(); }

// Gives the text of the list item at the current selection index, not what is typed in the box.
std::string MainWalkView::ExtensionEntryText() { return form_.cboExt.ItemText(form_.cboExt.ListIndex()); }

bool MainWalkView::WarningSoundTicked() { return form_.chkSound.Value(); }

bool MainWalkView::RepairDataTicked() { return form_.chkRep.Value(); }

void MainWalkView::ShowCurrentFile(const std::wstring& caption) {
    // As UTF-16, so that a name outside the code page shows as it is where the font has it.
    form_.lblScan.SetTextLater(caption);
    // The flag keeps this caption pending even when this call's PaintIfDue is not due, so a later
    // PaintNow or the destructor still shows it.
    labelUnpainted_ = true;
    PaintIfDue();
}

void MainWalkView::SetProgressValue(int value) {
    form_.prgScan.SetValue(value);  // painted with the label
    PaintIfDue();
}

void MainWalkView::AddResultRow(const std::string& virusName, const std::wstring& path) {
    form_.results.AddRow(virusName, path);
}

void MainWalkView::AddUntickedResultRow(const std::string& virusName, const std::wstring& path) {
    form_.results.AddUntickedRow(virusName, path);
}

void MainWalkView::AddJudgedResultRow(const std::string& virusName, const std::wstring& path, bool matchesAnyFile,
                                      const FileIdentity& identity) {
    form_.results.AddRow(virusName, path, matchesAnyFile, identity);
}

void MainWalkView::FileJudged(const std::wstring& path) { form_.results.FileJudged(path); }

void MainWalkView::Beep(std::uint32_t frequency, std::uint32_t milliseconds) {
    (void)::Beep(frequency, milliseconds);  // no sound device: the walk goes on silently
}

void MainWalkView::LetMessagesRun() {
    // Each file calls this, but DoEvents runs only when 10 ms have passed, so most calls cost only
    // the pace check.
    if (messages_.Due()) ui::DoEvents();
}

// The leading "::" is needed because this member hides the global function it forwards to.
void MainWalkView::EndProcessByFile(const std::wstring& path) { ::EndProcessByFile(path); }

void MainWalkView::RepairDocument(std::wstring& path, const std::string& family) { ::RepairDocument(path, family); }

void MainWalkView::PaintIfDue() {
    if (paints_.Due()) PaintNow();
}

void MainWalkView::PaintNow() {
    // UpdateWindow paints the label at once, because the walk keeps the thread busy and a queued
    // paint would wait for the next message run.
    if (labelUnpainted_) {
        form_.lblScan.ShowText();
        ::InvalidateRect(form_.lblScan.hwnd(), nullptr, TRUE);
        ::UpdateWindow(form_.lblScan.hwnd());
        labelUnpainted_ = false;
    }
    form_.prgScan.PaintPending();  // only when its value changed
}
