// The installer as a user or an administrator meets it, from outside: tests/installer/run.sh runs
// this in a fresh Wine prefix with OVA_INSTALLER naming the 64-bit installer (and
// OVA_SIGNED_INSTALLER the same with a signed database). The tests are one sequence, in this
// order: a silent install, an attempt while the scanner runs, upgrades, an interactive uninstall,
// a silent install and uninstall, one that leaves nothing, and one outside the user's profile.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "data/samples.h"
#include "tests/support/console_run.h"
#include "tests/support/remote.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Environment(const char* name) {
    char text[2048];
    const DWORD length = ::GetEnvironmentVariableA(name, text, sizeof text);
    return length && length < sizeof text ? std::string(text, length) : std::string();
}

const std::string kInstaller = Environment("OVA_INSTALLER");
// The same programs with a signed database of version 100: its HVX.EVD.sig is kSignedDatabase.
const std::string kSignedInstaller = Environment("OVA_SIGNED_INSTALLER");
const char* const kSignedDatabase = "version=100\r\n";

// "1.7.0" of "...\ovanantimal-1.7.0-setup-x64.exe": the version the shipped files are named by.
std::string VersionInName() {
    std::smatch match;
    static const std::regex name(R"(ovanantimal-(\d+\.\d+\.\d+)-setup-x64\.exe$)");
    return std::regex_search(kInstaller, match, name) ? match[1].str() : std::string();
}

std::string KnownFolder(int csidl) {
    char path[MAX_PATH] = "";
    return SUCCEEDED(::SHGetFolderPathA(nullptr, csidl, nullptr, 0, path)) ? path : "";
}

std::string InstallFolder() { return KnownFolder(CSIDL_LOCAL_APPDATA) + "\\Programs\\Ovan Antimalware"; }
std::string StartMenuFolder() { return KnownFolder(CSIDL_PROGRAMS) + "\\Ovan Antimalware"; }
std::string Installed(const std::string& name) { return InstallFolder() + "\\" + name; }

const char* const kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ovan Antimalware";
const char* const kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const kClassKeys[] = {"Software\\Classes\\Directory", "Software\\Classes\\Drive"};
const char* const kVerbBelowClass = "\\shell\\OvanAntimalware.Scan";
const char* const kPrograms[] = {"ovanantimal.exe", "ovanscan.exe", "sumprobe.exe"};

bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadText(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// The names in a folder that match a pattern ("HVX*.tmp"), sorted.
std::vector<std::string> NamesMatching(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA((folder + "\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

void WriteText(const std::string& path, const std::string& text) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    EXPECT_TRUE(::WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr));
    ::CloseHandle(file);
}

bool KeyExists(const std::string& key) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    ::RegCloseKey(opened);
    return true;
}

struct RegValue {
    bool found = false;
    DWORD type = 0;
    std::string text;   // REG_SZ
    DWORD number = 0;   // REG_DWORD
};

RegValue ReadValue(const std::string& key, const char* name) {
    RegValue value;
    HKEY opened = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return value;
    BYTE data[2048] = {};
    DWORD size = sizeof data - 1;
    if (::RegQueryValueExA(opened, name, nullptr, &value.type, data, &size) == ERROR_SUCCESS) {
        value.found = true;
        if (value.type == REG_DWORD) value.number = *reinterpret_cast<DWORD*>(data);
        else value.text = reinterpret_cast<const char*>(data);
    }
    ::RegCloseKey(opened);
    return value;
}

void WriteValue(const std::string& key, const char* name, const std::string& text) {
    HKEY opened = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
    ::RegCloseKey(opened);
}

void DeleteValue(const std::string& key, const char* name) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS) return;
    (void)::RegDeleteValueA(opened, name);  // missing already: as wanted
    ::RegCloseKey(opened);
}

