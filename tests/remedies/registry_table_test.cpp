/*
 * Checks the registry repair table against a fixed text copy of it. The copy lists each row as
 * root, key, value name, operation and data, separated by pipes. RowText turns each table row into
 * that same form, so the test can compare the two line by line, both in content and in order. Two
 * more tests pin the shell open command and the rule that each row fills only the fields its
 * operation uses.
 */
#include "remedies/registry_repair_table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The settings to put back, one per line: root|key|value name|operation|data.
const char kExpectedRows[] = R"(
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\System|DisableRegistryTools|DWORD|0
HKLM|SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System|DisableRegistryTools|DWORD|0
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\System\|DisableTaskMgr|DWORD|0
HKLM|SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System\|DisableTaskMgr|DWORD|0
HKCU|Software\Policies\Microsoft\Windows\System|DisableCMD|DWORD|0
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\Explorer|NoFolderOptions|DWORD|0
HKLM|SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\Explorer|NoFolderOptions|DWORD|0
HKLM|SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon|Shell|Delete|
HKCR|exefile\shell\open\command||Text|"%1" %*
HKCR|lnkfile\shell\open\command||Text|"%1" %*
HKCR|piffile\shell\open\command||Text|"%1" %*
HKCR|batfile\shell\open\command||Text|"%1" %*
HKCR|comfile\shell\open\command||Text|"%1" %*
HKCR|cmdfile\shell\open\command||Text|"%1" %*
HKCR|scrfile\shell\open\command||Text|"%1" %*
HKCR|regfile\shell\open\command||Text|regedit.exe %1
HKLM|SYSTEM\CurrentControlSet\Control\SafeBoot\|AlternateShell|Text|cmd.exe
HKLM|SOFTWARE\Microsoft\Windows NT\CurrentVersion\AeDebug|Auto|Text|0
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\WinOldApp\|Disabled|DWORD|0
HKLM|SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\WinOldApp\|Disabled|DWORD|0
HKCR|exefile||Text|Application
HKLM|SOFTWARE\Policies\Microsoft\Windows NT\SystemRestore|DisableConfig|DWORD|0
HKLM|SOFTWARE\Policies\Microsoft\Windows NT\SystemRestore|DisableSR|DWORD|0
HKLM|SOFTWARE\Policies\Microsoft\Windows\Installer|LimitSystemRestoreCheckpointing|DWORD|0
HKLM|SOFTWARE\Policies\Microsoft\Windows\Installer|DisableMSI|DWORD|0
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\Explorer|NoClose|DWORD|0
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\Explorer|NoDesktop|DWORD|0
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\Explorer|NoDriveTypeAutoRun|DWORD|0
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\Explorer|NoRun|DWORD|0
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\Explorer|NoLogoff|DWORD|0
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\Explorer|NoFind|DWORD|0
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\Explorer|NoTrayContextMenu|DWORD|0
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\Explorer|NoViewContextMenu|DWORD|0
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\System|NoDispSettingsPage|DWORD|0
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\System|NoDispBackgroundPage|DWORD|0
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\System|NoScrSavPage|DWORD|0
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\System|NoDispApprearancePage|DWORD|0
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\System|NoDispCpl|DWORD|0
HKCU|Control Panel\Desktop\|SCRNSAVE.EXE|Text|
HKCU|Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced\|HideFileExt|DWORD|1
HKCU|Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced\|Hidden|DWORD|1
HKCU|Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced\|ShowSuperHidden|DWORD|1
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\Explorer|NoDrive|Delete|
HKLM|Software\Microsoft\Windows\CurrentVersion\Policies\Explorer|NoDrive|Delete|
HKCU|Software\Microsoft\Windows\CurrentVersion\Policies\Explorer|DisableRegistryTools|Delete|
HKLM|Software\Microsoft\Windows\CurrentVersion\Policies\Explorer|DisableRegistryTools|Delete|
HKLM|Software\Microsoft\Windows\CurrentVersion\Policies\Explorer|shutdownwithoutlogon|Delete|
HKLM|Software\Microsoft\Windows\CurrentVersion\Policies\Explorer|undockwithoutlogon|Delete|
)";

// Gives the three-letter root prefix used in kExpectedRows; any value outside the three cases
// yields "?", which can never equal a line of the copy.
const char* RootName(RegRoot root) {
    switch (root) {
    case RegRoot::ClassesRoot: return "HKCR";
    case RegRoot::CurrentUser: return "HKCU";
    case RegRoot::LocalMachine: return "HKLM";
    }
    return "?";
}

// Rebuilds a row in the pipe form, for example a WriteDword row with number 0 becomes
// "HKCU|...|DisableRegistryTools|DWORD|0". A DeleteValue row ends in an empty data field, matching
// the trailing "|" of the Delete lines.
std::string RowText(const RegistryRepairRow& row) {
    std::string text = std::string(RootName(row.root)) + "|" + row.key + "|" + row.valueName + "|";
    switch (row.action) {
    case RegAction::WriteDword: return text + "DWORD|" + std::to_string(row.number);
    case RegAction::WriteString: return text + "Text|" + row.text;
    case RegAction::DeleteValue: return text + "Delete|";
    }
    return text + "?";
}

}  // namespace

// The comparison is character for character, so each key's spelling and any trailing backslash
// must match the table exactly.
TEST(RegistryRepairTable, EveryRowExactlyAndInOrder) {
    std::istringstream expected(kExpectedRows);
    std::string line;
    int index = 0;
    while (std::getline(expected, line)) {
        // The raw string starts with a newline, so its first line is empty and is skipped rather
        // than counted as a row.
        if (line.empty()) continue;
        // Stops before kRegistryRepairRows is read past its end when the text has more lines than
        // the table.
        ASSERT_LT(index, kRegistryRepairRowCount);
        // The message gives the 1-based row, matching the order of lines in kExpectedRows.
        EXPECT_EQ(RowText(kRegistryRepairRows[index]), line) << "row " << index + 1;
        ++index;
    }
    // Both counts are checked: one catches table rows with no line in the copy, the other pins the
    // size at 48. Adding a row means changing the text and this number together.
    EXPECT_EQ(index, kRegistryRepairRowCount);
    EXPECT_EQ(kRegistryRepairRowCount, 48);
}

TEST(RegistryRepairTable, OpenCommandRunsTheFileWithItsArguments) {
    EXPECT_EQ(std::string(kOpenCommand), std::string("\"%1\" %*"));
    // The command is quote, %1, quote, space, %, * which is 7 characters; the size check catches
    // stray or missing characters that a printed comparison might hide.
    EXPECT_EQ(std::string(kOpenCommand).size(), 7u);
}

// Unused fields stay empty, so nothing can pass a stray text or number to the registry.
TEST(RegistryRepairTable, RowsCarryOnlyTheDataOfTheirOperation) {
    // The key and value name must be set even for a default value, which the HKCR rows show as an
    // empty name field.
    for (const auto& row : kRegistryRepairRows) {
        ASSERT_NE(row.key, nullptr);
        ASSERT_NE(row.valueName, nullptr);
        // A WriteString row needs non-null text even when its data is empty, as in the
        // SCRNSAVE.EXE row; every other operation must leave it null.
        if (row.action == RegAction::WriteString) {
            EXPECT_NE(row.text, nullptr) << row.valueName;
        } else {
            EXPECT_EQ(row.text, nullptr) << row.valueName;
        }
        if (row.action != RegAction::WriteDword) {
            EXPECT_EQ(row.number, 0u) << row.valueName;
        }
    }
}
