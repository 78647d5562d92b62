// The results list of the main window around a scan and the deletion of ticked files, driven in
// the test process: the walk through the window's own controls, every state of the list, the
// question before deleting, read-only, hidden and locked files.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/code_page.h"
#include "base/long_path.h"
#include "engine/allow_list_win32.h"
#include "engine/database.h"
#include "engine/signature.h"
#include "remedies/quarantine_win32.h"
#include "shell/frmMain.h"
#include "shell/title.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_program.h"
#include "ui/dpi.h"
#include "ui/message_pump.h"
#include "ui/msgbox.h"

namespace {

struct Question {
    HWND owner;
    std::string text, title;
    UINT flags;
    bool deleteEnabled;  // cmdDelete while the question is shown
};
std::vector<Question> g_questions;
int g_answer = IDNO;
// Runs while a question or message is open, as messages run meanwhile (a guard detection, say).
std::function<void()> g_whileOpen;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::uint8_t> Bytes(std::uint8_t seed, std::size_t size = 2000) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(seed + i * 11);
    return bytes;
}

class ResultsListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ui::SetMessageBoxHandler([](HWND owner, const std::string& text, const std::string& title, UINT flags) {
            g_questions.push_back({owner, text, title, flags, TestMainWindow().cmdDelete.Enabled()});
            if (g_whileOpen) std::exchange(g_whileOpen, nullptr)();
            return g_answer;
        });
        TestProgram().application.SetTaskVisible(false);
        TestProgram().application.SetTitle(shell::RandomTitle());
    }
    void SetUp() override {
        g_questions.clear();
        g_answer = IDNO;
        g_whileOpen = nullptr;
        // Delete as it always was; the quarantine's tests tick the box themselves.
        main.chkQuarantine.SetValue(false);
        if (!main.Visible()) main.Show();
        // The guard's rows of an earlier test outlive its scans: they go as "Allow This File" takes them.
        main.ClearResults();
        while (main.lvwVirFound.ItemCount() > 0)
            main.results.AllowRow(0, [](const std::wstring&, const std::string&, const FileIdentity&) { return true; });
        ui::DoEvents();
    }

    // Rows as the walker adds them, then the end of a run.
    void PresentRows(const std::vector<std::string>& paths) {
        main.ClearResults();
        for (const std::string& p : paths) main.results.AddRow("W32.TEST", Wide(p));
        main.PresentResults();
    }
    std::vector<std::wstring> Locations() const {
        std::vector<std::wstring> rows;
        for (int i = 0; i < main.lvwVirFound.ItemCount(); ++i) rows.push_back(main.lvwVirFound.ItemTextW(i, 1));
        return rows;
    }
    std::vector<bool> Ticks() const {
        std::vector<bool> ticks;
        for (int i = 0; i < main.lvwVirFound.ItemCount(); ++i) ticks.push_back(main.lvwVirFound.Checked(i));
        return ticks;
    }

    frmMain& main = TestMainWindow();
};

}  // namespace

// Runs first: the list as the window is created.
TEST_F(ResultsListTest, BeforeTheFirstRun) {
    EXPECT_EQ(main.lvwVirFound.ItemCount(), 0);
    EXPECT_FALSE(main.cmdDelete.Enabled());
    EXPECT_EQ(main.lvwVirFound.ColumnCount(), 2);
}

TEST_F(ResultsListTest, AWalkThroughTheWindowListsItsHits) {
    TempDir dir;
    const std::vector<std::uint8_t> infected = Bytes(1), clean = Bytes(2), family = Bytes(3);
    dir.Write("a-clean.bin", clean);
    dir.Write("b-infected.bin", infected);
    ::CreateDirectoryA((dir / "sub").c_str(), nullptr);
    // A name outside the code page: shown and listed as it is.
    const std::wstring beetle = Wide(dir / "sub\\") + L"\x0416\x0443\x043A.bin";
    HANDLE file = ::CreateFileW(beetle.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, family.data(), DWORD(family.size()), &written, nullptr);
    ::CloseHandle(file);
    ProgramVirusDatabase().Load("title\r\nW32.TEST.A;" + SignatureFromHead(infected.data(), infected.size()) +
                                "\r\nth.drop.vb.du.1;" + SignatureFromHead(family.data(), family.size()) + "\r\n");
    main.chkSound.SetValue(false);
    main.chkRep.SetValue(false);
    main.txtLocation.SetText(dir.path());

    ScanValues state;
    main.ClearResults();
    EXPECT_FALSE(main.lvwVirFound.Enabled()) << "the list takes no input while a run fills it";
    EXPECT_FALSE(main.lvwVirFound.CheckBoxes());
    main.CountFiles(state);
    main.ScanFolder(state, main.txtLocation.Text());

    EXPECT_EQ(state.TotalFiles, 3);
    EXPECT_EQ(state.FilesScanned, 3);
    EXPECT_EQ(state.FilesInfected, 1);
    EXPECT_EQ(main.prgScan.Value(), 100);
    wchar_t caption[MAX_PATH * 2] = L"";
    ::GetWindowTextW(main.lblScan.hwnd(), caption, MAX_PATH * 2);
    EXPECT_EQ(std::wstring(caption), Wide(dir.path() + "\\...\\") + L"\x0416\x0443\x043A.bin")
        << "the last file examined";
    ASSERT_EQ(main.lvwVirFound.ItemCount(), 2);
    EXPECT_EQ(Locations(), (std::vector<std::wstring>{Wide(dir / "b-infected.bin"), beetle}));
    char name[64] = "";
    ListView_GetItemText(main.lvwVirFound.hwnd(), 1, 0, name, sizeof name);
    EXPECT_STREQ(name, "th.drop.vb.du.1") << "the name as the database has it";
    EXPECT_EQ(main.lvwVirFound.ItemImage(0), 0) << "small icon 1 of the image list";
    EXPECT_FALSE(main.lvwVirFound.CheckBoxes()) << "no check boxes until the run is over";
    EXPECT_FALSE(main.cmdDelete.Enabled());

    main.PresentResults();
    EXPECT_TRUE(main.lvwVirFound.CheckBoxes());
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, true}));
    EXPECT_TRUE(main.lvwVirFound.Enabled());
    EXPECT_TRUE(main.cmdDelete.Enabled());
    ProgramVirusDatabase().Load("");
    ::DeleteFileW(beetle.c_str());  // the folder's ANSI clean-up can't name it
}

