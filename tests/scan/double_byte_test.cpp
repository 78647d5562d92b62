// Paths in a double-byte code page (932, Japanese), where the second byte of a character can be
// 0x5C, the byte of "\": the chosen folder still gets its separator, a report is still saved under
// a name ending in such a character, and the recovery still reaches the folder. Run with the
// Japanese locale (see CMakeLists.txt); skipped where Wine gives another code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/code_page.h"
#include "base/long_path.h"
#include "engine/signature.h"
#include "remedies/hidden_recovery_win32.h"
#include "report/report_file.h"
#include "scan/walker_win32.h"
#include "tests/support/temp_dir.h"

namespace {

// U+8868 is 0x95 0x5C in code page 932.
const std::wstring kTable = L"\x8868";

class PlainView final : public WalkView {
public:
    std::wstring target;
    std::vector<std::wstring> rows;
    std::wstring TargetText() override { return target; }
    bool AllFilesSelected() override { return true; }
    std::string ExtensionEntryText() override { return "*.EXE - Application"; }
    bool WarningSoundTicked() override { return false; }
    bool RepairDataTicked() override { return false; }
    void ShowCurrentFile(const std::wstring&) override {}
    void SetProgressValue(int) override {}
    void AddResultRow(const std::string&, const std::wstring& path) override { rows.push_back(path); }
    void Beep(std::uint32_t, std::uint32_t) override {}
    void LetMessagesRun() override {}
    void EndProcessByFile(const std::wstring&) override {}
    void RepairDocument(std::wstring&, const std::string&) override {}
};

class Spinner final : public SpinnerLabel {
public:
    std::string Caption() const override { return "[-]"; }
    void SetCaption(const std::string&) override {}
};

void WriteWide(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    HANDLE file = ::CreateFileW(ExtendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

}  // namespace

TEST(DoubleByteCodePage, ASecondByteLikeABackslashIsNoSeparator) {
    if (::GetACP() != 932) GTEST_SKIP() << "code page " << ::GetACP() << ", not 932";
    TempDir dir;
    const std::wstring folder = WidenAnsi(dir.path()) + L"\\" + kTable;
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    // The folder as the window holds it: ANSI text whose last byte is 0x5C.
    const std::string ansiFolder = NarrowAnsi(folder);
    ASSERT_EQ(ansiFolder.back(), '\x5C');

    std::vector<std::uint8_t> infected(2000);
    for (std::size_t i = 0; i < infected.size(); ++i) infected[i] = std::uint8_t(i * 5 + 3);
    WriteWide(folder + L"\\a.exe", infected);
    ::SetFileAttributesW((folder + L"\\a.exe").c_str(), FILE_ATTRIBUTE_HIDDEN);

    // The walk: what the main window hands it is the ANSI text, widened.
    VirusDatabase database("title\r\nW32.DBCS;" + SignatureFromHead(infected.data(), infected.size()) + "\r\n");
    ScanValues state;
    Win32WalkFileSystem files;
    PlainView view;
    view.target = WidenAnsi(ansiFolder);
    FileWalker walker(files, view, database, state);
    walker.CountFiles();
    walker.ScanFolder(WidenAnsi(ansiFolder));
    EXPECT_EQ(state.TotalFiles, 1);
    EXPECT_EQ(state.FilesScanned, 1);
    EXPECT_EQ(view.rows, std::vector<std::wstring>{folder + L"\\a.exe"});
    EXPECT_EQ(state.ScanDisplayPrefix, ansiFolder + "\\...\\");

    // A report saved under a name that ends in such a character.
    const std::string report = ansiFolder + "\\" + NarrowAnsi(kTable) + ".log";
    EXPECT_TRUE(report::WriteTextFile(report, "report text"));
    EXPECT_NE(::GetFileAttributesW((folder + L"\\" + kTable + L".log").c_str()), INVALID_FILE_ATTRIBUTES);

    // The recovery of the same folder.
    Spinner spinner;
    const bool stop = false;
    RecoverHidden(ansiFolder, spinner, stop, [] {});
    EXPECT_EQ(::GetFileAttributesW((folder + L"\\a.exe").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

    ::DeleteFileW((folder + L"\\a.exe").c_str());
    ::DeleteFileW((folder + L"\\" + kTable + L".log").c_str());
    ::RemoveDirectoryW(folder.c_str());
}
