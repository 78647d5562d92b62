// The Quarantine window in the test process: what it lists (damaged and foreign store files
// among them), Restore (never over a file that is back, another name asked for instead), Delete
// after its question, and the ways in and out: the main window's menu, the tray menu, Esc and
// the close box; the allowed files of HVX.ALW listed below and Remove.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "remedies/quarantine_win32.h"
#include "shell/frmQuarantine.h"
#include "shell/tray_menu.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_program.h"
#include "ui/message_pump.h"
#include "ui/msgbox.h"

namespace {

struct Box {
    std::string text, title;
    UINT flags;
};
std::vector<Box> g_boxes;
int g_reply = IDNO;

std::wstring Wide(const std::string& text) { return WidenAnsi(text); }

std::vector<std::uint8_t> Content(std::uint8_t seed, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(seed * 13 + i * 3);
    return bytes;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::uint8_t> ReadWide(const std::wstring& path) { return ReadAll(NarrowAnsi(path)); }

// A store with three quarantined files, a foreign file and a cut-short one.
struct Store {
    TempDir dir;
    std::wstring folder = Wide(dir / "Quarantine");
    std::wstring originals = Wide(dir / "data");
    Win32QuarantineFileSystem files;

    std::wstring Quarantined(const std::wstring& name, const std::string& virus, std::uint8_t seed) {
        const std::wstring path = originals + L"\\" + name;
        EXPECT_EQ(files.MakeFolders(originals), QuarantineError::None);
        QuarantineError error;
        auto writer = files.CreateNew(path, error);
        EXPECT_TRUE(writer);
        const std::vector<std::uint8_t> bytes = Content(seed, 3000 + seed);
        if (writer) {
            EXPECT_EQ(writer->Write(bytes.data(), bytes.size()), QuarantineError::None);
            EXPECT_EQ(writer->Finish(), QuarantineError::None);
        }
        EXPECT_EQ(QuarantineStore(files, folder).Add(path, virus), QuarantineFailure::None);
        return path;
    }
};

class QuarantineWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ui::SetMessageBoxHandler([](HWND, const std::string& text, const std::string& title, UINT flags) {
            g_boxes.push_back({text, title, flags});
            return g_reply;
        });
    }
    static void TearDownTestSuite() { ui::SetMessageBoxHandler({}); }
    void SetUp() override {
        g_boxes.clear();
        g_reply = IDNO;
    }

    // The rows' texts through the list itself, as it shows them.
    static std::vector<std::wstring> Column(frmQuarantine& form, int column) {
        std::vector<std::wstring> texts;
        for (int row = 0; row < form.lvwQuarantine.ItemCount(); ++row)
            texts.push_back(form.lvwQuarantine.ItemTextW(row, column));
        return texts;
    }
    static void Select(frmQuarantine& form, const std::vector<int>& rows) {
        for (int row = 0; row < form.lvwQuarantine.ItemCount(); ++row) form.lvwQuarantine.SelectRow(row, false);
        for (int row : rows) form.lvwQuarantine.SelectRow(row, true);
    }
};

}  // namespace

