// The shipped programs start under Wine and show their windows: the same sources as the rest of
// the suite, built as they are shipped.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "data/samples.h"
#include "tests/support/console_run.h"
#include "tests/support/remote.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kShipped = OVA_SHIPPED_FOLDER;

bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

TEST(ShippedPrograms, SumProbeShowsItsWindowAndEndsWhenClosed) {
    ASSERT_TRUE(Exists(kShipped + "sumprobe.exe")) << kShipped << " (run scripts/build.sh)";
    RemoteProgram program(kShipped + "sumprobe.exe");
    ASSERT_TRUE(program.started());
    const HWND window = program.WaitForWindow("SumProbeChecksum", "Sum Probe", 20000);
    ASSERT_NE(window, nullptr);
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    DWORD exitCode = 1;
    EXPECT_TRUE(program.WaitForExit(10000, &exitCode));
    EXPECT_EQ(exitCode, 0u);
}

TEST(ShippedPrograms, ScannerReachesItsMainWindow) {
    ASSERT_TRUE(Exists(kShipped + "ovanantimal.exe")) << kShipped << " (run scripts/build.sh)";
    ASSERT_TRUE(Exists(kShipped + "HVX.EVD")) << "the database lies beside the shipped program";
    RemoteProgram program(kShipped + "ovanantimal.exe");
    ASSERT_TRUE(program.started());
    // Start-up (splash, database, memory scan, fade) takes about seven seconds.
    EXPECT_NE(program.WaitForWindow("OvaMainWindow", nullptr, 30000), nullptr);
}

// The scanner repairs machine-wide registry values and ends processes of other users, which only
// a process with the user's full rights can do under user account control; the checksum tool
// needs nothing of the kind.
TEST(ShippedPrograms, AskForTheRightsTheirWorkNeeds) {
    const struct {
        const char* program;
        const char* level;
    } cases[] = {{"ovanantimal.exe", "level=\"highestAvailable\""},
                 {"sumprobe.exe", "level=\"asInvoker\""},
                 {"ovanscan.exe", "level=\"asInvoker\""}};  // no prompt in a script's console
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        HMODULE module = ::LoadLibraryExA((kShipped + c.program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr);
        HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24) /* RT_MANIFEST */);
        ASSERT_NE(found, nullptr);
        const char* data = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
        ASSERT_NE(data, nullptr);
        const std::string manifest(data, ::SizeofResource(module, found));
        EXPECT_NE(manifest.find(c.level), std::string::npos) << manifest;
        ::FreeLibrary(module);
    }
}

TEST(ShippedPrograms, ConsoleScannerFindsASampleAndSaysSoInItsExitCode) {
    ASSERT_TRUE(Exists(kShipped + "ovanscan.exe")) << kShipped << " (run scripts/build.sh)";
    const ConsoleRun version = RunConsole(kShipped + "ovanscan.exe", L"--version", 30000);
    ASSERT_TRUE(version.finished);
    EXPECT_EQ(version.exitCode, 0u);
    EXPECT_EQ(version.out.rfind("ovanscan ", 0), 0u) << version.out;
    // The shipped database is sound; a clean file gives 0, a sample it lists gives 1.
    TempDir dir;
    const std::string database = kShipped + "HVX.EVD";
    const ConsoleRun check = RunConsole(kShipped + "ovanscan.exe", L"--check-database=\"" +
                                        std::wstring(database.begin(), database.end()) + L"\"", 30000);
    EXPECT_EQ(check.exitCode, 0u) << check.out << check.err;
    dir.Write("clean.txt", std::string(700, 'c'));
    const ConsoleRun scan = RunConsole(kShipped + "ovanscan.exe", L"\"" + std::wstring(dir.path().begin(), dir.path().end()) + L"\"", 30000);
    EXPECT_EQ(scan.exitCode, 0u) << scan.out << scan.err;
    EXPECT_NE(scan.out.find("Files scanned: 1\r\n"), std::string::npos) << scan.out;
    const HarmlessSample sample = HarmlessSamples()[3];
    const std::string infected = dir.Write(sample.fileName, sample.bytes);
    const ConsoleRun found = RunConsole(kShipped + "ovanscan.exe", L"\"" + std::wstring(dir.path().begin(), dir.path().end()) + L"\"", 30000);
    EXPECT_EQ(found.exitCode, 1u) << found.out << found.err;
    EXPECT_NE(found.out.find(infected + ": " + sample.virusName + " FOUND\r\n"), std::string::npos) << found.out;
}