// A string of the program's version resource (US English, Unicode), and its fixed file version.
struct VersionResource {
    std::string fixed;  // "1.7.0.0"
    std::string Text(const char* name) const {
        UINT length = 0;
        char* value = nullptr;
        const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
        if (!::VerQueryValueA(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return "";
        return std::string(value, length && value[length - 1] == 0 ? length - 1 : length);
    }
    std::vector<char> data;
};

VersionResource ReadVersionResource(const std::string& file) {
    VersionResource resource;
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(file.c_str(), &ignored);
    if (!size) return resource;
    resource.data.resize(size);
    if (!::GetFileVersionInfoA(file.c_str(), 0, size, resource.data.data())) return resource;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (::VerQueryValueA(resource.data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed)
        resource.fixed = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
                         "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                         std::to_string(LOWORD(fixed->dwFileVersionLS));
    return resource;
}

// The file a shortcut starts.
std::string ShortcutTarget(const std::string& link) {
    std::string target;
    IShellLinkA* shellLink = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  reinterpret_cast<void**>(&shellLink))))
        return target;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        const std::wstring wide(link.begin(), link.end());
        char path[MAX_PATH] = "";
        if (SUCCEEDED(file->Load(wide.c_str(), STGM_READ)) && SUCCEEDED(shellLink->GetPath(path, MAX_PATH, nullptr, 0)))
            target = path;
        file->Release();
    }
    shellLink->Release();
    return target;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

ConsoleRun RunInstaller(const std::wstring& arguments) { return RunConsole(kInstaller, arguments, 180000); }

// The text form of the SID of the user this test runs as ("S-1-5-21-...").
std::string UserSid() {
    std::string text;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return text;
    DWORD size = 0;
    (void)::GetTokenInformation(token, TokenUser, nullptr, 0, &size);  // fails, saying the size
    std::vector<BYTE> user(size ? size : 1);
    char* sid = nullptr;
    if (::GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
        ::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
        text = sid;
        ::LocalFree(sid);
    }
    ::CloseHandle(token);
    return text;
}

bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// The bytes of a file from an offset on; empty when it can't be read.
std::string ReadFrom(const std::string& path, LONGLONG offset) {
    std::string text;
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (::SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) {
        char buffer[65536];
        DWORD got = 0;
        while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    }
    ::CloseHandle(file);
    return text;
}

LONGLONG SizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (LONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Wine keeps no permissions of a file (it shows ones made of the Unix mode, and takes nothing of a
// protected DACL): there, an installation is run with the trace of the security calls, which
// names the DACL the installer built and the folder it was given to. Wine writes the trace to the
// standard error it started with, which tests/installer/run.sh points at the file
// OVA_STDERR_FILE; the installer's part is what that file gained meanwhile, returned as `err`.
ConsoleRun RunTracedInstaller(const std::wstring& arguments) {
    const std::string errors = Environment("OVA_STDERR_FILE");
    char before[256] = "";
    const DWORD length = ::GetEnvironmentVariableA("WINEDEBUG", before, sizeof before);
    ::SetEnvironmentVariableA("WINEDEBUG", "trace+advapi,trace+security");
    const LONGLONG start = errors.empty() ? 0 : SizeOf(errors);
    ConsoleRun run = RunInstaller(arguments);
    ::SetEnvironmentVariableA("WINEDEBUG", length && length < sizeof before ? before : nullptr);
    if (!errors.empty()) run.err += ReadFrom(errors, start);
    return run;
}

// A path as Wine's trace quotes it (backslashes doubled).
std::string Traced(const std::string& path) {
    std::string text;
    for (char c : path) text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return "L\"" + text + "\"";
}

// Whether a folder's DACL is protected (no inherited entries), and its entries "SID:mask:flags".
struct FolderDacl {
    bool read = false;
    bool isProtected = false;
    std::vector<std::string> entries;
};

FolderDacl ReadFolderDacl(const std::string& folder) {
    FolderDacl result;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return result;
    result.read = true;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    result.isProtected = ::GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED);
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header))) continue;
        std::string entry = "type " + std::to_string(header->AceType);
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            const auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
            char* sid = nullptr;
            if (::ConvertSidToStringSidA(const_cast<DWORD*>(&allowed->SidStart), &sid)) {
                entry = sid;
                ::LocalFree(sid);
            }
            entry += ":" + std::to_string(allowed->Mask) + ":" + std::to_string(header->AceFlags);
        }
        result.entries.push_back(entry);
    }
    ::LocalFree(descriptor);
    std::sort(result.entries.begin(), result.entries.end());
    return result;
}

