// The guard in the main window, in process: a detection is listed ticked with a balloon from the
// tray icon, whose click brings the window; files landing in a watched folder reach the list.
// The notification area is a recording seam (recorded_seams.cpp).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/code_page.h"
#include "data/samples.h"
#include "engine/database.h"
#include "engine/signature.h"
#include "guard/run_value_win32.h"
#include "shell/frmMain.h"
#include "tests/startup/recorded_seams.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_program.h"

namespace {

// Plays the notification area calling back into the icon's window: the tray event, such as
// NIN_BALLOONUSERCLICK or NIN_BALLOONTIMEOUT, goes in the low word of lParam. SendMessageA returns
// only after the window has handled it, so a test can check the outcome on the next line.
void Notify(const shell::OnSystray& control, UINT what) {
    ::SendMessageA(control.hwnd(), 512, 0, MAKELPARAM(what, 0));
}

// Every test here shares the test program's single main window, so SetUp puts it back into a known
// state first: shown, no tray icon, an empty results list and nothing recorded.
class GuardWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests start with the window on view. The tray test hides it itself through cmdHide, so
        // that the balloon and the icon are judged against a hidden window.
        if (!main.Visible()) main.Show();
        main.SetTrayIconVisible(false);
        main.ClearResults();
        // The guard's rows outlive a scan's start: each test's go as "Allow This File" takes them.
        while (main.lvwVirFound.ItemCount() > 0)
            main.results.AllowRow(0, [](const std::wstring&, const std::string&, const FileIdentity&) { return true; });
        // Lets the messages from the clearing run before the records are wiped, so none of them
        // shows up as a call made by the next test.
        Pump(50);
        recorded::Clear();
    }
    // The first notification-area call that carries a balloon, meaning an NIM_MODIFY with a
    // non-empty title. It is null when no balloon was shown, and the tests also use it as a yes/no
    // answer.
    const recorded::NotifyCall* Balloon() const {
        for (const auto& call : recorded::notifications) {
            if (call.message == NIM_MODIFY && !call.infoTitle.empty()) return &call;
        }
        return nullptr;
    }
    frmMain& main = TestMainWindow();
};

}  // namespace

TEST_F(GuardWindow, ADetectionInTheTrayIsListedTickedWithABalloonWhoseClickBringsTheWindow) {
    ::SendMessageA(main.cmdHide.hwnd(), BM_CLICK, 0, 0);
    ASSERT_TRUE(main.systray.Visible());
    recorded::Clear();
    // The last argument false marks an ordinary detection. The catch-all test below passes true
    // and gets an unticked row without a balloon.
    main.GuardDetection("WORM.HALVEX.TEST.B", L"C:\\Users\\Ann\\Downloads\\sub\\b.txt", false);
    ASSERT_EQ(main.lvwVirFound.ItemCount(), 1);
    EXPECT_TRUE(main.lvwVirFound.Checked(0)) << "ticked, ready for Delete";
    EXPECT_TRUE(main.lvwVirFound.Enabled());
    EXPECT_TRUE(main.cmdDelete.Enabled());
    EXPECT_EQ(main.lvwVirFound.ItemTextW(0, 1), L"C:\\Users\\Ann\\Downloads\\sub\\b.txt");
    const recorded::NotifyCall* balloon = Balloon();
    ASSERT_TRUE(balloon);
    EXPECT_EQ(balloon->infoTitle, "Virus Found");
    EXPECT_EQ(balloon->info, "WORM.HALVEX.TEST.B\nC:\\Users\\Ann\\Downloads\\sub\\b.txt");
    // The balloon tells the user without bringing the window, and the window stays hidden until
    // the click on the balloon further down.
    EXPECT_FALSE(main.Visible()) << "nothing shown before the user asks";

    // A second one keeps the first row's tick as the user left it.
    main.lvwVirFound.SetChecked(0, false);
    main.GuardDetection("TH.HALVEX.TEST.A", L"C:\\In\\a.txt", false);
    ASSERT_EQ(main.lvwVirFound.ItemCount(), 2);
    EXPECT_FALSE(main.lvwVirFound.Checked(0));
    EXPECT_TRUE(main.lvwVirFound.Checked(1));

    // A click on the balloon shows the window with the results page on view and takes the icon
    // away, because the window itself now shows the list.
    Notify(main.systray, NIN_BALLOONUSERCLICK);
    EXPECT_TRUE(main.Visible());
    EXPECT_FALSE(main.systray.Visible());
    EXPECT_TRUE(main.picGeneral[0].Visible()) << "the list on view";
}

TEST_F(GuardWindow, WithTheWindowShownTheIconComesForTheBalloonAlone) {
    main.GuardDetection("WORM.HALVEX.TEST.B", L"C:\\In\\b.txt", false);
    ASSERT_TRUE(Balloon());
    EXPECT_TRUE(main.systray.Visible());
    // With the window shown, the icon exists only to carry the balloon, so the balloon's timeout
    // removes it.
    Notify(main.systray, NIN_BALLOONTIMEOUT);
    EXPECT_FALSE(main.systray.Visible()) << "gone with its balloon";
    EXPECT_TRUE(main.Visible());
}

TEST_F(GuardWindow, AFileFoundOnlyByASignatureEveryFileHasIsListedUntickedWithoutABalloon) {
    // True: the row was found only through an entry that every file matches. It gets no tick, no
    // balloon and no icon.
    main.GuardDetection("W32.SMALL", L"C:\\In\\tiny.txt", true);
    ASSERT_EQ(main.lvwVirFound.ItemCount(), 1);
    EXPECT_FALSE(main.lvwVirFound.Checked(0));
    EXPECT_FALSE(Balloon());
    EXPECT_FALSE(main.systray.Visible());
}

