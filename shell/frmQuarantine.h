// The Quarantine window: the files Delete moved into the quarantine, with their virus name,
// original location and date; Restore puts the selected ones back where they were (or, where a
// file of that name is back meanwhile, under a name the user chooses), Delete removes them for
// good after a question. Only the records are read to list them, so a large store opens at once;
// a damaged or foreign file of the store is listed as damaged. Below, the files allowed as false
// alarms (HVX.ALW), of which Remove takes the selected ones off the list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/allow_list_win32.h"
#include "remedies/quarantine.h"
#include "ui/chameleon_button.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "ui/window.h"

class frmQuarantine : public ui::Window {
    // Declared before the controls that use them, so they outlive the controls.
    ui::Font font_;      // Tahoma 8.25 pt
    ui::Font boldFont_;  // Tahoma 8.25 pt bold: the buttons

public:
    enum Id { IdList = 100, IdRestore, IdDelete, IdClose, IdCount, IdAllowedTitle, IdAllowedList, IdRemoveAllowed };

    // The list's text for a store file that isn't a complete one.
    static constexpr const char* kDamaged = "(damaged)";
    // The list's text for a store file another program holds open.
    static constexpr const char* kInUse = "(in use)";

    frmQuarantine() = default;
    ~frmQuarantine() override { Destroy(); }

    // Creates the window hidden and centred, owned by `owner`, over the store at `folder`.
    bool Create(HWND owner, const std::wstring& folder);
    // Reads the store's records again and lists them.
    void Refresh();
    // Refresh, then the window modal over `owner` until it is closed.
    void ShowList(HWND owner);

    // Where Restore asks for another name when a file is back at the original path: the system's
    // Save dialog by default, with `suggested` filled in. An empty text: the user cancelled.
    std::function<std::wstring(HWND owner, const std::wstring& suggested)> askOtherName;
    // Every window in front of all others keeps this one in front of it (the program's SetTopMost).
    void (*setTopMost)(HWND window, bool on) = nullptr;
    // The program's allow list, listed below the quarantine; null: the part stays empty.
    AllowListFile* allowed = nullptr;

    ui::ListView lvwQuarantine;
    ui::Label lblCount;
    ui::ChameleonButton cmdRestore, cmdDelete, cmdClose;
    ui::Label lblAllowed;
    ui::ListView lvwAllowed;
    ui::ChameleonButton cmdRemoveAllowed;

    const std::vector<QuarantineEntry>& Entries() const { return entries_; }
    // The row's three texts as listed.
    std::wstring RowText(int row, int column) const;

    void cmdRestore_Click();
    void cmdDelete_Click();
    void cmdClose_Click();
    // Takes the selected allowed files off the allow list, after a question.
    void cmdRemoveAllowed_Click();

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCreate() override;
    void OnCommand(int id, int code, HWND control) override;
    bool OnClose() override;

private:
    void EnableButtons();
    void MakeTexts();
    void RestoreSelected();
    void DeleteSelected();
    void CreateAllowedPart();
    void RefreshAllowed();
    std::wstring AllowedRowText(int row, int column) const;

    std::wstring folder_;
    std::vector<QuarantineEntry> entries_;
    std::vector<std::wstring> texts_;  // three a row: name, location, date
};

// The Save dialog for a path (UTF-16, any length the dialog takes); empty when cancelled.
std::wstring AskRestoreName(HWND owner, const std::wstring& suggested);