// The folder is the user's, the administrators' and SYSTEM's alone, with nothing inherited.
void ExpectOnlyUserAdministratorsAndSystem(const std::string& folder, const ConsoleRun& install) {
    const std::string user = UserSid();
    ASSERT_FALSE(user.empty());
    if (UnderWine()) {
        ASSERT_FALSE(Environment("OVA_STDERR_FILE").empty()) << "tests/installer/run.sh names it";
        ASSERT_NE(install.err.find(":trace:"), std::string::npos) << "the installer's trace";
        EXPECT_NE(install.err.find("ConvertStringSecurityDescriptorToSecurityDescriptorW "
                                   "L\"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + user + ")\""),
                  std::string::npos)
            << install.err;
        // SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION.
        EXPECT_NE(install.err.find("SetNamedSecurityInfoW " + Traced(folder) + " 1 -2147483644 "), std::string::npos)
            << install.err;
        return;
    }
    const FolderDacl dacl = ReadFolderDacl(folder);
    ASSERT_TRUE(dacl.read) << folder;
    EXPECT_TRUE(dacl.isProtected);
    const std::string rights = ":" + std::to_string(FILE_ALL_ACCESS) + ":" +
                               std::to_string(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    std::vector<std::string> expected = {"S-1-5-18" + rights, "S-1-5-32-544" + rights, user + rights};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dacl.entries, expected);
}

// The folder keeps the permissions it inherits.
void ExpectInheritedPermissions(const std::string& folder, const ConsoleRun& install) {
    if (UnderWine()) {
        ASSERT_FALSE(Environment("OVA_STDERR_FILE").empty()) << "tests/installer/run.sh names it";
        ASSERT_NE(install.err.find(":trace:"), std::string::npos) << "the installer's trace";
        EXPECT_EQ(install.err.find("SetNamedSecurityInfoW"), std::string::npos) << install.err;
        return;
    }
    const FolderDacl dacl = ReadFolderDacl(folder);
    ASSERT_TRUE(dacl.read) << folder;
    EXPECT_FALSE(dacl.isProtected);
}

std::string ScannerCommand() { return "\"" + Installed("ovanantimal.exe") + "\""; }

// Whether HKCU\Software\Classes\Directory and \Drive were there before the first install: the
// uninstall leaves them as it found them.
bool classKeyExisted[2] = {false, false};

class Installer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { (void)::CoInitialize(nullptr); }  // a second call only counts up
    void SetUp() override {
        ASSERT_FALSE(kInstaller.empty()) << "OVA_INSTALLER names the installer (tests/installer/run.sh)";
        ASSERT_TRUE(Exists(kInstaller)) << kInstaller;
        ASSERT_FALSE(VersionInName().empty()) << kInstaller;
    }
};