TEST_F(GuardWindow, FilesLandingInAWatchedFolderAreListedCleanOnesAreNot) {
    TempDir dir;
    const HarmlessSample harmless = HarmlessSamples()[0];
    const std::string sample(harmless.bytes.begin(), harmless.bytes.end());
    // The sample's signature is taken from a real file. The probe is then deleted so that only
    // files written after the guard starts are in the folder.
    const std::string signature = FileSignature(dir.Write("probe.txt", sample));
    ASSERT_TRUE(::DeleteFileA((dir / "probe.txt").c_str()));
    // The program's database for this test, as it was afterwards.
    std::string before = "Database before the test\r\n";
    {
        // The current database is turned back into loader text, a heading line and then
        // name;signature lines, so that the destructor of Restore can reload it when the test
        // leaves, even through a failed ASSERT.
        const VirusDatabase::TextList names = VirusNames(), signatures = VirusSignatures();
        for (std::size_t i = 0; i < names.size(); ++i)
            before += std::string(names[i]) + ";" + std::string(signatures[i]) + "\r\n";
    }
    struct Restore {
        std::string text;
        ~Restore() { ProgramVirusDatabase().Load(text); }
    } restore{before};
    // The only entry is the sample's signature, so clean.txt cannot match and landed.exe must be
    // listed exactly once.
    ProgramVirusDatabase().Load("Guard test database\r\nGUARD.TEST.SAMPLE;" + signature + "\r\n");

    guard::GuardChoices choices;
    choices.scanDrives = false;
    choices.folders = {WidenAnsi(dir.path())};
    // Drives are off and there is one folder. The program path given does not have to exist for
    // watching.
    main.StartGuard(choices, false, L"C:\\nowhere\\ovanantimal.exe", L"");
    // Gives the watcher time to start before anything is written, so that the files count as
    // arrivals.
    Pump(300);
    ASSERT_TRUE(::CreateDirectoryA((dir / "new").c_str(), nullptr));
    // The file goes into a subfolder created after the guard started, so this also checks that the
    // guard reaches new folders.
    dir.Write("new\\landed.exe", sample);
    dir.Write("clean.txt", "nothing to see");
    EXPECT_TRUE(PumpUntil([&] { return main.lvwVirFound.ItemCount() > 0; }, 5000)) << "listed within 5 s";
    // After the first row appears, the test waits a while longer, so that a second row for the
    // sample or a late row for the clean file would have arrived.
    Pump(1500);
    ASSERT_EQ(main.lvwVirFound.ItemCount(), 1) << "the clean file is not listed, the sample once";
    EXPECT_EQ(main.lvwVirFound.ItemTextW(0, 1), WidenAnsi(dir / "new\\landed.exe"));
    EXPECT_TRUE(main.lvwVirFound.Checked(0));
    // Restarts the guard with no drives and no folders, so it watches nothing during the later
    // tests.
    main.StartGuard(guard::GuardChoices{false, {}}, false, L"C:\\nowhere\\ovanantimal.exe", L"");
    main.SetTrayIconVisible(false);
}

TEST_F(GuardWindow, StartWithWindowsAddsAndRemovesExactlyOneRunValueThatFollowsTheChoices) {
    const std::wstring program = L"C:\\Program Files\\Ovan\\ovanantimal.exe";
    const std::wstring downloads = L"C:\\Users\\Ann\\Downloads";
    std::wstring error, value;
    // Starts from no run value, so the value read below can only be the one this test's clicks
    // wrote.
    ASSERT_TRUE(guard::RemoveRunValue(error));
    main.StartGuard(guard::DefaultChoices(downloads), false, program, downloads);
    EXPECT_EQ(main.lstGuardFolders.ListCount(), 1);

    ::SendMessageA(main.chkGuardStart.hwnd(), BM_CLICK, 0, 0);
    // Ticking chkGuardStart wrote the value from the current choices. With the defaults (drives
    // on, one folder) no switch follows /guard.
    ASSERT_TRUE(guard::ReadRunValue(value));
    EXPECT_EQ(value, L"\"" + program + L"\" /guard") << "the defaults: plain /guard";
    EXPECT_EQ(main.lblGuardRun.Text(), NarrowAnsi(value)) << "the group shows what the value says";

    // Each change of the group rewrites it.
    ::SendMessageA(main.chkGuardDrives.hwnd(), BM_CLICK, 0, 0);
    ASSERT_TRUE(guard::ReadRunValue(value));
    // Unticking drives rewrites the value at once with /nodrives, and removing the last folder
    // adds /nofolders.
    EXPECT_EQ(value, L"\"" + program + L"\" /guard /nodrives");
    ::SendMessageA(main.lstGuardFolders.hwnd(), LB_SETCURSEL, 0, 0);
    ::SendMessageA(main.cmdGuardRemove.hwnd(), BM_CLICK, 0, 0);
    EXPECT_EQ(main.lstGuardFolders.ListCount(), 0);
    ASSERT_TRUE(guard::ReadRunValue(value));
    EXPECT_EQ(value, L"\"" + program + L"\" /guard /nodrives /nofolders");

    ::SendMessageA(main.chkGuardStart.hwnd(), BM_CLICK, 0, 0);
    // Unticking Start with Windows again deletes the value and clears the label that showed it.
    EXPECT_FALSE(guard::ReadRunValue(value)) << "removed";
    EXPECT_EQ(main.lblGuardRun.Text(), "");
    // Stops the guard, so the next test starts with nothing watched.
    main.StartGuard(guard::GuardChoices{false, {}}, false, program, L"");
}
