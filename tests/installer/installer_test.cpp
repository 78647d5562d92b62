// The installer as a user or an administrator meets it, from outside: tests/installer/run.sh runs
// this in a fresh Wine prefix with OVA_INSTALLER naming the 64-bit installer. The tests are one
// sequence, in this order: a silent install, an attempt while the scanner runs, upgrades, an
// interactive uninstall, and a silent install and uninstall.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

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

}  // namespace
