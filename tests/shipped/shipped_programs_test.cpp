// The shipped programs start under Wine and show their windows: the same sources as the rest of
// the suite, built as they are shipped.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/remote.h"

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