TEST_F(Installer, SilentInstallPutsEverythingInPlaceWithTheVersionOfItsName) {
    for (int i = 0; i < 2; ++i) classKeyExisted[i] = KeyExists(kClassKeys[i]);
    ASSERT_FALSE(Exists(InstallFolder())) << "a fresh prefix";

    const ConsoleRun install = RunInstaller(L"/S");
    ASSERT_TRUE(install.finished);
    ASSERT_EQ(install.exitCode, 0u);

    const std::string version = VersionInName();
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(Exists(Installed(program)));
        const VersionResource resource = ReadVersionResource(Installed(program));
        EXPECT_EQ(resource.fixed, version + ".0");
        EXPECT_EQ(resource.Text("FileVersion"), version);
        EXPECT_EQ(resource.Text("ProductVersion"), version);
        EXPECT_EQ(resource.Text("CompanyName"), "Halvex");
        EXPECT_EQ(resource.Text("OriginalFilename"), program);
        EXPECT_NE(resource.Text("FileDescription"), "");
        EXPECT_EQ(resource.Text("LegalCopyright").rfind("Copyright (C) ", 0), 0u) << resource.Text("LegalCopyright");
    }
    EXPECT_TRUE(Exists(Installed("HVX.EVD")));
    EXPECT_TRUE(Exists(Installed("uninstall.exe")));

    EXPECT_EQ(ShortcutTarget(StartMenuFolder() + "\\Ovan Antimalware.lnk"), Installed("ovanantimal.exe"));
    EXPECT_EQ(ShortcutTarget(StartMenuFolder() + "\\Sum Probe.lnk"), Installed("sumprobe.exe"));

    const std::string uninstall = "\"" + Installed("uninstall.exe") + "\"";
    const struct {
        const char* name;
        std::string text;
    } entry[] = {{"DisplayName", "Ovan Antimalware"},
                 {"DisplayVersion", version},
                 {"Publisher", "Halvex"},
                 {"DisplayIcon", Installed("ovanantimal.exe") + ",0"},
                 {"InstallLocation", InstallFolder()},
                 {"UninstallString", uninstall},
                 {"QuietUninstallString", uninstall + " /S"}};
    for (const auto& value : entry) EXPECT_EQ(ReadValue(kUninstallKey, value.name).text, value.text) << value.name;
    const RegValue size = ReadValue(kUninstallKey, "EstimatedSize");
    EXPECT_EQ(size.type, DWORD(REG_DWORD));
    EXPECT_GT(size.number, 100u) << "KiB of the programs and the database";

    // The Explorer verb is ticked by default: the keys of "/register"; "Start With Windows" isn't.
    for (const char* classKey : kClassKeys) {
        SCOPED_TRACE(classKey);
        const std::string verb = std::string(classKey) + kVerbBelowClass;
        EXPECT_EQ(ReadValue(verb, nullptr).text, "Scan with Ovan Antimalware");
        EXPECT_EQ(ReadValue(verb + "\\command", nullptr).text, ScannerCommand() + " \"%1\"");
        EXPECT_EQ(ReadValue(verb, "OvanMadeKeys").type, DWORD(REG_DWORD));
    }
    EXPECT_FALSE(ReadValue(kRunKey, "Ovan Antimalware").found);

    // The installed console scanner scans a tree; its version is the one of the name.
    const ConsoleRun versionRun = RunConsole(Installed("ovanscan.exe"), L"--version", 30000);
    EXPECT_EQ(versionRun.out.rfind("ovanscan " + version + " ", 0), 0u) << versionRun.out;
    TempDir tree;
    ASSERT_TRUE(::CreateDirectoryA((tree / "sub").c_str(), nullptr));
    tree.Write("clean.txt", std::string(900, 'c'));
    const HarmlessSample sample = HarmlessSamples()[3];
    const std::string infected = tree.Write("sub\\" + sample.fileName, sample.bytes);
    const ConsoleRun scan = RunConsole(Installed("ovanscan.exe"), L"\"" + Wide(tree.path()) + L"\"", 60000);
    EXPECT_EQ(scan.exitCode, 1u) << scan.out << scan.err;
    EXPECT_NE(scan.out.find(infected + ": " + sample.virusName + " FOUND\r\n"), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find("Files scanned: 2\r\n"), std::string::npos) << scan.out;

    // The installed scanner starts and reaches its main window.
    RemoteProgram scanner(Installed("ovanantimal.exe"));
    ASSERT_TRUE(scanner.started());
    EXPECT_NE(scanner.WaitForWindow("OvaMainWindow", nullptr, 30000), nullptr);
}

TEST_F(Installer, WhileTheScannerRunsNothingIsReplaced) {
    ASSERT_TRUE(Exists(Installed("ovanantimal.exe")));
    const std::string database = "Own title\r\nOWN.ENTRY;1234ABCD\r\n";
    WriteText(Installed("HVX.EVD"), database);  // unsigned: an install replaces it
    {
        RemoteProgram scanner(Installed("ovanantimal.exe"));
        ASSERT_TRUE(scanner.started());
        ASSERT_NE(scanner.WaitForWindow("OvaMainWindow", nullptr, 30000), nullptr);
        const ConsoleRun install = RunInstaller(L"/S");
        ASSERT_TRUE(install.finished);
        EXPECT_NE(install.exitCode, 0u) << "a silent install says that it did nothing";
        EXPECT_EQ(ReadText(Installed("HVX.EVD")), database);
    }  // the scanner ends here
    const ConsoleRun install = RunInstaller(L"/S");
    EXPECT_EQ(install.exitCode, 0u);
    EXPECT_NE(ReadText(Installed("HVX.EVD")), database);
}