TEST_F(ResultsListTest, ARunWithoutDetectionsLeavesTheListAndDeleteDisabled) {
    PresentRows({"C:\\x"});
    main.ClearResults();
    EXPECT_EQ(main.lvwVirFound.ItemCount(), 0);
    EXPECT_EQ(main.lvwVirFound.ColumnWidth(0), ui::TwipsToPixels(2000));
    EXPECT_EQ(main.lvwVirFound.ColumnWidth(1), ui::TwipsToPixels(5575));
    main.PresentResults();
    EXPECT_FALSE(main.lvwVirFound.CheckBoxes());
    EXPECT_FALSE(main.lvwVirFound.Enabled());
    EXPECT_FALSE(main.cmdDelete.Enabled());
    EXPECT_EQ(main.lvwVirFound.ColumnWidth(1), ui::TwipsToPixels(5575));
}

TEST_F(ResultsListTest, ColumnsFitTheirWidestEntryAfterARun) {
    const std::string longPath = "C:\\" + std::string(120, 'x') + "\\file.exe";
    PresentRows({longPath, "C:\\short.exe"});
    const int textWidth = ListView_GetStringWidth(main.lvwVirFound.hwnd(), longPath.c_str());
    EXPECT_GE(main.lvwVirFound.ColumnWidth(1), textWidth);
    // The names are not cut: the first column holds the check box, the icon and the name.
    RECT label{};
    label.left = LVIR_LABEL;
    ::SendMessageA(main.lvwVirFound.hwnd(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&label));
    EXPECT_GE(label.right - label.left, ListView_GetStringWidth(main.lvwVirFound.hwnd(), "W32.TEST"));
    EXPECT_GT(main.lvwVirFound.ColumnWidth(1), ui::TwipsToPixels(5575));
    main.ClearResults();
    EXPECT_EQ(main.lvwVirFound.ColumnWidth(0), ui::TwipsToPixels(2000));
    EXPECT_EQ(main.lvwVirFound.ColumnWidth(1), ui::TwipsToPixels(5575));
}

TEST_F(ResultsListTest, DeleteFollowsTheTicksOfTheUser) {
    PresentRows({"C:\\a", "C:\\b"});
    ASSERT_TRUE(main.cmdDelete.Enabled());
    main.lvwVirFound.SetChecked(0, false);
    EXPECT_TRUE(main.cmdDelete.Enabled()) << "one row still ticked";
    main.lvwVirFound.SetChecked(1, false);
    EXPECT_FALSE(main.cmdDelete.Enabled()) << "the last tick gone";
    EXPECT_TRUE(main.lvwVirFound.Enabled());
    main.lvwVirFound.SetChecked(1, true);
    EXPECT_TRUE(main.cmdDelete.Enabled());
    // Selecting a row is no tick.
    main.lvwVirFound.SetChecked(1, false);
    ListView_SetItemState(main.lvwVirFound.hwnd(), 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_FALSE(main.cmdDelete.Enabled());
}

TEST_F(ResultsListTest, NoChangesNothing) {
    TempDir dir;
    const std::string a = dir.Write("a.exe", Bytes(1)), b = dir.Write("b.exe", Bytes(2));
    PresentRows({a, b});
    main.lvwVirFound.SetChecked(1, false);
    g_answer = IDNO;
    ::SendMessageA(main.cmdDelete.hwnd(), BM_CLICK, 0, 0);

    ASSERT_EQ(g_questions.size(), 1u);
    EXPECT_EQ(g_questions[0].text, "Are you sure you want to delete selected file(s)?");
    EXPECT_EQ(g_questions[0].title, "HVX Virus Scanner");
    EXPECT_EQ(g_questions[0].flags, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1));
    EXPECT_EQ(g_questions[0].owner, main.hwnd());
    EXPECT_FALSE(g_questions[0].deleteEnabled) << "disabled while the question is open";
    EXPECT_EQ(Locations(), (std::vector<std::wstring>{Wide(a), Wide(b)}));
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(Exists(a));
    EXPECT_TRUE(Exists(b));
    EXPECT_TRUE(main.cmdDelete.Enabled());
    EXPECT_TRUE(main.lvwVirFound.Enabled());
}

