// Registry access and FixRegistry on the registry of the Wine test prefix. Every test puts the
// registry back as it found it: the prefix is shared with the other tests (a changed AeDebug
// "Auto", for one, would turn a crash elsewhere into a dialog that waits forever).
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "remedies/registry.h"
#include "tests/remedies/registry_dump.h"

namespace {

// Each byte becomes one wide character with the same value, so only ASCII text keeps its meaning.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Uses the short names that RootOfPath maps back, so table rows and dump paths share the same
// prefixes.
const wchar_t* RootName(RegRoot root) {
    switch (root) {
    case RegRoot::ClassesRoot: return L"HKCR";
    case RegRoot::CurrentUser: return L"HKCU";
    case RegRoot::LocalMachine: return L"HKLM";
    }
    return L"?";
}

// Every part of the registry the table could reach. The classes are seen through HKCR only:
// Wine keeps them under HKLM\Software\Classes, which would otherwise show each change twice.
// The device and hardware trees are left out: Wine's services update them at any time.
RegistryDump DumpRegistry() {
    RegistryDump dump;
    DumpTree(L"HKCU", dump);
    // The skip paths are lower case because Walk compares them against lowered full paths.
    DumpTree(L"HKLM", dump,
             {L"hklm\\software\\classes", L"hklm\\hardware", L"hklm\\system\\currentcontrolset\\enum",
              L"hklm\\system\\currentcontrolset\\control\\class",
              L"hklm\\system\\currentcontrolset\\control\\deviceclasses",
              L"hklm\\system\\currentcontrolset\\control\\video"});
    // HKCR gets its own walk, so class keys appear under the "hkcr" prefix only.
    DumpTree(L"HKCR", dump);
    return dump;
}

// Splits on backslashes and drops empty parts: "a\\\\b\\" gives {"a", "b"}. Letting start reach
// the size picks up the last part, and an empty key gives no parts, which leaves the path as just
// the root.
std::vector<std::wstring> KeyParts(const std::string& key) {
    std::vector<std::wstring> parts;
    const std::wstring wide(key.begin(), key.end());
    for (std::size_t start = 0; start <= wide.size();) {
        const std::size_t end = std::min(wide.find(L'\\', start), wide.size());
        if (end > start) parts.push_back(wide.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// What a row does to a registry, worked out on its export: writes create the key and any
// missing parents; a delete removes the value if its key and the value are there.
void ApplyRow(RegistryDump& dump, const RegistryRepairRow& row) {
    std::wstring path = RootName(row.root);
    const std::vector<std::wstring> parts = KeyParts(row.key);
    const std::wstring name = Widen(row.valueName);
    // A delete creates no entries: erasing a name that is absent, or a value under a key that is
    // missing, leaves the dump as it was.
    if (row.action == RegAction::DeleteValue) {
        for (const auto& part : parts) path += L"\\" + part;
        const auto found = dump.find(Lower(path));
        if (found != dump.end()) found->second.values.erase(Lower(name));
        return;
    }
    // Every prefix of the key gets an entry, which models a write creating missing parents; an
    // existing entry keeps the spelling it was recorded with.
    for (const auto& part : parts) {
        path += L"\\" + part;
        DumpedKey& entry = dump[Lower(path)];
        if (entry.path.empty()) entry.path = path;
    }
    DumpedValue value;
    value.name = name;
    if (row.action == RegAction::WriteDword) {
        value.type = REG_DWORD;
        // Little-endian bytes of the number: 0x3FFFFFF becomes FF FF FF 03.
        for (int i = 0; i < 4; ++i) value.data.push_back(BYTE(row.number >> (8 * i)));
    } else {
        value.type = REG_SZ;  // seen through the wide export: UTF-16 and a NUL character
        // Each character becomes two little-endian bytes, followed by a terminator, so "0" becomes
        // 30 00 00 00.
        for (wchar_t c : Widen(row.text) + L'\0') {
            value.data.push_back(BYTE(c));
            value.data.push_back(BYTE(c >> 8));
        }
    }
    // Replaces any earlier value of that name, whatever its type, just as the real write does.
    dump[Lower(path)].values[Lower(name)] = value;
}

// The keys the table names and their parents: all the tests here change, and all they put back.
std::set<std::wstring> TableScope() {
    // Holds each prefix of every row's key but never a root by itself, so Restore can create or
    // remove parent keys but never a root.
    std::set<std::wstring> scope;
    for (const auto& row : kRegistryRepairRows) {
        std::wstring path = RootName(row.root);
        for (const auto& part : KeyParts(row.key)) {
            path += L"\\" + part;
            scope.insert(Lower(path));
        }
    }
    return scope;
}

// Applies the rows in table order, so when two rows name the same value the later one decides the
// expected result.
RegistryDump Expected(RegistryDump before) {
    for (const auto& row : kRegistryRepairRows) ApplyRow(before, row);
    return before;
}

// Gives an empty string when there are no differences, so an EXPECT_EQ against "" prints the list
// when it fails. Output stops after 40 lines: 45 differences print 40 lines and then "... 5 more".
std::string Lines(const std::vector<std::wstring>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < 40; ++i) text += Narrow(lines[i]) + "\n";
    if (lines.size() > 40) text += "... " + std::to_string(lines.size() - 40) + " more\n";
    return text;
}

struct QueriedValue {
    bool present = false;
    DWORD type = 0;
    std::string data;  // raw bytes as the ANSI entry point returns them
};

// A failed open or query leaves present false. A value longer than the 1024-byte buffer fails with
// ERROR_MORE_DATA and so reads as absent; for REG_SZ the size includes the terminator.
QueriedValue Query(HKEY root, const char* key, const char* name) {
    QueriedValue result;
    HKEY opened = nullptr;
    if (::RegOpenKeyExA(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return result;
    char data[1024];
    DWORD size = sizeof data;
    result.present = ::RegQueryValueExA(opened, name, nullptr, &result.type, reinterpret_cast<BYTE*>(data), &size) ==
                     ERROR_SUCCESS;
    if (result.present) result.data.assign(data, size);
    ::RegCloseKey(opened);
    return result;
}

// The DWORD's bytes in memory order, which on Windows is the little-endian layout that REG_DWORD
// data uses.
std::string DwordData(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// A failing ASSERT inside this void helper returns only from the helper; the calling test goes on.
void SetDword(HKEY root, const char* key, const char* name, DWORD value) {
    HKEY opened = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExA(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
    ::RegCloseKey(opened);
}

void SetText(HKEY root, const char* key, const char* name, const std::string& text) {
    HKEY opened = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr), ERROR_SUCCESS);
    // The size includes the terminating NUL.
    ASSERT_EQ(::RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                               DWORD(text.size() + 1)),
              ERROR_SUCCESS);
    ::RegCloseKey(opened);
}

// Exports the keys of the table before each test and afterwards puts back whatever differs.
class FixRegistryTest : public ::testing::Test {
protected:
    // Saves only the table's keys, without their subkeys, and not the whole registry.
    void SetUp() override { original_ = DumpScope(); }
    void TearDown() override {
        // After Restore a fresh dump is compared with the saved one, so anything Restore could not
        // put back fails the test, along with the number of keys it touched.
        const std::vector<std::wstring> touched = Restore(original_, DumpScope(), TableScope());
        EXPECT_EQ(Lines(Differences(original_, DumpScope())), "") << "the registry could not be put back: "
                                                                   << touched.size() << " keys touched";
    }
    static RegistryDump DumpScope() {
        const std::set<std::wstring> scope = TableScope();
        // DumpKeys leaves out absent keys, so a key that a test created shows up only in the later
        // dump and Restore deletes it.
        return DumpKeys(std::vector<std::wstring>(scope.begin(), scope.end()));
    }
    RegistryDump original_;
};

// Raw strings keep the single backslashes; these key paths are relative to a root.
const char kExplorerPolicies[] = R"(Software\Microsoft\Windows\CurrentVersion\Policies\Explorer)";
const char kSystemPolicies[] = R"(Software\Microsoft\Windows\CurrentVersion\Policies\System)";
const char kAdvanced[] = R"(Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced)";

}  // namespace

// With none of the values present, every write creates its key and value and every delete
// finds nothing; nothing else in the registry changes.
TEST_F(FixRegistryTest, AppliesEveryRowToARegistryWithoutTheValues) {
    for (const auto& row : kRegistryRepairRows) {
        HKEY key = nullptr;
        // Keys that are missing are skipped rather than created, so every write row starts from an
        // absent value.
        if (::RegOpenKeyExA(RootKeyHandle(row.root), row.key, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) continue;
        (void)::RegDeleteValueA(key, row.valueName);  // mostly absent already
        ::RegCloseKey(key);
    }
    // Taken after the deletions, so Expected models FixRegistry's changes alone.
    const RegistryDump before = DumpRegistry();

    FixRegistry();

    const RegistryDump after = DumpRegistry();
    // Compares the whole registry with the modelled result, so any change outside the rows' values
    // shows up as a line.
    EXPECT_EQ(Lines(Differences(Expected(before), after)), "");
    for (const auto& row : kRegistryRepairRows) {
        const QueriedValue value = Query(RootKeyHandle(row.root), row.key, row.valueName);
        const std::string where = std::string(row.key) + " [" + row.valueName + "]";
        switch (row.action) {
        case RegAction::WriteDword:
            EXPECT_TRUE(value.present && value.type == REG_DWORD && value.data == DwordData(row.number)) << where;
            break;
        case RegAction::WriteString:
            // Through the ANSI entry point a REG_SZ comes back as narrow text plus its terminator.
            EXPECT_TRUE(value.present && value.type == REG_SZ && value.data == std::string(row.text) + '\0') << where;
            break;
        case RegAction::DeleteValue: EXPECT_FALSE(value.present) << where; break;
        }
    }
}

// A registry as malware leaves it: the policies on, the open commands bent, hidden files hidden.
TEST_F(FixRegistryTest, RepairsChangedValuesOnlyAndASecondRunChangesNothing) {
    SetDword(HKEY_CURRENT_USER, kExplorerPolicies, "NoDrive", 4);
    SetDword(HKEY_CURRENT_USER, kExplorerPolicies, "NoDrives", 0x3FFFFFF);
    SetDword(HKEY_CURRENT_USER, kExplorerPolicies, "DisableRegistryTools", 1);
    SetDword(HKEY_CURRENT_USER, kExplorerPolicies, "NoRun", 1);
    SetDword(HKEY_CURRENT_USER, kExplorerPolicies, "NoControlPanel", 1);
    SetDword(HKEY_LOCAL_MACHINE, kExplorerPolicies, "NoDrive", 1);
    SetDword(HKEY_LOCAL_MACHINE, kExplorerPolicies, "NoDrives", 8);
    SetDword(HKEY_LOCAL_MACHINE, kExplorerPolicies, "shutdownwithoutlogon", 0);
    SetDword(HKEY_LOCAL_MACHINE, kExplorerPolicies, "UndockWithoutLogon", 0);
    SetDword(HKEY_CURRENT_USER, kSystemPolicies, "DisableTaskMgr", 1);
    SetDword(HKEY_CURRENT_USER, kSystemPolicies, "NoDispAppearancePage", 1);
    SetDword(HKEY_LOCAL_MACHINE, kSystemPolicies, "DisableRegistryTools", 1);
    SetText(HKEY_CURRENT_USER, R"(Control Panel\Desktop)", "SCRNSAVE.EXE", R"(C:\windows\evil.scr)");
    SetText(HKEY_CURRENT_USER, kAdvanced, "Hidden", "0");  // wrong type as well as wrong value
    SetText(HKEY_LOCAL_MACHINE, R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon)", "Shell", "evil.exe");
    SetText(HKEY_CLASSES_ROOT, R"(exefile\shell\open\command)", "", "evil.exe \"%1\" %*");
    SetText(HKEY_CLASSES_ROOT, "exefile", "", "Evil");
    // Taken after tampering, so Expected shows the rows applied on top of the bad values.
    const RegistryDump before = DumpRegistry();

    FixRegistry();

    const RegistryDump after = DumpRegistry();
    EXPECT_EQ(Lines(Differences(Expected(before), after)), "");

    // The values that matter most, read back through the ANSI entry points.
    const struct {
        HKEY root;
        const char* key;
        const char* name;
        // Rows with present set to false check absence only; their type and data go unused.
        bool present;
        DWORD type;
        // The exact bytes, terminator included: "\"%1\" %*" has seven characters, so it takes 8
        // bytes, and "Application" takes 12.
        std::string data;
    } checks[] = {
        {HKEY_CLASSES_ROOT, R"(exefile\shell\open\command)", "", true, REG_SZ, std::string("\"%1\" %*", 8)},
        {HKEY_CLASSES_ROOT, "exefile", "", true, REG_SZ, std::string("Application", 12)},
        {HKEY_CLASSES_ROOT, R"(regfile\shell\open\command)", "", true, REG_SZ, std::string("regedit.exe %1", 15)},
        {HKEY_CURRENT_USER, R"(Control Panel\Desktop)", "SCRNSAVE.EXE", true, REG_SZ, std::string(1, '\0')},
        {HKEY_CURRENT_USER, kAdvanced, "Hidden", true, REG_DWORD, DwordData(1)},
        {HKEY_CURRENT_USER, kAdvanced, "HideFileExt", true, REG_DWORD, DwordData(1)},
        {HKEY_CURRENT_USER, kAdvanced, "ShowSuperHidden", true, REG_DWORD, DwordData(1)},
        {HKEY_CURRENT_USER, kExplorerPolicies, "NoDrive", false, 0, ""},
        {HKEY_CURRENT_USER, kExplorerPolicies, "NoDrives", true, REG_DWORD, DwordData(0x3FFFFFF)},
        {HKEY_CURRENT_USER, kExplorerPolicies, "DisableRegistryTools", false, 0, ""},
        {HKEY_CURRENT_USER, kExplorerPolicies, "NoRun", true, REG_DWORD, DwordData(0)},
        {HKEY_CURRENT_USER, kExplorerPolicies, "NoControlPanel", true, REG_DWORD, DwordData(1)},
        {HKEY_LOCAL_MACHINE, kExplorerPolicies, "NoDrive", false, 0, ""},
        {HKEY_LOCAL_MACHINE, kExplorerPolicies, "NoDrives", true, REG_DWORD, DwordData(8)},
        {HKEY_LOCAL_MACHINE, kExplorerPolicies, "shutdownwithoutlogon", false, 0, ""},
        {HKEY_LOCAL_MACHINE, kExplorerPolicies, "undockwithoutlogon", false, 0, ""},
        {HKEY_CURRENT_USER, kSystemPolicies, "DisableTaskMgr", true, REG_DWORD, DwordData(0)},
        {HKEY_CURRENT_USER, kSystemPolicies, "NoDispApprearancePage", true, REG_DWORD, DwordData(0)},
        {HKEY_CURRENT_USER, kSystemPolicies, "NoDispAppearancePage", true, REG_DWORD, DwordData(1)},
        {HKEY_LOCAL_MACHINE, kSystemPolicies, "DisableRegistryTools", true, REG_DWORD, DwordData(0)},
        {HKEY_LOCAL_MACHINE, R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon)", "Shell", false, 0, ""},
        {HKEY_LOCAL_MACHINE, R"(SYSTEM\CurrentControlSet\Control\SafeBoot)", "AlternateShell", true, REG_SZ,
         std::string("cmd.exe", 8)},
        {HKEY_LOCAL_MACHINE, R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion\AeDebug)", "Auto", true, REG_SZ,
         std::string("0", 2)},
    };
    for (const auto& c : checks) {
        const QueriedValue value = Query(c.root, c.key, c.name);
        const std::string where = std::string(c.key) + " [" + c.name + "]";
        EXPECT_EQ(value.present, c.present) << where;
        // A presence mismatch is already reported above, so type and data are compared only when
        // both sides say present.
        if (!c.present || !value.present) continue;
        EXPECT_EQ(value.type, c.type) << where;
        EXPECT_EQ(value.data, c.data) << where;
    }

    FixRegistry();
    // The second run is compared against the first run's result, so applying the table again must
    // change nothing.
    EXPECT_EQ(Lines(Differences(after, DumpRegistry())), "") << "a second run changed the registry";
}

class RegistryAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent test processes apart, and deleting the subtree first
        // removes whatever an interrupted run left behind.
        base_ = "Software\\OvaRemediesTest-" + std::to_string(::GetCurrentProcessId());
        (void)::SHDeleteKeyA(HKEY_CURRENT_USER, base_.c_str());
    }
    void TearDown() override { (void)::SHDeleteKeyA(HKEY_CURRENT_USER, base_.c_str()); }
    // Any failure to open, not only absence, reads as false.
    bool KeyExists(const std::string& key) {
        HKEY opened = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
        ::RegCloseKey(opened);
        return true;
    }
    std::string base_;
};

TEST_F(RegistryAccessTest, WritesCreateMissingKeysAndCarryExactData) {
    const std::string deep = base_ + R"(\a\b\c\)";
    EXPECT_EQ(WriteRegDword(HKEY_CURRENT_USER, deep, "Number", 0x12345678), ERROR_SUCCESS);
    EXPECT_EQ(WriteRegString(HKEY_CURRENT_USER, deep, "Text", "abc"), ERROR_SUCCESS);
    EXPECT_EQ(WriteRegString(HKEY_CURRENT_USER, deep, "Empty", ""), ERROR_SUCCESS);
    // The empty name addresses the key's default value.
    EXPECT_EQ(WriteRegString(HKEY_CURRENT_USER, deep, "", "default"), ERROR_SUCCESS);
    // Reading back with other letter case and no trailing backslash shows that all the writes
    // reached one key.
    const std::string key = base_ + R"(\A\B\C)";  // other letter case, no trailing backslash
    const struct {
        const char* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {"Number", REG_DWORD, DwordData(0x12345678)},
        {"Text", REG_SZ, std::string("abc", 4)},
        {"Empty", REG_SZ, std::string(1, '\0')},
        {"", REG_SZ, std::string("default", 8)},
    };
    for (const auto& c : cases) {
        const QueriedValue value = Query(HKEY_CURRENT_USER, key.c_str(), c.name);
        EXPECT_TRUE(value.present) << c.name;
        EXPECT_EQ(value.type, c.type) << c.name;
        EXPECT_EQ(value.data, c.data) << c.name;
    }
    HKEY c = nullptr;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &c), ERROR_SUCCESS);
    // Starts at 99 so that a failed query cannot pass as zero subkeys.
    DWORD subkeys = 99;
    ::RegQueryInfoKeyA(c, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ::RegCloseKey(c);
    EXPECT_EQ(subkeys, 0u) << "the trailing backslash made no key of an empty name";

    // A write replaces a value of another type.
    EXPECT_EQ(WriteRegDword(HKEY_CURRENT_USER, key, "Text", 7), ERROR_SUCCESS);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, key.c_str(), "Text").type, DWORD(REG_DWORD));
}

TEST_F(RegistryAccessTest, DeleteRemovesOnlyTheNamedValueAndNeverCreatesAKey) {
    // The two names share a prefix, so deleting one shows the match is exact.
    ASSERT_EQ(WriteRegDword(HKEY_CURRENT_USER, base_, "NoDrive", 1), ERROR_SUCCESS);
    ASSERT_EQ(WriteRegDword(HKEY_CURRENT_USER, base_, "NoDrives", 2), ERROR_SUCCESS);

    EXPECT_EQ(DeleteRegValue(HKEY_CURRENT_USER, base_ + "\\", "NoDrive"), ERROR_SUCCESS);
    EXPECT_FALSE(Query(HKEY_CURRENT_USER, base_.c_str(), "NoDrive").present);
    EXPECT_TRUE(Query(HKEY_CURRENT_USER, base_.c_str(), "NoDrives").present);

    EXPECT_NE(DeleteRegValue(HKEY_CURRENT_USER, base_, "NoDrive"), ERROR_SUCCESS) << "already gone";
    EXPECT_NE(DeleteRegValue(HKEY_CURRENT_USER, base_ + R"(\missing\deeper)", "NoDrive"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(base_ + R"(\missing)"));
}