TEST_F(Installer, UpgradeKeepsTheLogTheQuarantineAndANewerDatabase) {
    ASSERT_TRUE(Exists(Installed("ovanantimal.exe")));
    // What the programs wrote beside themselves, and a database an update signed as newer.
    WriteText(Installed("HVX.LOG"), "HALVEX - Report File Date: then\r\n");
    ASSERT_TRUE(::CreateDirectoryA(Installed("Quarantine").c_str(), nullptr));
    WriteText(Installed("Quarantine\\0001.qtn"), "kept for the user");
    WriteText(Installed("HVX.ALW"), "allowed\r\n");
    const std::string newer = "Newer title\r\nNEWER.ENTRY;5B19BD84\r\n";
    WriteText(Installed("HVX.EVD"), newer);
    WriteText(Installed("HVX.EVD.sig"), "version=4000000000\r\nsignature=00\r\n");

    // Over it, with "Start With Windows" chosen on the command line.
    ConsoleRun install = RunInstaller(L"/S /StartWithWindows=yes");
    ASSERT_EQ(install.exitCode, 0u);
    EXPECT_EQ(ReadText(Installed("HVX.LOG")), "HALVEX - Report File Date: then\r\n");
    EXPECT_EQ(ReadText(Installed("Quarantine\\0001.qtn")), "kept for the user");
    EXPECT_EQ(ReadText(Installed("HVX.ALW")), "allowed\r\n");
    EXPECT_EQ(ReadText(Installed("HVX.EVD")), newer);
    EXPECT_EQ(ReadValue(kRunKey, "Ovan Antimalware").text, ScannerCommand() + " /guard");

    // Without the signature nothing says the database is newer: the shipped one replaces it. A
    // plain upgrade keeps the earlier choices.
    ASSERT_TRUE(::DeleteFileA(Installed("HVX.EVD.sig").c_str()));
    install = RunInstaller(L"/S");
    ASSERT_EQ(install.exitCode, 0u);
    EXPECT_NE(ReadText(Installed("HVX.EVD")), newer);
    EXPECT_EQ(ReadValue(kRunKey, "Ovan Antimalware").text, ScannerCommand() + " /guard");
    EXPECT_EQ(ReadValue(std::string(kClassKeys[0]) + kVerbBelowClass + "\\command", nullptr).text,
              ScannerCommand() + " \"%1\"");
    EXPECT_EQ(ReadText(Installed("Quarantine\\0001.qtn")), "kept for the user");
}

TEST_F(Installer, UpgradeKeepsTheStartWithWindowsValueOfThisInstallationAsItIs) {
    ASSERT_TRUE(Exists(Installed("ovanantimal.exe")));
    const std::string plain = ScannerCommand() + " /guard";
    const std::string choices = ScannerCommand() + " /guard /nodrives \"C:\\Watch\"";
    const std::string noFolders = ScannerCommand() + " /guard /nofolders";
    const std::string other = "\"C:\\Portable\\ovanantimal.exe\" /guard /nodrives";
    const struct {
        const char* what;
        std::string before;  // empty: no value
        const wchar_t* options;
        std::string after;   // empty: no value
    } cases[] = {
        {"the guard's choices, ticked as before", choices, L"/S", choices},
        {"the guard's choices, ticked on the command line", noFolders, L"/S /StartWithWindows=yes", noFolders},
        {"another folder's program, ticked", other, L"/S /StartWithWindows=yes", plain},
        {"no value, ticked", "", L"/S /StartWithWindows=yes", plain},
        {"another folder's program, left unticked", other, L"/S", other},
        {"the guard's choices, unticked", choices, L"/S /StartWithWindows=no", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before.empty()) DeleteValue(kRunKey, "Ovan Antimalware");
        else WriteValue(kRunKey, "Ovan Antimalware", c.before);
        ASSERT_EQ(RunInstaller(c.options).exitCode, 0u);
        const RegValue value = ReadValue(kRunKey, "Ovan Antimalware");
        EXPECT_EQ(value.found, !c.after.empty());
        EXPECT_EQ(value.text, c.after);
    }
}