TEST_F(ResultsListTest, YesDeletesTheTickedFilesReadOnlyAndHiddenOnesTooAndKeepsALockedOne) {
    TempDir dir;
    const std::string readOnly = dir.Write("read-only.exe", Bytes(1));
    const std::string locked = dir.Write("locked.exe", Bytes(2));
    const std::string hidden = dir.Write("hidden.exe", Bytes(3));
    const std::string unticked = dir.Write("unticked.exe", Bytes(4));
    ASSERT_TRUE(::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    ::SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);  // kept where the file system holds it
    // Open without sharing the right to delete, as a running program holds its file.
    HANDLE holder = ::CreateFileA(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const std::vector<std::uint8_t> lockedBytes = ReadAll(locked);

    PresentRows({readOnly, locked, unticked, hidden});
    main.lvwVirFound.SetChecked(2, false);
    g_answer = IDYES;
    ::SendMessageA(main.cmdDelete.hwnd(), BM_CLICK, 0, 0);
    ::CloseHandle(holder);

    EXPECT_FALSE(Exists(readOnly));
    EXPECT_FALSE(Exists(hidden));
    EXPECT_TRUE(Exists(locked));
    EXPECT_TRUE(Exists(unticked));
    EXPECT_EQ(ReadAll(locked), lockedBytes);
    EXPECT_EQ(ReadAll(unticked), Bytes(4));
    EXPECT_EQ(Locations(), (std::vector<std::wstring>{Wide(locked), Wide(unticked)}));
    EXPECT_EQ(Ticks(), (std::vector<bool>{false, false})) << "the locked file's row stays, unticked";
    EXPECT_FALSE(main.cmdDelete.Enabled());
    EXPECT_TRUE(main.lvwVirFound.Enabled()) << "rows remain";
    EXPECT_TRUE(main.lvwVirFound.CheckBoxes());
    EXPECT_EQ(main.lblStatus.Text(), "");
}

TEST_F(ResultsListTest, DeletingEveryRowLeavesTheListEmptyAndDisabled) {
    TempDir dir;
    const std::string a = dir.Write("a.exe", Bytes(1)), b = dir.Write("b.exe", Bytes(2));
    const std::string gone = dir / "already-gone.exe";
    PresentRows({a, gone, b});
    g_answer = IDYES;
    ::SendMessageA(main.cmdDelete.hwnd(), BM_CLICK, 0, 0);
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(b));
    EXPECT_EQ(Locations(), std::vector<std::wstring>{Wide(gone)}) << "a file that is gone can't be deleted";
    EXPECT_EQ(Ticks(), std::vector<bool>{false});

    main.lvwVirFound.SetChecked(0, true);
    ::SendMessageA(main.cmdDelete.hwnd(), BM_CLICK, 0, 0);
    EXPECT_EQ(main.lvwVirFound.ItemCount(), 1);

    // Once the file is there to be deleted, the row goes, and with the last row the list is off.
    dir.Write("already-gone.exe", Bytes(5));
    main.lvwVirFound.SetChecked(0, true);
    ::SendMessageA(main.cmdDelete.hwnd(), BM_CLICK, 0, 0);
    EXPECT_EQ(main.lvwVirFound.ItemCount(), 0);
    EXPECT_FALSE(main.lvwVirFound.Enabled());
    EXPECT_FALSE(main.cmdDelete.Enabled());
}

