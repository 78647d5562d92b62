// sumprobe.exe driven from outside its process: the open dialog and drops from the shell.
#include <windows.h>

#include <gtest/gtest.h>

#include "engine/crc32.h"
#include "engine/signature.h"
#include "tests/support/remote.h"
#include "tests/support/temp_dir.h"

namespace {

// Control ids of the remote window's location box, open button and two result boxes, looked up
// with ChildById.
constexpr int kLocation = 101, kOpen = 102, kCRC32 = 103, kSTRING = 104;

// The open dialog, found by its file name box (Wine's and Windows' own ids).
HWND WaitForOpenDialog(const RemoteProgram& program) {
    // Polls the program's windows for up to 15 seconds for a visible standard dialog (class
    // #32770) that holds a child of either id. It returns nullptr if none appears.
    HWND dialog = nullptr;
    WaitUntil(
        [&] {
            for (HWND w : program.Windows()) {
                if (::IsWindowVisible(w) && ClassOf(w) == "#32770" &&
                    (ChildById(w, 0x47C) || ChildById(w, 0x480))) {
                    dialog = w;
                    return true;
                }
            }
            return false;
        },
        15000);
    return dialog;
}

void TypeFileName(HWND dialog, const std::string& name) {
    // The name box is the child of one id, else the Edit inside the combo of the other id, else
    // that combo itself.
    HWND box = ChildById(dialog, 0x480);
    if (!box) {
        HWND combo = ChildById(dialog, 0x47C);
        box = ::FindWindowExA(combo, nullptr, "Edit", nullptr);
        if (!box) box = combo;
    }
    ::SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

class SumProbe : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(program.started());
        // Waits up to 20 seconds for the form's class and caption; a null window fails SetUp.
        window = program.WaitForWindow("SumProbeChecksum", "Sum Probe", 20000);
        ASSERT_NE(window, nullptr);
    }
    std::string Text(int id) const { return WindowText(ChildById(window, id)); }
    // The program runs in another process and updates on its own, so Shows polls the location box
    // for up to 10 seconds instead of reading it once.
    bool Shows(const std::string& location) const {
        return WaitUntil([&] { return Text(kLocation) == location; }, 10000);
    }
    // Opens the dialog, types a name and presses OK (or Cancel when `name` is null).
    void ChooseInDialog(const char* name) {
        ::PostMessageA(ChildById(window, kOpen), BM_CLICK, 0, 0);
        // The click was posted, not sent, because the dialog it opens is modal and would hold a
        // SendMessage until closed.
        HWND dialog = WaitForOpenDialog(program);
        ASSERT_NE(dialog, nullptr);
        if (name) TypeFileName(dialog, name);
        ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(name ? IDOK : IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dialog, name ? IDOK : IDCANCEL)));
        // The dialog must be gone or hidden before the caller reads the boxes.
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); }, 10000));
    }

    TempDir dir;
    RemoteProgram program{"sumprobe.exe"};
    HWND window = nullptr;
};

}  // namespace

TEST_F(SumProbe, OpenDialogChoosesCancelsAndAcceptsMissingNames) {
    std::vector<std::uint8_t> bytes(25000);
    // Byte i is (i XOR i >> 8) mod 256; at i = 258 that is 258 ^ 1 = 259, stored as 3.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i ^ (i >> 8));
    const std::string file = dir.Write("chosen.dat", bytes);
    clsGetCRC32 crc;
    const std::string sum = crc.StringChecksum(std::string(bytes.begin(), bytes.end()));
    const std::string sig = SignatureFromHead(bytes.data(), bytes.size());

    ChooseInDialog(nullptr);  // cancelled before any choice: all stays empty
    EXPECT_EQ(Text(kLocation), "");
    EXPECT_EQ(Text(kCRC32), "");

    ChooseInDialog(file.c_str());
    ASSERT_TRUE(Shows(file));
    EXPECT_EQ(Text(kCRC32), sum);
    EXPECT_EQ(Text(kSTRING), sig);

    ChooseInDialog(nullptr);  // cancelled: the path and both values stay
    EXPECT_EQ(Text(kLocation), file);
    EXPECT_EQ(Text(kCRC32), sum);
    EXPECT_EQ(Text(kSTRING), sig);

    // A name that does not exist is still accepted: the location shows it and both values stay
    // empty.
    const std::string missing = dir / "no such file.dat";
    ChooseInDialog(missing.c_str());
    ASSERT_TRUE(Shows(missing));
    EXPECT_EQ(Text(kCRC32), "");
    EXPECT_EQ(Text(kSTRING), "");
}

TEST_F(SumProbe, FilesDroppedOnTheWindowAndOnItsLabels) {
    const std::string a = dir.Write("a.txt", std::string("hello"));
    const std::string b = dir.Write("b.txt", std::string("123456789"));
    ASSERT_TRUE(program.DropFiles(window, {a}));
    ASSERT_TRUE(Shows(a));
    // These are the same five bytes as the window test's tiny.txt, so the CRC and signature are
    // the same literals.
    EXPECT_EQ(Text(kCRC32), "3610A686");
    EXPECT_EQ(Text(kSTRING), "17FFF7AB");

    // Two at once: the last stays on view.
    ASSERT_TRUE(program.DropFiles(window, {a, b}));
    ASSERT_TRUE(Shows(b));
    EXPECT_EQ(Text(kCRC32), "CBF43926");

    // A folder dropped on the label: two empty boxes.
    ASSERT_TRUE(program.DropFiles(window, {dir.path()}));
    ASSERT_TRUE(Shows(dir.path()));
    EXPECT_EQ(Text(kCRC32), "");
    EXPECT_EQ(Text(kSTRING), "");
}

TEST_F(SumProbe, ClosingTheWindowEndsTheProgram) {
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    // The code starts at 1, so a wait that fails without setting it can't pass as a clean exit of
    // 0.
    DWORD code = 1;
    EXPECT_TRUE(program.WaitForExit(15000, &code));
    EXPECT_EQ(code, 0u);
}