TEST_F(Installer, AnInstalledDatabaseGivesWayOnlyToAHigherVersionReadAsTheProgramsReadIt) {
    ASSERT_FALSE(kSignedInstaller.empty()) << "OVA_SIGNED_INSTALLER names it (tests/installer/run.sh)";
    ASSERT_TRUE(Exists(Installed("ovanantimal.exe")));
    const std::string own = "Own title\r\nOWN.ENTRY;1234ABCD\r\n";
    // The installer's database is of version 100. HVX.VER holds the highest version ever
    // installed: the installer writes the version of a signature it drops into it when higher.
    const struct {
        const char* signature;    // the installed HVX.EVD.sig
        const char* floorBefore;  // HVX.VER, nullptr: none
        bool kept;
        const char* floorAfter;
    } cases[] = {
        {"version=4294967396\r\nsignature=QUJD\r\n", nullptr, true, nullptr},  // 2^32 + 100
        {"version=4294967395\r\n", nullptr, true, nullptr},                     // 2^32 + 99
        {"version=0101\r\n", nullptr, true, nullptr},                           // decimal, not octal
        {"\tversion = 100 \r\n\r\n", nullptr, true, nullptr},                    // as new
        {"version=99\r\n", "version=7\r\n", false, "version=99\r\n"},
        {"version=99\r\n", "version=4294967396\r\n", false, "version=4294967396\r\n"},
        // Not read as a version by the programs: version 0.
        {"version=18446744073709551715\r\n", nullptr, false, nullptr},  // 2^64 + 99
        {"version=4294967395x\r\n", nullptr, false, nullptr},
        {"version=200\r\nsignature=Q\r\n", nullptr, false, nullptr},  // a signature of no byte
        {"version=200\r\nsource\r\n", nullptr, false, nullptr},       // a line that is not key=value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signature);
        WriteText(Installed("HVX.EVD"), own);
        WriteText(Installed("HVX.EVD.sig"), c.signature);
        (void)::DeleteFileA(Installed("HVX.VER").c_str());  // missing already when the case before had none
        if (c.floorBefore) WriteText(Installed("HVX.VER"), c.floorBefore);

        ConsoleRun install = RunConsole(kSignedInstaller, L"/S", 180000);
        ASSERT_EQ(install.exitCode, 0u);
        if (c.kept) {
            EXPECT_EQ(ReadText(Installed("HVX.EVD")), own);
            EXPECT_EQ(ReadText(Installed("HVX.EVD.sig")), c.signature);
        } else {
            const std::string database = ReadText(Installed("HVX.EVD"));
            EXPECT_NE(database, own);
            EXPECT_NE(database.find(";"), std::string::npos) << "the shipped database";
            EXPECT_EQ(ReadText(Installed("HVX.EVD.sig")), kSignedDatabase);
        }
        EXPECT_EQ(Exists(Installed("HVX.VER")), c.floorAfter != nullptr);
        if (c.floorAfter) {
            EXPECT_EQ(ReadText(Installed("HVX.VER")), c.floorAfter);
        }
        EXPECT_EQ(NamesMatching(InstallFolder(), "*.new"), std::vector<std::string>());
        EXPECT_EQ(NamesMatching(InstallFolder(), "*.tmp"), std::vector<std::string>());
    }
}

