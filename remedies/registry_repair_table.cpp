/*
 * Holds the registry repair data as constant rows that FixRegistry applies one by one. Each row
 * names a root, a key, a value name and an action, with a number for DWORD writes and a text for
 * string writes. Most DWORD rows write 0 to clear a policy value, and the three Explorer Advanced
 * rows write 1. String rows put back open commands and a few other settings, and delete rows
 * remove values. The array is sized by kRegistryRepairRowCount, which must equal the number of
 * rows: more initializers fail to compile, and fewer leave zeroed rows at the end.
 */
#include "remedies/registry_repair_table.h"

// Shared by the seven rows for exefile, lnkfile, piffile, batfile, comfile, cmdfile and scrfile;
// regfile gets its own text. The quotes keep a file path that holds spaces as one argument, and %*
// passes on whatever arguments follow it.
const char kOpenCommand[] = "\"%1\" %*";

namespace {

// Short names for the roots, there only to keep each row of the table on one line; being in the
// unnamed namespace, they are seen nowhere outside this file.
constexpr RegRoot kCR = RegRoot::ClassesRoot;
constexpr RegRoot kCU = RegRoot::CurrentUser;
constexpr RegRoot kLM = RegRoot::LocalMachine;
// Short names for the actions. A kText row with an empty value name writes the key's default
// value, and one with an empty text, as SCRNSAVE.EXE, stores a single NUL byte. A kDelete row
// changes nothing when its key is missing, because DeleteRegValue opens the key rather than
// creating it.
constexpr RegAction kDword = RegAction::WriteDword;
constexpr RegAction kText = RegAction::WriteString;
constexpr RegAction kDelete = RegAction::DeleteValue;

}  // namespace

// Key texts and value names are passed exactly as written here; the registry ignores letter case
// and reads a trailing backslash as the same key. "NoDrive" and "NoDispApprearancePage" are
// cleared under these very names: the "NoDrives" policy an administrator may set stays untouched.
// clang-format off
const RegistryRepairRow kRegistryRepairRows[kRegistryRepairRowCount] = {
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\System)", "DisableRegistryTools", kDword, 0, nullptr},
    {kLM, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System)", "DisableRegistryTools", kDword, 0, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\System\)", "DisableTaskMgr", kDword, 0, nullptr},
    {kLM, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System\)", "DisableTaskMgr", kDword, 0, nullptr},
    {kCU, R"(Software\Policies\Microsoft\Windows\System)", "DisableCMD", kDword, 0, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)", "NoFolderOptions", kDword, 0, nullptr},
    {kLM, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\Explorer)", "NoFolderOptions", kDword, 0, nullptr},
    {kLM, R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon)", "Shell", kDelete, 0, nullptr},
    {kCR, R"(exefile\shell\open\command)", "", kText, 0, kOpenCommand},
    {kCR, R"(lnkfile\shell\open\command)", "", kText, 0, kOpenCommand},
    {kCR, R"(piffile\shell\open\command)", "", kText, 0, kOpenCommand},
    {kCR, R"(batfile\shell\open\command)", "", kText, 0, kOpenCommand},
    {kCR, R"(comfile\shell\open\command)", "", kText, 0, kOpenCommand},
    {kCR, R"(cmdfile\shell\open\command)", "", kText, 0, kOpenCommand},
    {kCR, R"(scrfile\shell\open\command)", "", kText, 0, kOpenCommand},
    {kCR, R"(regfile\shell\open\command)", "", kText, 0, "regedit.exe %1"},
    {kLM, R"(SYSTEM\CurrentControlSet\Control\SafeBoot\)", "AlternateShell", kText, 0, "cmd.exe"},
    {kLM, R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\AeDebug)", "Auto", kText, 0, "0"},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\WinOldApp\)", "Disabled", kDword, 0, nullptr},
    {kLM, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\WinOldApp\)", "Disabled", kDword, 0, nullptr},
    {kCR, R"(exefile)", "", kText, 0, "Application"},
    {kLM, R"(SOFTWARE\Policies\Microsoft\Windows NT\SystemRestore)", "DisableConfig", kDword, 0, nullptr},
    {kLM, R"(SOFTWARE\Policies\Microsoft\Windows NT\SystemRestore)", "DisableSR", kDword, 0, nullptr},
    {kLM, R"(SOFTWARE\Policies\Microsoft\Windows\Installer)", "LimitSystemRestoreCheckpointing", kDword, 0, nullptr},
    {kLM, R"(SOFTWARE\Policies\Microsoft\Windows\Installer)", "DisableMSI", kDword, 0, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)", "NoClose", kDword, 0, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)", "NoDesktop", kDword, 0, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)", "NoDriveTypeAutoRun", kDword, 0, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)", "NoRun", kDword, 0, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)", "NoLogoff", kDword, 0, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)", "NoFind", kDword, 0, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)", "NoTrayContextMenu", kDword, 0, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)", "NoViewContextMenu", kDword, 0, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\System)", "NoDispSettingsPage", kDword, 0, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\System)", "NoDispBackgroundPage", kDword, 0, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\System)", "NoScrSavPage", kDword, 0, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\System)", "NoDispApprearancePage", kDword, 0, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\System)", "NoDispCpl", kDword, 0, nullptr},
    {kCU, R"(Control Panel\Desktop\)", "SCRNSAVE.EXE", kText, 0, ""},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced\)", "HideFileExt", kDword, 1, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced\)", "Hidden", kDword, 1, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced\)", "ShowSuperHidden", kDword, 1, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)", "NoDrive", kDelete, 0, nullptr},
    {kLM, R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)", "NoDrive", kDelete, 0, nullptr},
    {kCU, R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)", "DisableRegistryTools", kDelete, 0, nullptr},
    {kLM, R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)", "DisableRegistryTools", kDelete, 0, nullptr},
    {kLM, R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)", "shutdownwithoutlogon", kDelete, 0, nullptr},
    {kLM, R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)", "undockwithoutlogon", kDelete, 0, nullptr},
};
// clang-format on