// A file found only through a signature that every small or unreadable file has is listed like
// any other but left unticked, so Delete never takes it unless the user ticks it.
TEST_F(ResultsListTest, RowsFoundThroughAnyFileSignaturesAreLeftUnticked) {
    const struct {
        const char* what;
        std::vector<bool> untickedRows;  // added unticked
        bool deleteEnabled;
    } cases[] = {
        {"none: every row ticked, as before", {false, false, false}, true},
        {"some", {true, false, true}, true},
        {"all: nothing ticked, Delete off", {true, true, true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        main.ClearResults();
        for (std::size_t i = 0; i < c.untickedRows.size(); ++i) {
            const std::wstring path = L"C:\\x" + std::to_wstring(i);
            if (c.untickedRows[i]) {
                main.results.AddUntickedRow("W32.ANY", path);
            } else {
                main.results.AddRow("W32.REAL", path);
            }
        }
        main.PresentResults();
        std::vector<bool> expected;
        for (bool unticked : c.untickedRows) expected.push_back(!unticked);
        EXPECT_EQ(Ticks(), expected);
        EXPECT_EQ(main.cmdDelete.Enabled(), c.deleteEnabled);
        EXPECT_TRUE(main.lvwVirFound.Enabled());
        EXPECT_TRUE(main.lvwVirFound.CheckBoxes());
    }
    // A new run starts afresh: rows added the usual way are ticked again.
    main.ClearResults();
    main.results.AddRow("W32.REAL", L"C:\\y");
    main.PresentResults();
    EXPECT_EQ(Ticks(), std::vector<bool>{true});
}

// The whole walk: a small file found through "17FFF7AB" and an unreadable one through "NAME;" are
// listed unticked; a Yes to Delete takes only the ticked real detection.
TEST_F(ResultsListTest, AWalkWithAnyFileSignaturesDeletesNothingWithoutATick) {
    TempDir dir;
    const std::vector<std::uint8_t> infected = Bytes(1);
    const std::string real = dir.Write("real.bin", infected);
    const std::string small = dir.Write("small.txt", std::string("a small file of the user"));
    const std::string held = dir.Write("held.doc", Bytes(2));
    HANDLE holder = ::CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ProgramVirusDatabase().Load("title\r\nW32.REAL;" + SignatureFromHead(infected.data(), infected.size()) +
                                "\r\nW32.SMALL;" + kSmallFileSignature + "\r\nW32.UNREADABLE;\r\n");
    main.chkSound.SetValue(false);
    main.chkRep.SetValue(false);
    main.txtLocation.SetText(dir.path());
    ScanValues state;
    main.ClearResults();
    main.CountFiles(state);
    main.ScanFolder(state, main.txtLocation.Text());
    main.PresentResults();
    ::CloseHandle(holder);

    ASSERT_EQ(main.lvwVirFound.ItemCount(), 3);
    std::vector<std::wstring> ticked;
    for (int i = 0; i < 3; ++i) {
        if (main.lvwVirFound.Checked(i)) ticked.push_back(main.lvwVirFound.ItemTextW(i, 1));
    }
    EXPECT_EQ(ticked, std::vector<std::wstring>{Wide(real)});
    g_answer = IDYES;
    ::SendMessageA(main.cmdDelete.hwnd(), BM_CLICK, 0, 0);
    EXPECT_FALSE(Exists(real));
    EXPECT_TRUE(Exists(small));
    EXPECT_TRUE(Exists(held));
    EXPECT_EQ(main.lvwVirFound.ItemCount(), 2);
    ProgramVirusDatabase().Load("");
}

namespace {

// The store's files, as the quarantine lists them.
std::vector<QuarantineEntry> StoreEntries(const std::wstring& folder) {
    Win32QuarantineFileSystem files;
    return QuarantineStore(files, folder).List();
}

}  // namespace

// With "Quarantine Deleted Files" ticked, Yes moves every ticked file into the quarantine: gone
// from its place and from the list, kept in the store under its path and virus name, in bytes
// that are not the original's; names outside the code page, deep folders and read-only files too.
TEST_F(ResultsListTest, QuarantineTickedMovesEachTickedFileIntoTheStore) {
    TempDir dir;
    const std::wstring store = Wide(dir / "Program\\Quarantine");
    main.results.quarantineFolder = store;
    main.chkQuarantine.SetValue(true);
    const std::string plain = dir.Write("plain.exe", Bytes(1, 30000));
    const std::string readOnly = dir.Write("read-only.exe", Bytes(2));
    ASSERT_TRUE(::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string unticked = dir.Write("unticked.exe", Bytes(4));
    const std::wstring wide = Wide(dir.path()) + L"\\\x0416\x0443\x043A.exe";
    std::wstring deep = Wide(dir.path());
    while (deep.size() < 300) deep += L"\\a-folder-of-some-length";
    const std::wstring deepFile = deep + L"\\deep.exe";
    Win32QuarantineFileSystem files;
    ASSERT_EQ(files.MakeFolders(deep), QuarantineError::None);
    for (const std::wstring& path : {wide, deepFile}) {
        auto writer = [&] {
            QuarantineError error;
            return files.CreateNew(path, error);
        }();
        ASSERT_TRUE(writer);
        const std::vector<std::uint8_t> bytes = Bytes(3, 5000);
        ASSERT_EQ(writer->Write(bytes.data(), bytes.size()), QuarantineError::None);
        ASSERT_EQ(writer->Finish(), QuarantineError::None);
    }
    main.ClearResults();
    main.results.AddRow("W32.PLAIN", Wide(plain));
    main.results.AddRow("W32.READONLY", Wide(readOnly));
    main.results.AddRow("W32.UNTICKED", Wide(unticked));
    main.results.AddRow("W32.WIDE", wide);
    main.results.AddRow("W32.DEEP", deepFile);
    main.PresentResults();
    main.lvwVirFound.SetChecked(2, false);
    g_answer = IDYES;
    ::SendMessageA(main.cmdDelete.hwnd(), BM_CLICK, 0, 0);

    ASSERT_EQ(g_questions.size(), 1u) << "the question as always, and no message after it";
    EXPECT_EQ(g_questions[0].text, "Are you sure you want to delete selected file(s)?");
    EXPECT_EQ(Locations(), std::vector<std::wstring>{Wide(unticked)});
    EXPECT_FALSE(Exists(plain));
    EXPECT_FALSE(Exists(readOnly));
    EXPECT_EQ(::GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(::GetFileAttributesW(ExtendedPath(deepFile).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(Exists(unticked));

    EXPECT_NE(::GetFileAttributesW((store + L"\\" + QuarantineStore::kIndexName).c_str()), INVALID_FILE_ATTRIBUTES)
        << "the store's index is up to date for the Quarantine window";
    const std::vector<QuarantineEntry> entries = StoreEntries(store);
    ASSERT_EQ(entries.size(), 4u);
    std::vector<std::wstring> paths;
    for (const QuarantineEntry& e : entries) {
        EXPECT_FALSE(e.damaged);
        paths.push_back(e.record.originalPath);
        if (e.record.originalPath == Wide(plain)) {
            EXPECT_EQ(e.record.virusName, "W32.PLAIN");
            EXPECT_EQ(e.record.size, 30000u);
            const std::vector<std::uint8_t> stored = ReadAll(NarrowAnsi(store + L"\\" + e.file));
            const std::vector<std::uint8_t> original = Bytes(1, 30000);
            const std::vector<std::uint8_t> head(original.begin(), original.begin() + 64);
            EXPECT_EQ(std::search(stored.begin(), stored.end(), head.begin(), head.end()), stored.end())
                << "nothing of the original to recognise";
        }
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::wstring> expected = {Wide(plain), Wide(readOnly), wide, deepFile};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected);
    for (const QuarantineEntry& e : entries) (void)QuarantineStore(files, store).Restore(e, e.record.originalPath);
    EXPECT_EQ(ReadAll(plain), Bytes(1, 30000)) << "and back byte for byte";
    ::DeleteFileW(wide.c_str());
    ::DeleteFileW(ExtendedPath(deepFile).c_str());
    // The deep folders by their extended form: the temporary folder's own clean-up can't reach them.
    for (std::wstring folder = deep; folder.size() > dir.path().size(); folder.resize(folder.rfind(L'\\')))
        ::RemoveDirectoryW(ExtendedPath(folder).c_str());
}

// A file that can't be moved stays, with its row, unticked; the user is told once how many and why.
TEST_F(ResultsListTest, FilesThatCannotBeQuarantinedStayAndAreCountedOnce) {
    const struct {
        const char* what;
        bool lockMiddle;     // held open without any sharing, as a running program may hold it
        bool storeBlocked;   // a file where the store's folder should be
        std::vector<std::wstring> remaining;  // names of the rows left
        std::string message;  // empty: none
    } cases[] = {
        {"a locked file", true, false, {L"b.exe"},
         "1 file could not be moved to the quarantine and stayed where it was, still listed:\r\n"
         "\r\n1: in use, missing or access denied"},
        {"a store that can't be written", false, true, {L"a.exe", L"b.exe", L"c.exe"},
         "3 files could not be moved to the quarantine and stayed where they were, still listed:\r\n"
         "\r\n3: the Quarantine folder cannot be written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_questions.clear();
        TempDir dir;
        const std::string a = dir.Write("a.exe", Bytes(1)), b = dir.Write("b.exe", Bytes(2)), cc = dir.Write("c.exe", Bytes(3));
        if (c.storeBlocked) dir.Write("Program", "a file, not a folder");
        main.results.quarantineFolder = Wide(dir / "Program\\Quarantine");
        main.chkQuarantine.SetValue(true);
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (c.lockMiddle) holder = ::CreateFileA(b.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        PresentRows({a, b, cc});
        g_answer = IDYES;
        ::SendMessageA(main.cmdDelete.hwnd(), BM_CLICK, 0, 0);
        if (holder != INVALID_HANDLE_VALUE) ::CloseHandle(holder);

        std::vector<std::wstring> expectedRows;
        for (const std::wstring& name : c.remaining) expectedRows.push_back(Wide(dir.path()) + L"\\" + name);
        EXPECT_EQ(Locations(), expectedRows);
        EXPECT_EQ(Ticks(), std::vector<bool>(c.remaining.size(), false));
        for (const std::wstring& row : expectedRows) EXPECT_NE(::GetFileAttributesW(row.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(ReadAll(b), Bytes(2)) << "untouched";
        ASSERT_EQ(g_questions.size(), 2u) << "the question, then one message";
        EXPECT_EQ(g_questions[1].text, c.message);
        EXPECT_EQ(g_questions[1].title, "HVX Virus Scanner");
        EXPECT_EQ(g_questions[1].flags, UINT(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_EQ(main.lblStatus.Text(), "");
        EXPECT_EQ(StoreEntries(main.results.quarantineFolder).size(), 3 - c.remaining.size());
    }
}

TEST_F(ResultsListTest, AllowThisFileTakesItsRowOffTheList) {
    PresentRows({"C:\\a", "C:\\b", "C:\\c"});
    main.lvwVirFound.SetChecked(0, false);
    main.lvwVirFound.SetChecked(2, false);
    std::vector<std::wstring> asked;
    // Refused (the file can't be read, HVX.ALW can't be written): the row stays.
    main.results.AllowRow(1, [&](const std::wstring& path, const std::string& name, const FileIdentity&) {
        asked.push_back(path + L" " + Wide(name));
        return false;
    });
    EXPECT_EQ(Locations(), (std::vector<std::wstring>{L"C:\\a", L"C:\\b", L"C:\\c"}));
    // Allowed: the row goes, and Delete follows the ticks left (none).
    main.results.AllowRow(1, [&](const std::wstring& path, const std::string& name, const FileIdentity&) {
        asked.push_back(path + L" " + Wide(name));
        return true;
    });
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"C:\\b W32.TEST", L"C:\\b W32.TEST"}));
    EXPECT_EQ(Locations(), (std::vector<std::wstring>{L"C:\\a", L"C:\\c"}));
    EXPECT_FALSE(main.cmdDelete.Enabled());
    EXPECT_TRUE(main.lvwVirFound.Enabled());
    const auto allow = [](const std::wstring&, const std::string&, const FileIdentity&) { return true; };
    main.results.AllowRow(0, allow);
    main.results.AllowRow(0, allow);
    main.results.AllowRow(0, allow);  // no row: nothing asked
    EXPECT_EQ(main.lvwVirFound.ItemCount(), 0);
    EXPECT_FALSE(main.lvwVirFound.Enabled());
    EXPECT_FALSE(main.cmdDelete.Enabled());
}

namespace {

// The walk of a folder through the window, from ClearResults to PresentResults, with a database
// that lists these contents.
void ScanThrough(frmMain& main, const std::string& folder, const std::vector<std::vector<std::uint8_t>>& listed) {
    std::string text = "title\r\n";
    for (std::size_t i = 0; i < listed.size(); ++i)
        text += "W32.TEST." + std::to_string(i) + ";" + SignatureFromHead(listed[i].data(), listed[i].size()) + "\r\n";
    ProgramVirusDatabase().Load(text);
    main.chkSound.SetValue(false);
    main.chkRep.SetValue(false);
    main.txtLocation.SetText(folder);
    ScanValues state;
    main.ClearResults();
    main.CountFiles(state);
    main.ScanFolder(state, folder);
    main.PresentResults();
}

FILETIME LastWrite(const std::string& path) {
    FILETIME written{};
    HANDLE file = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ::GetFileTime(file, nullptr, nullptr, &written);
    ::CloseHandle(file);
    return written;
}

// Writes `bytes` into the existing file at `path` from its start and gives it `written` as its
// last-write time.
void Rewrite(const std::string& path, const std::vector<std::uint8_t>& bytes, const FILETIME& written) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(::WriteFile(file, bytes.data(), DWORD(bytes.size()), &done, nullptr));
    ASSERT_TRUE(::SetFileTime(file, nullptr, nullptr, &written));
    ::CloseHandle(file);
}

// How the file behind a row differs from the file that was judged.
enum class Behind {
    Same,               // nothing changed
    Replaced,           // a copy of the same bytes and time renamed over it: another file
    RewrittenInPlace,   // the same file, other bytes of the same size, its last-write time set back
};

// Changes the file at `path` as `how` says; returns its bytes afterwards.
std::vector<std::uint8_t> ChangeBehind(const TempDir& dir, const std::string& path, Behind how) {
    const FILETIME written = LastWrite(path);
    std::vector<std::uint8_t> bytes = ReadAll(path);
    if (how == Behind::Replaced) {
        const std::string copy = dir.Write("copy.tmp", bytes);
        Rewrite(copy, bytes, written);
        EXPECT_TRUE(::MoveFileExA(copy.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    } else if (how == Behind::RewrittenInPlace) {
        for (std::size_t i = 0; i < bytes.size(); i += 97) bytes[i] ^= 0x5A;
        Rewrite(path, bytes, written);
    }
    return bytes;
}

}  // namespace

// A guard detection arrives while Delete's question is open: it waits, so Yes deletes only the
// rows the user could see, and the new row comes in afterwards, ticked, its file untouched.
TEST_F(ResultsListTest, AGuardDetectionDuringTheQuestionWaitsAndIsNotActedOn) {
    TempDir dir;
    const std::string seen = dir.Write("seen.exe", Bytes(1)), arrived = dir.Write("arrived.exe", Bytes(2));
    PresentRows({seen});
    g_whileOpen = [&] {
        main.GuardDetection("W32.GUARD", Wide(arrived), false);
        EXPECT_EQ(Locations(), std::vector<std::wstring>{Wide(seen)}) << "not listed while the question is open";
    };
    g_answer = IDYES;
    ::SendMessageA(main.cmdDelete.hwnd(), BM_CLICK, 0, 0);
    main.SetTrayIconVisible(false);

    EXPECT_FALSE(Exists(seen));
    EXPECT_EQ(ReadAll(arrived), Bytes(2)) << "never seen by the user, never deleted";
    EXPECT_EQ(Locations(), std::vector<std::wstring>{Wide(arrived)});
    EXPECT_EQ(Ticks(), std::vector<bool>{true}) << "ready for the next Delete";
    EXPECT_TRUE(main.cmdDelete.Enabled());
    EXPECT_TRUE(main.lvwVirFound.Enabled());
    // And the same during the message after a Delete that left a file.
    g_questions.clear();
    const std::string gone = dir / "gone.exe";
    main.lvwVirFound.SetChecked(0, false);
    main.GuardDetection("W32.GUARD", Wide(gone), false);
    const std::string second = dir.Write("second.exe", Bytes(3));
    g_answer = IDYES;
    ::SendMessageA(main.cmdDelete.hwnd(), BM_CLICK, 0, 0);  // the question: Yes
    ASSERT_EQ(g_questions.size(), 2u) << "the question, then the message of the file that stayed";
    EXPECT_EQ(Locations(), (std::vector<std::wstring>{Wide(arrived), Wide(gone)}));
    g_questions.clear();
    g_whileOpen = [&] { main.GuardDetection("W32.GUARD", Wide(second), false); };
    main.lvwVirFound.SetChecked(1, true);
    ::SendMessageA(main.cmdDelete.hwnd(), BM_CLICK, 0, 0);
    main.SetTrayIconVisible(false);
    EXPECT_EQ(ReadAll(second), Bytes(3));
    EXPECT_EQ(Locations(), (std::vector<std::wstring>{Wide(arrived), Wide(gone), Wide(second)}));
    EXPECT_EQ(Ticks(), (std::vector<bool>{false, false, true}));
}

// After Delete removed rows, a guard detection (a catch-all one too) ticks only its own row: not
// one the user unticked, nor one left unticked as catch-all, wherever the removed rows were.
TEST_F(ResultsListTest, AfterADeleteAGuardDetectionTicksNoRowButItsOwn) {
    TempDir dir;
    const std::string a = dir.Write("a.exe", Bytes(1)), b = dir.Write("b.exe", Bytes(2));
    const std::string kept = dir.Write("kept.exe", Bytes(3)), small = dir.Write("small.txt", "small");
    main.ClearResults();
    main.results.AddRow("W32.TEST", Wide(a));
    main.results.AddUntickedRow("W32.SMALL", Wide(small));
    main.results.AddRow("W32.TEST", Wide(b));
    main.results.AddRow("W32.TEST", Wide(kept));
    main.PresentResults();
    main.lvwVirFound.SetChecked(3, false);
    g_answer = IDYES;
    ::SendMessageA(main.cmdDelete.hwnd(), BM_CLICK, 0, 0);
    ASSERT_EQ(Locations(), (std::vector<std::wstring>{Wide(small), Wide(kept)}));

    main.GuardDetection("W32.SMALL", L"C:\\In\\tiny.txt", true);
    EXPECT_EQ(Ticks(), (std::vector<bool>{false, false, false}));
    main.GuardDetection("W32.GUARD", L"C:\\In\\real.exe", false);
    main.SetTrayIconVisible(false);
    EXPECT_EQ(Ticks(), (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(main.cmdDelete.Enabled());
    g_questions.clear();
    ::SendMessageA(main.cmdDelete.hwnd(), BM_CLICK, 0, 0);
    EXPECT_EQ(ReadAll(kept), Bytes(3)) << "unticked by the user: kept";
    EXPECT_EQ(ReadAll(small).size(), 5u) << "left unticked as catch-all: kept";
}

// Delete, the quarantine and "Allow This File" act only on the file that was judged: a file put
// at the path since, or the same file rewritten with its time set back, is left as it is, and
// the user is told.
TEST_F(ResultsListTest, AFileChangedBehindItsRowIsLeftAsItIs) {
    const std::string deleteMessage =
        "1 file could not be deleted and stayed where it was, still listed:\r\n"
        "\r\n1: changed since it was found: scan it again";
    const std::string quarantineMessage =
        "1 file could not be moved to the quarantine and stayed where it was, still listed:\r\n"
        "\r\n1: changed since it was found: scan it again";
    enum class Action { Delete, Quarantine, Allow };
    for (Action action : {Action::Delete, Action::Quarantine, Action::Allow}) {
        for (Behind how : {Behind::Same, Behind::Replaced, Behind::RewrittenInPlace}) {
            SCOPED_TRACE("action " + std::to_string(int(action)) + ", change " + std::to_string(int(how)));
            TempDir dir;
            const std::vector<std::uint8_t> infected = Bytes(7, 5000);
            const std::string path = dir.Write("found.exe", infected);
            ScanThrough(main, dir.path(), {infected});
            ASSERT_EQ(Locations(), std::vector<std::wstring>{Wide(path)});
            const std::vector<std::uint8_t> now = ChangeBehind(dir, path, how);
            const bool acted = how == Behind::Same;
            g_questions.clear();
            g_answer = IDYES;
            const std::wstring store = Wide(dir / "Program\\Quarantine");
            main.results.quarantineFolder = store;
            main.chkQuarantine.SetValue(action == Action::Quarantine);
            const std::string allowList = dir / "HVX.ALW";
            if (action == Action::Allow) {
                main.results.AllowRow(0, [&](const std::wstring& file, const std::string& name, const FileIdentity& identity) {
                    // The program's own list for a file it refuses (nothing is written then).
                    if (!acted) return TestProgram().AllowFile(main.hwnd(), file, name, identity);
                    AllowListFile list(Wide(allowList));
                    return list.Allow(file, name, identity) == AllowListFile::Change::Done;
                });
            } else {
                ::SendMessageA(main.cmdDelete.hwnd(), BM_CLICK, 0, 0);
            }

            EXPECT_EQ(main.lvwVirFound.ItemCount(), acted ? 0 : 1);
            EXPECT_EQ(Exists(path), !(acted && action != Action::Allow));
            if (!acted) {
                EXPECT_EQ(ReadAll(path), now) << "untouched";
                EXPECT_EQ(Ticks(), std::vector<bool>{action == Action::Allow}) << "a file that stayed is unticked";
            }
            if (action == Action::Quarantine) {
                EXPECT_EQ(StoreEntries(store).size(), acted ? 1u : 0u);
            }
            if (action == Action::Allow) {
                EXPECT_EQ(Exists(allowList), acted);
                ASSERT_EQ(g_questions.size(), acted ? 0u : 1u);
                if (!acted) {
                    EXPECT_EQ(g_questions[0].text,
                              "The file is not allowed: it changed since it was found: scan it again.\r\n" + path);
                }
            } else {
                ASSERT_EQ(g_questions.size(), acted ? 1u : 2u) << "the question, then why the file stayed";
                if (!acted) {
                    EXPECT_EQ(g_questions[1].text, action == Action::Delete ? deleteMessage : quarantineMessage);
                }
            }
        }
    }
    ProgramVirusDatabase().Load("");
}

// The guard's rows outlive a scan that does not judge their files, keep their ticks and are not
// counted as its detections; a scan that judges a file again replaces the guard's row of it.
TEST_F(ResultsListTest, GuardRowsStayUntilAScanJudgesTheirFilesAgain) {
    TempDir watched, other;
    const std::vector<std::uint8_t> infected = Bytes(11, 3000);
    const std::string unticked = watched.Write("unticked.exe", infected), ticked = watched.Write("ticked.exe", infected);
    const std::string scanned = other.Write("scanned.exe", infected);
    ScanThrough(main, other.path(), {});  // a scan that found nothing: an empty list
    ProgramVirusDatabase().Load("title\r\nW32.TEST.0;" + SignatureFromHead(infected.data(), infected.size()) + "\r\n");
    for (const std::string& path : {unticked, ticked}) {
        std::string name;
        bool anyFile = true;
        FileIdentity identity;
        ASSERT_TRUE(main.GuardVerdict(guard::ExaminedFile{Wide(path), ""}, name, anyFile, identity));
        EXPECT_EQ(name, "W32.TEST.0");
        EXPECT_FALSE(anyFile);
        EXPECT_TRUE(identity.known) << "judged on one open, which tells what the file is";
        main.GuardDetection(name, Wide(path), anyFile, identity);
    }
    main.SetTrayIconVisible(false);
    main.lvwVirFound.SetChecked(0, false);

    ScanThrough(main, other.path(), {infected});
    EXPECT_EQ(Locations(), (std::vector<std::wstring>{Wide(unticked), Wide(ticked), Wide(scanned)}));
    EXPECT_EQ(Ticks(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(main.results.RunRowCount(), 1) << "the scan's own detection only";

    // The watched folder scanned: one file now clean, the other still listed.
    const std::vector<std::uint8_t> clean = Bytes(12, 3000);
    {
        HANDLE file = ::CreateFileA(unticked.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD done = 0;
        ::WriteFile(file, clean.data(), DWORD(clean.size()), &done, nullptr);
        ::CloseHandle(file);
    }
    ScanThrough(main, watched.path(), {infected});
    EXPECT_EQ(Locations(), std::vector<std::wstring>{Wide(ticked)}) << "each judged again: the scan's row alone";
    EXPECT_EQ(main.results.RunRowCount(), 1);
    EXPECT_EQ(Ticks(), std::vector<bool>{true});
    g_answer = IDYES;
    ::SendMessageA(main.cmdDelete.hwnd(), BM_CLICK, 0, 0);
    EXPECT_FALSE(Exists(ticked)) << "the scan's row acts on the file it judged";
    ProgramVirusDatabase().Load("");
}

// "Hidden Recovery" resets the attributes of the files a scan listed, which moves their change
// time on: that is the scan's own change, so Delete still takes them; a file put at the path
// meanwhile is still another file.
TEST_F(ResultsListTest, TheAttributesTheRecoveryResetDoNotMakeAListedFileAnotherOne) {
    for (bool rewritten : {false, true}) {
        SCOPED_TRACE(rewritten ? "replaced as well" : "attributes reset only");
        TempDir dir;
        const std::vector<std::uint8_t> infected = Bytes(21, 4000);
        const std::string path = dir.Write("hidden.exe", infected);
        ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
        ScanThrough(main, dir.path(), {infected});
        ASSERT_EQ(main.lvwVirFound.ItemCount(), 1);
        const std::vector<std::uint8_t> now = rewritten ? ChangeBehind(dir, path, Behind::Replaced) : infected;
        ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL));  // as the recovery does
        main.results.AttributesReset();
        g_questions.clear();
        g_answer = IDYES;
        ::SendMessageA(main.cmdDelete.hwnd(), BM_CLICK, 0, 0);
        EXPECT_EQ(Exists(path), rewritten);
        EXPECT_EQ(main.lvwVirFound.ItemCount(), rewritten ? 1 : 0);
        if (rewritten) {
            EXPECT_EQ(ReadAll(path), now);
        }
    }
    ProgramVirusDatabase().Load("");
}