TEST_F(QuarantineWindow, ListsEveryRecordAndDamagedFilesAsDamaged) {
    Store store;
    const std::wstring a = store.Quarantined(L"a.exe", "W32.A", 1);
    const std::wstring wide = store.Quarantined(L"\x0416\x0443\x043A \x4E2D.exe", "W32.WIDE", 2);
    std::vector<std::uint8_t> cut = ReadWide(store.folder + L"\\" + QuarantineStore(store.files, store.folder).List()[0].file);
    cut.resize(cut.size() - 3);
    store.dir.Write("Quarantine\\0000000000000001.qtn", cut);
    store.dir.Write("Quarantine\\notes.txt", std::string("not the store's"));

    frmQuarantine form;
    ASSERT_TRUE(form.Create(TestProgram().application.hwnd(), store.folder));
    form.Refresh();
    EXPECT_EQ(form.Caption(), "Quarantine");
    ASSERT_EQ(form.lvwQuarantine.ColumnCount(), 3);
    const char* titles[] = {"Virus Name", "Original Location", "Date"};
    for (int c = 0; c < 3; ++c) {
        char title[64] = "";
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT;
        column.pszText = title;
        column.cchTextMax = sizeof title;
        ::SendMessageA(form.lvwQuarantine.hwnd(), LVM_GETCOLUMNA, WPARAM(c), reinterpret_cast<LPARAM>(&column));
        EXPECT_STREQ(title, titles[c]);
    }
    EXPECT_EQ(Column(form, 0), (std::vector<std::wstring>{L"W32.A", L"W32.WIDE", L"(damaged)", L"(damaged)"}));
    const std::vector<std::wstring> locations = Column(form, 1);
    ASSERT_EQ(locations.size(), 4u);
    EXPECT_EQ(locations[0], a);
    EXPECT_EQ(locations[1], wide) << "a name outside the code page, as it is";
    EXPECT_EQ(locations[2].substr(0, store.folder.size()), store.folder) << "a damaged file names itself";
    const std::vector<std::wstring> dates = Column(form, 2);
    EXPECT_EQ(dates[0].size(), 16u) << "YYYY-MM-DD HH:MM";
    EXPECT_EQ(dates[2], L"");
    EXPECT_EQ(form.lblCount.Text(), "4 files in the quarantine");
    EXPECT_FALSE(form.cmdRestore.Enabled()) << "nothing selected";
    EXPECT_FALSE(form.cmdDelete.Enabled());
    Select(form, {3});
    EXPECT_TRUE(form.cmdRestore.Enabled());
    EXPECT_TRUE(form.cmdDelete.Enabled());

    // Restore of a damaged file writes nothing and says why; the good ones come back.
    Select(form, {0, 2});
    form.cmdRestore_Click();
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].text.find("the quarantined file is damaged"), std::string::npos) << g_boxes[0].text;
    EXPECT_EQ(g_boxes[0].flags, UINT(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(ReadWide(a), Content(1, 3001));
    EXPECT_EQ(Column(form, 0), (std::vector<std::wstring>{L"W32.WIDE", L"(damaged)", L"(damaged)"}));
    ::DeleteFileW(wide.c_str());  // never restored here; the store file is removed with the folder
}

TEST_F(QuarantineWindow, RestoreNeverOverwritesAndAsksForAnotherName) {
    Store store;
    const std::wstring a = store.Quarantined(L"a.exe", "W32.A", 1);
    const std::wstring b = store.Quarantined(L"b.exe", "W32.B", 2);
    // Both come back meanwhile, in new versions; and a's folder is gone for the second round.
    store.dir.Write("data\\a.exe", std::string("new a"));
    store.dir.Write("data\\b.exe", std::string("new b"));

    frmQuarantine form;
    ASSERT_TRUE(form.Create(TestProgram().application.hwnd(), store.folder));
    std::vector<std::wstring> asked;
    const std::wstring other = Wide(store.dir / "elsewhere\\a (restored).exe");
    form.askOtherName = [&](HWND owner, const std::wstring& suggested) {
        EXPECT_EQ(owner, form.hwnd());
        asked.push_back(suggested);
        // a gets another name; b's question is cancelled.
        return suggested == a ? other : std::wstring();
    };
    form.Refresh();
    Select(form, {0, 1});
    form.cmdRestore_Click();
    EXPECT_EQ(asked, (std::vector<std::wstring>{a, b}));
    EXPECT_EQ(ReadWide(a), std::vector<std::uint8_t>({'n', 'e', 'w', ' ', 'a'})) << "never overwritten";
    EXPECT_EQ(ReadWide(b), std::vector<std::uint8_t>({'n', 'e', 'w', ' ', 'b'}));
    EXPECT_EQ(ReadWide(other), Content(1, 3001)) << "under the other name, its folder made";
    EXPECT_EQ(Column(form, 1), std::vector<std::wstring>{b}) << "b stays in the quarantine";
    EXPECT_TRUE(g_boxes.empty()) << "a cancelled name is the user's choice, not a failure";

    // With the path free again, b goes back to where it was, its folder made again.
    ::DeleteFileW(b.c_str());
    ::DeleteFileW(a.c_str());
    ::RemoveDirectoryW(store.originals.c_str());
    Select(form, {0});
    form.cmdRestore_Click();
    EXPECT_EQ(ReadWide(b), Content(2, 3002));
    EXPECT_EQ(form.lvwQuarantine.ItemCount(), 0);
    EXPECT_EQ(form.lblCount.Text(), "0 files in the quarantine");
}

TEST_F(QuarantineWindow, DeleteAsksThenRemovesTheSelectedEntriesForGood) {
    Store store;
    store.Quarantined(L"a.exe", "W32.A", 1);
    const std::wstring b = store.Quarantined(L"b.exe", "W32.B", 2);
    store.Quarantined(L"c.exe", "W32.C", 3);
    frmQuarantine form;
    ASSERT_TRUE(form.Create(TestProgram().application.hwnd(), store.folder));
    form.Refresh();
    Select(form, {0, 2});
    g_reply = IDNO;
    form.cmdDelete_Click();
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Are you sure you want to delete the 2 selected files from the quarantine for good?");
    EXPECT_EQ(g_boxes[0].title, "HVX Virus Scanner");
    EXPECT_EQ(g_boxes[0].flags, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_EQ(form.lvwQuarantine.ItemCount(), 3) << "No changes nothing";

    g_reply = IDYES;
    form.cmdDelete_Click();
    EXPECT_EQ(Column(form, 1), std::vector<std::wstring>{b});
    EXPECT_EQ(QuarantineStore(store.files, store.folder).List().size(), 1u);
    EXPECT_FALSE(Exists(store.originals + L"\\a.exe")) << "deleted for good, not restored";
}

namespace {

// Runs `check` once from the modal loop of whatever the next call shows, 100 ms after the call.
std::function<void()> g_whileShown;
void CALLBACK RunWhileShown(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    if (g_whileShown) g_whileShown();
}

}  // namespace

// In and out: the main window's menu item and the tray menu's open it over the program's store;
// Esc and the close box close it, and the call returns.
TEST_F(QuarantineWindow, OpenedFromBothMenusAndClosedByEscAndTheCloseBox) {
    shell::Program& program = TestProgram();
    frmMain& main = TestMainWindow();
    const struct {
        const char* what;
        std::function<void()> open;
        bool byEscape;
    } cases[] = {
        {"menu item, Esc", [&] { ::SendMessageA(main.hwnd(), WM_COMMAND, MAKEWPARAM(frmMain::IdMnuQuarantine, 0), 0); }, true},
        {"tray menu, close box", [&] { EXPECT_TRUE(program.SystrayMenuCommand(shell::IdPopQuarantine)); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool shown = false;
        g_whileShown = [&] {
            shown = program.quarantine.Visible();
            EXPECT_EQ(program.quarantine.lblCount.Text().find(" in the quarantine") != std::string::npos, true);
            if (c.byEscape) {
                ::PostMessageA(program.quarantine.lvwQuarantine.hwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
            } else {
                ::PostMessageA(program.quarantine.hwnd(), WM_CLOSE, 0, 0);
            }
        };
        ::SetTimer(nullptr, 0, 100, &RunWhileShown);
        c.open();  // returns once the window has been closed
        g_whileShown = nullptr;
        EXPECT_TRUE(shown);
        EXPECT_FALSE(program.quarantine.Visible());
        EXPECT_TRUE(program.quarantine.exists()) << "kept for the next time";
    }
    HMENU tray = shell::CreateSystrayMenu().release();
    char text[32] = "";
    ::GetMenuStringA(tray, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Quarantine") << "after Restore";
    EXPECT_EQ(::GetMenuItemID(tray, 1), UINT(shell::IdPopQuarantine));
    ::DestroyMenu(tray);
}

// A store file whose record names a crafted path (a ".." part) is listed as damaged and goes only
// where the user picks: cancelled, nothing is written anywhere; picked, it lands there.
TEST_F(QuarantineWindow, ACraftedPathRestoresOnlyWhereTheUserPicks) {
    Store store;
    const std::wstring a = store.Quarantined(L"a.exe", "W32.A", 1);
    const std::wstring storeFile = store.folder + L"\\" + QuarantineStore(store.files, store.folder).List()[0].file;
    std::vector<std::uint8_t> bytes = ReadWide(storeFile);
    QuarantineRecord record;
    std::uint64_t key = 0;
    std::size_t length = 0;
    ASSERT_TRUE(quarantine_format::ReadHeader(bytes.data(), bytes.size(), record, key, length));
    const std::wstring crafted = store.originals + L"\\..\\escaped.exe";
    record.originalPath = crafted;
    std::vector<std::uint8_t> rewritten = quarantine_format::Header(record, key);
    rewritten.insert(rewritten.end(), bytes.begin() + std::ptrdiff_t(length), bytes.end());
    ::DeleteFileW(storeFile.c_str());
    ::DeleteFileW((store.folder + L"\\" + QuarantineStore::kIndexName).c_str());
    store.dir.Write("Quarantine\\" + std::string(storeFile.begin() + std::ptrdiff_t(store.folder.size()) + 1, storeFile.end()),
                    rewritten);

    frmQuarantine form;
    ASSERT_TRUE(form.Create(TestProgram().application.hwnd(), store.folder));
    std::vector<std::wstring> asked;
    std::wstring reply;
    form.askOtherName = [&](HWND, const std::wstring& suggested) {
        asked.push_back(suggested);
        return reply;
    };
    form.Refresh();
    EXPECT_EQ(Column(form, 0), std::vector<std::wstring>{L"(damaged)"});
    Select(form, {0});
    form.cmdRestore_Click();
    EXPECT_EQ(asked, std::vector<std::wstring>{L"escaped.exe"}) << "the name alone, in no folder of the record's";
    EXPECT_FALSE(::GetFileAttributesW(Wide(store.dir / "escaped.exe").c_str()) != INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(g_boxes.empty()) << "a cancelled place is the user's choice";
    EXPECT_FALSE(::GetFileAttributesW(a.c_str()) != INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(form.lvwQuarantine.ItemCount(), 1);

    reply = Wide(store.dir / "picked\\chosen.exe");
    Select(form, {0});
    form.cmdRestore_Click();
    EXPECT_EQ(ReadWide(reply), Content(1, 3001));
    EXPECT_FALSE(::GetFileAttributesW(Wide(store.dir / "escaped.exe").c_str()) != INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(form.lvwQuarantine.ItemCount(), 0);
}

// The allowed files: lines with and without the SHA-256 listed alike (virus name, size,
// signature, CRC-32); Remove after its question takes the selected ones out of HVX.ALW and leaves
// the others' lines as they were.
TEST_F(QuarantineWindow, AllowedFilesListedAndRemoved) {
    Store store;
    const std::string sha(64, 'a');
    store.dir.Write("HVX.ALW", "Halvex - Allowed Files\r\nW32.A;AAAA;100;ABC;" + sha + "\r\nW32.B;BBBB;2000;1\r\n" +
                                   "W32.C;CCCC;30;F;" + sha + "\r\n");
    AllowListFile list(Wide(store.dir / "HVX.ALW"));
    ASSERT_EQ(list.Load(), AllowListLoad::Loaded);
    frmQuarantine form;
    form.allowed = &list;
    ASSERT_TRUE(form.Create(TestProgram().application.hwnd(), store.folder));
    form.Refresh();
    ASSERT_EQ(form.lvwAllowed.ItemCount(), 3);
    const std::vector<std::vector<std::wstring>> rows = {
        {L"W32.A", L"100", L"AAAA", L"ABC"}, {L"W32.B", L"2000", L"BBBB", L"1"}, {L"W32.C", L"30", L"CCCC", L"F"}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(form.lvwAllowed.ItemTextW(row, column), rows[std::size_t(row)][std::size_t(column)]) << row << " " << column;
    EXPECT_EQ(form.lblAllowed.Text(), "Allowed files, not reported while they stay as they are: 3");

    form.lvwAllowed.SelectRow(0, true);
    form.lvwAllowed.SelectRow(2, true);  // the last row
    g_reply = IDYES;
    form.cmdRemoveAllowed_Click();
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Remove the 2 selected files from the allowed files? They are reported again.");
    const std::vector<std::uint8_t> left = ReadAll(store.dir / "HVX.ALW");
    EXPECT_EQ(std::string(left.begin(), left.end()), "Halvex - Allowed Files\r\nW32.B;BBBB;2000;1\r\n");
    ASSERT_EQ(form.lvwAllowed.ItemCount(), 1);
    EXPECT_EQ(form.lvwAllowed.ItemTextW(0, 0), L"W32.B");
}