TEST_F(Installer, ADatabaseThatCanNotBeReplacedKeepsItsOwnSignature) {
    ASSERT_FALSE(kSignedInstaller.empty());
    const std::string own = "Own title\r\nOWN.ENTRY;1234ABCD\r\n";
    WriteText(Installed("HVX.EVD"), own);
    WriteText(Installed("HVX.EVD.sig"), "version=99\r\n");
    (void)::DeleteFileA(Installed("HVX.VER").c_str());  // the version goes there before the swap
    {
        // Another program holds HVX.EVD open, sharing neither writing nor deleting.
        const HANDLE held = ::CreateFileA(Installed("HVX.EVD").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const ConsoleRun install = RunConsole(kSignedInstaller, L"/S", 180000);
        ::CloseHandle(held);
        EXPECT_EQ(install.exitCode, 0u) << "the programs are installed";
    }
    EXPECT_EQ(ReadText(Installed("HVX.EVD")), own);
    EXPECT_EQ(ReadText(Installed("HVX.EVD.sig")), "version=99\r\n") << "never the version of another database";
    EXPECT_EQ(ReadText(Installed("HVX.VER")), "version=99\r\n");
    EXPECT_EQ(NamesMatching(InstallFolder(), "*.new"), std::vector<std::string>());
    EXPECT_EQ(NamesMatching(InstallFolder(), "*.tmp"), std::vector<std::string>());

    // Let go of, it is replaced.
    ASSERT_EQ(RunConsole(kSignedInstaller, L"/S", 180000).exitCode, 0u);
    EXPECT_NE(ReadText(Installed("HVX.EVD")), own);
    EXPECT_EQ(ReadText(Installed("HVX.EVD.sig")), kSignedDatabase);
}

// The texts of a window's children, one after the other.
std::string ChildTexts(HWND window) {
    std::string texts;
    ::EnumChildWindows(
        window,
        [](HWND child, LPARAM into) {
            *reinterpret_cast<std::string*>(into) += WindowText(child) + "\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

TEST_F(Installer, InteractiveUninstallAsksAboutTheQuarantineAndKeepsItByDefault) {
    ASSERT_TRUE(Exists(Installed("uninstall.exe")));
    ASSERT_TRUE(Exists(Installed("Quarantine\\0001.qtn")));
    // "_?=": the uninstaller runs where it lies, to its end, instead of handing over to a copy.
    RemoteProgram uninstaller(Installed("uninstall.exe"), "_?=" + InstallFolder());
    ASSERT_TRUE(uninstaller.started());
    const HWND wizard = uninstaller.WaitForWindow("#32770", nullptr, 20000);
    ASSERT_NE(wizard, nullptr);
    // The confirmation page; its "Uninstall" is the wizard's button 1.
    ASSERT_NE(ChildById(wizard, 1), nullptr);
    ::PostMessageA(ChildById(wizard, 1), BM_CLICK, 0, 0);

    HWND question = nullptr;
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (HWND window : uninstaller.Windows("#32770", true)) {
                if (window != wizard) question = window;
            }
            return question != nullptr;
        },
        20000));
    ASSERT_NE(question, nullptr);
    EXPECT_NE(ChildTexts(question).find("Delete the quarantine as well?"), std::string::npos) << ChildTexts(question);
    // No is the answer of Enter.
    const HWND no = ChildById(question, IDNO);
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(::GetWindowLongA(no, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(::GetWindowLongA(ChildById(question, IDYES), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    ::PostMessageA(no, BM_CLICK, 0, 0);

    // "Close" (button 1 again) is enabled once the removal is done.
    EXPECT_TRUE(WaitUntil(
        [&] {
            ::PostMessageA(ChildById(wizard, 1), BM_CLICK, 0, 0);
            return !uninstaller.Running();
        },
        30000));
    DWORD exitCode = 1;
    EXPECT_TRUE(uninstaller.WaitForExit(1000, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(Exists(Installed("ovanantimal.exe")));
    EXPECT_FALSE(KeyExists(kUninstallKey));
    EXPECT_EQ(ReadText(Installed("Quarantine\\0001.qtn")), "kept for the user");
    // Run from where it lies, it can't remove itself.
    ASSERT_TRUE(::DeleteFileA(Installed("uninstall.exe").c_str()));
}

TEST_F(Installer, SilentUninstallRemovesWhatWasAddedAndKeepsTheQuarantine) {
    ASSERT_EQ(RunInstaller(L"/S /StartWithWindows=yes").exitCode, 0u);
    ASSERT_TRUE(Exists(Installed("uninstall.exe")));
    WriteText(Installed("HVX.LOG"), "HALVEX - Report File Date: then\r\n");
    WriteText(Installed("HVX.ALW"), "allowed\r\n");
    ASSERT_TRUE(ReadValue(kRunKey, "Ovan Antimalware").found);
    // A verb that another copy registered since is that copy's: it stays.
    const std::string foreignVerb = std::string(kClassKeys[1]) + kVerbBelowClass;
    WriteValue(foreignVerb + "\\command", nullptr, "\"C:\\Portable\\ovanantimal.exe\" \"%1\"");

    // As Windows runs it: the uninstaller hands the work to a copy of itself and ends.
    const std::string quiet = ReadValue(kUninstallKey, "QuietUninstallString").text;
    const std::size_t quote = quiet.find('"', 1);
    ASSERT_TRUE(quiet.size() > 2 && quiet[0] == '"' && quote != std::string::npos) << quiet;
    const ConsoleRun uninstall = RunConsole(quiet.substr(1, quote - 1), Wide(quiet.substr(quote + 1)), 60000);
    ASSERT_TRUE(uninstall.finished);
    EXPECT_EQ(uninstall.exitCode, 0u);
    EXPECT_TRUE(WaitUntil([] { return !KeyExists(kUninstallKey) && !Exists(Installed("uninstall.exe")); }, 60000));

    for (const char* file : {"ovanantimal.exe", "ovanscan.exe", "sumprobe.exe", "uninstall.exe", "HVX.EVD", "HVX.LOG",
                             "HVX.ALW"})
        EXPECT_FALSE(Exists(Installed(file))) << file;
    EXPECT_EQ(ReadText(Installed("Quarantine\\0001.qtn")), "kept for the user");
    EXPECT_FALSE(Exists(StartMenuFolder()));
    EXPECT_FALSE(KeyExists(kUninstallKey));
    EXPECT_FALSE(ReadValue(kRunKey, "Ovan Antimalware").found);
    EXPECT_FALSE(KeyExists(std::string(kClassKeys[0]) + kVerbBelowClass));
    if (!classKeyExisted[0]) {
        EXPECT_FALSE(KeyExists(kClassKeys[0])) << "made by the install, empty again";
    }
    EXPECT_EQ(ReadValue(foreignVerb + "\\command", nullptr).text, "\"C:\\Portable\\ovanantimal.exe\" \"%1\"");
}

// Every file the programs write beside themselves.
const char* const kWrittenBeside[] = {
    "HVX.EVD.sig", "HVX.EVD.bak", "HVX.EVD.bak.sig", "HVX.EVD.broken", "HVX.VER", "HVX.LOG", "HVX.ALW", "HVX.UPD",
    "HVX.KEY",
    // Temporary files of a write that never ended: the updater's, the report's, the allow list's,
    // and the installer's own.
    "HVX0A1B2C3D.tmp", "hvx12345678.tmp", "alw0A1B2C3D.tmp", "HVX1F.tmp", "HVX.EVD.new", "HVX.EVD.sig.new"};

// Runs the uninstaller as Windows does and waits until its copy has removed the folder.
void UninstallQuietly(const std::string& folder) {
    const std::string quiet = ReadValue(kUninstallKey, "QuietUninstallString").text;
    ASSERT_EQ(quiet, "\"" + folder + "\\uninstall.exe\" /S");
    const ConsoleRun uninstall = RunConsole(folder + "\\uninstall.exe", L"/S", 60000);
    ASSERT_TRUE(uninstall.finished);
    EXPECT_EQ(uninstall.exitCode, 0u);
    EXPECT_TRUE(WaitUntil([&] { return !Exists(folder); }, 60000))
        << "left: " << ::testing::PrintToString(NamesMatching(folder, "*"));
}

TEST_F(Installer, UninstallLeavesNothingOfWhatTheProgramsWrote) {
    // What the earlier uninstall kept, given up.
    (void)::DeleteFileA(Installed("Quarantine\\0001.qtn").c_str());  // the test's own file
    (void)::RemoveDirectoryA(Installed("Quarantine").c_str());

    const ConsoleRun install = RunTracedInstaller(L"/S");
    ASSERT_EQ(install.exitCode, 0u);
    ExpectInheritedPermissions(InstallFolder(), install);

    for (const char* name : kWrittenBeside) WriteText(Installed(name), "written by a program\r\n");
    ASSERT_TRUE(::CreateDirectoryA(Installed("Quarantine").c_str(), nullptr)) << "emptied by the user";
    UninstallQuietly(InstallFolder());
    EXPECT_FALSE(KeyExists(kUninstallKey));
}

TEST_F(Installer, AFolderOutsideTheProfileIsTheUsersTheAdministratorsAndSystemsAlone) {
    const std::string folder = "C:\\Tools\\Ovan Antimalware";
    ASSERT_FALSE(Exists(folder));
    const ConsoleRun install = RunTracedInstaller(L"/S /D=" + Wide(folder));
    ASSERT_EQ(install.exitCode, 0u);
    EXPECT_TRUE(Exists(folder + "\\ovanantimal.exe"));
    EXPECT_EQ(ReadValue(kUninstallKey, "InstallLocation").text, folder);
    ExpectOnlyUserAdministratorsAndSystem(folder, install);

    for (const char* name : kWrittenBeside) WriteText(folder + "\\" + name, "written by a program\r\n");
    UninstallQuietly(folder);
}

}  // namespace
