// The Update Database window in the test process: a signed newer database from a folder source
// is installed and taken in by the running program (detection list, signature count, lookups)
// without a restart; an update that is refused changes neither the files nor the program's
// database. The signed source is made at build time with a key of the build's own
// (bin/update_fixture, tools/sign_database.py).
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/code_page.h"
#include "data/samples.h"
#include "engine/database_win32.h"
#include "shell/detection_list.h"
#include "shell/tray_menu.h"
#include "tests/report/window_driving.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_program.h"
#include "ui/message_pump.h"
#include "ui/msgbox.h"
#include "update/updater_win32.h"

namespace {

struct Box {
    std::string text, title;
};

const char kOldDatabase[] = "Halvex - External Virus Database\r\nOLD.ONLY.A;1\r\nOLD.ONLY.B;2\r\n";

std::string Fixture(const std::string& name) { return ProgramFolder() + "\\update_fixture\\" + name; }

std::string Text(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// A program folder of its own with HVX.EVD (the old database), HVX.KEY (the build's key) and
// HVX.UPD naming `source`, and the program's database and detection list holding the old one.
struct UpdateFolder {
    TempDir dir;
    std::vector<Box> boxes;

    explicit UpdateFolder(const std::string& source) {
        dir.Write("HVX.EVD", std::string(kOldDatabase));
        dir.Write("HVX.KEY", Text(Fixture("HVX.KEY")));
        dir.Write("HVX.UPD", source + "\r\n");
        frmMain& main = TestMainWindow();
        ProgramVirusDatabase().Load(kOldDatabase);
        const VirusDatabase::TextList names = ProgramVirusDatabase().VirusNames();
        shell::FillDetectionList(main.lstVirList, names.size(), [names](std::size_t i) { return names[i]; });
        ui::SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& title, UINT) {
            boxes.push_back({text, title});
            return IDOK;
        });
        shell::Program& program = TestProgram();
        if (program.updater.exists()) program.updater.Destroy();
        EXPECT_TRUE(program.updater.Create(main.hwnd(), WidenAnsi(dir.path() + "\\")));
    }
    ~UpdateFolder() {
        TestProgram().updater.Destroy();
        ui::SetMessageBoxHandler(nullptr);
    }

    // Lets messages run until the update has ended; false after a minute.
    bool WaitForTheEnd() {
        frmUpdate& updater = TestProgram().updater;
        const DWORD start = ::GetTickCount();
        while (updater.Running() && ::GetTickCount() - start < 60000) {
            ui::DoEvents();
            ::Sleep(5);
        }
        ui::DoEvents();
        return !updater.Running();
    }
};

}  // namespace

TEST(UpdateWindow, TakesASignedNewerDatabaseWithoutARestart) {
    UpdateFolder folder(Fixture("source"));
    shell::Program& program = TestProgram();
    frmMain& main = program.main;
    const std::string newDatabase = Text(Fixture("source\\HVX.EVD"));
    const std::size_t entries = VirusDatabase(newDatabase).size();
    ASSERT_GT(entries, 2u);

    program.ShowUpdate();  // the remembered source: the update starts at once
    EXPECT_TRUE(program.updater.Visible());
    ui::DoEvents();
    // Started without a click: it runs, or on a quick machine has already ended with its message.
    EXPECT_TRUE(program.updater.Running() || folder.boxes.size() == 1u);
    ASSERT_TRUE(folder.WaitForTheEnd());

    ASSERT_EQ(folder.boxes.size(), 1u);
    EXPECT_EQ(folder.boxes[0].title, "Update Database");
    EXPECT_EQ(folder.boxes[0].text, "The virus database has been updated to version 2. It now holds " +
                                        std::to_string(entries) + " signatures.");
    EXPECT_EQ(ProgramVirusDatabase().size(), entries);
    EXPECT_EQ(std::size_t(main.lstVirList.ListCount()), entries);
    EXPECT_EQ(main.lblEmpty[33].Text(), "Signature: " + std::to_string(entries));
    EXPECT_EQ(Text(folder.dir / "HVX.EVD"), newDatabase);
    EXPECT_EQ(Text(folder.dir / "HVX.EVD.bak"), kOldDatabase);
    EXPECT_EQ(Text(folder.dir / "HVX.EVD.sig"), Text(Fixture("source\\HVX.EVD.sig")));

    // The program's lookups use the new entries at once.
    ASSERT_TRUE(WriteSamples(folder.dir / "samples", HarmlessSamples()));
    EXPECT_TRUE(ProgramVirusDatabase().FindSignature(folder.dir / "samples\\halvex-test-a.txt"));
    EXPECT_EQ(ProgramVirusDatabase().LastVirusName(), "TH.HALVEX.TEST.A");

    // Again: nothing newer, said in the window, no message.
    program.ShowUpdate();
    ui::DoEvents();
    ASSERT_TRUE(folder.WaitForTheEnd());
    EXPECT_EQ(folder.boxes.size(), 1u);
    EXPECT_EQ(program.updater.lblStatus.Text(), "The virus database is already up to date (version 2).");
    EXPECT_EQ(ProgramVirusDatabase().size(), entries);
}

TEST(UpdateWindow, ARefusedUpdateChangesNothing) {
    // The source's database with one byte changed after signing.
    TempDir source;
    std::string tampered = Text(Fixture("source\\HVX.EVD"));
    tampered[tampered.size() / 2] ^= 0x01;
    source.Write("HVX.EVD", tampered);
    source.Write("HVX.EVD.sig", Text(Fixture("source\\HVX.EVD.sig")));
    UpdateFolder folder(source.path());
    shell::Program& program = TestProgram();

    program.ShowUpdate();
    ui::DoEvents();
    ASSERT_TRUE(folder.WaitForTheEnd());
    ASSERT_EQ(folder.boxes.size(), 1u);
    EXPECT_EQ(folder.boxes[0].text.find("The virus database could not be updated: the signature of the new database "
                                        "does not check"),
              0u)
        << folder.boxes[0].text;
    EXPECT_EQ(ProgramVirusDatabase().size(), 2u);
    EXPECT_EQ(program.main.lstVirList.ListCount(), 2);
    EXPECT_EQ(Text(folder.dir / "HVX.EVD"), kOldDatabase);
    EXPECT_EQ(::GetFileAttributesA((folder.dir / "HVX.EVD.bak").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(::GetFileAttributesA((folder.dir / "HVX.EVD.sig").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(UpdateWindow, TheMenuBarAndTheTrayMenuOpenIt) {
    UpdateFolder folder("");
    shell::Program& program = TestProgram();
    ::SendMessageA(program.main.hwnd(), WM_COMMAND, MAKEWPARAM(frmMain::IdMnuUpdate, 0), 0);
    EXPECT_TRUE(program.updater.Visible());
    EXPECT_FALSE(program.updater.Running());  // no source yet: it asks for one
    program.updater.Hide();
    EXPECT_TRUE(program.SystrayMenuCommand(shell::IdPopUpdate));
    EXPECT_TRUE(program.updater.Visible());
    program.updater.cmdUpdate_Click();  // still none given
    EXPECT_FALSE(program.updater.Running());
    EXPECT_EQ(program.updater.lblStatus.Text(), "Give a web address or a folder to update from.");
    program.updater.Hide();
}

// Start-up's recovery: HVX.EVD missing or without entries is put back from HVX.EVD.bak (with
// its version) when the backup holds entries, the replaced file kept as HVX.EVD.broken and the
// replaced version as the floor in HVX.VER; otherwise nothing changes.
TEST(RestoreFromBackup, PutsTheBackupBackOnlyWhenItHoldsEntries) {
    const std::string good = "Halvex - External Virus Database\r\nGOOD.A;1\r\n";
    struct Case {
        const char* what;
        const char* database;  // nullptr: missing
        const char* backup;
        const char* backupSignature;
        bool restored;
    } cases[] = {
        {"missing database", nullptr, good.c_str(), "version=3\r\n", true},
        {"database without entries", "title only\r\n", good.c_str(), "version=3\r\n", true},
        {"backup without its version", "", good.c_str(), nullptr, true},
        {"no backup", nullptr, nullptr, nullptr, false},
        {"backup without entries", "", "title\nA;1\n", "version=3\r\n", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.database) dir.Write("HVX.EVD", std::string(c.database));
        dir.Write("HVX.EVD.sig", std::string("version=4\r\n"));
        if (c.backup) dir.Write("HVX.EVD.bak", std::string(c.backup));
        if (c.backupSignature) dir.Write("HVX.EVD.bak.sig", std::string(c.backupSignature));
        EXPECT_EQ(update::RestoreFromBackup(WidenAnsi(dir.path() + "\\")), c.restored) << c.what;
        if (c.restored) {
            EXPECT_EQ(Text(dir / "HVX.EVD"), good) << c.what;
            EXPECT_EQ(update::InstalledVersion(WidenAnsi(dir.path() + "\\")), c.backupSignature ? 3u : 0u) << c.what;
            // The version replaced stays the floor, and the file replaced is kept.
            EXPECT_EQ(update::HighestVersion(WidenAnsi(dir.path() + "\\")), 4u) << c.what;
            if (c.database) EXPECT_EQ(Text(dir / "HVX.EVD.broken"), c.database) << c.what;
            else EXPECT_EQ(::GetFileAttributesA((dir / "HVX.EVD.broken").c_str()), INVALID_FILE_ATTRIBUTES) << c.what;
        } else {
            EXPECT_EQ(c.database ? Text(dir / "HVX.EVD") : std::string(), c.database ? c.database : "") << c.what;
            EXPECT_EQ(update::InstalledVersion(WidenAnsi(dir.path() + "\\")), 4u) << c.what;
        }
    }
}

// An update that ends while a scan runs is taken in only when the scan is over: the run keeps the
// database it started with.
TEST(UpdateWindow, ADatabaseArrivingDuringAScanWaitsForItsEnd) {
    UpdateFolder folder(Fixture("source"));
    shell::Program& program = TestProgram();
    frmMain& main = program.main;
    if (!main.Visible()) main.Show();
    main.chkScanMem.SetValue(false);
    main.chkFixReg.SetValue(false);
    main.chkHidden.SetValue(false);
    main.chkSound.SetValue(false);
    main.optOffReport.SetValue(true);
    main.optReport.SetValue(false);
    main.optFullReport.SetValue(false);
    ASSERT_TRUE(WriteSamples(folder.dir / "samples", HarmlessSamples()));
    main.txtLocation.SetText(folder.dir / "samples");
    main.txtLocation_Change();
    ASSERT_TRUE(main.cmdScan.Enabled());

    std::size_t duringTheScan = 0;
    bool running = false, updateOver = false;
    ModalDriver driver;
    driver.Then([&] {
        // The finish window of the run is open: the scan has not ended.
        program.ShowUpdate();
        ui::DoEvents();  // the update starts
        updateOver = folder.WaitForTheEnd();
        running = main.ScanRunning();
        duringTheScan = ProgramVirusDatabase().size();
    });
    // The run's finish window, once it is there, closed.
    std::function<void()> closeFinish = [&] {
        if (frmFinish* open = main.OpenFinishWindow()) open->cmdClose.Click();
        else driver.Then(closeFinish);
    };
    driver.Then(closeFinish);
    main.cmdScan_Click();
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(updateOver);
    EXPECT_TRUE(running);
    EXPECT_EQ(duringTheScan, 2u) << "never during a scan";
    EXPECT_EQ(main.lvwVirFound.ItemCount(), 0) << "the run scanned with the database it started with";
    const std::size_t entries = VirusDatabase(Text(Fixture("source\\HVX.EVD"))).size();
    EXPECT_EQ(ProgramVirusDatabase().size(), entries) << "taken in at the scan's end";
    EXPECT_EQ(std::size_t(main.lstVirList.ListCount()), entries);
    ASSERT_EQ(folder.boxes.size(), 1u);
    EXPECT_EQ(folder.boxes[0].title, "Update Database");
    main.optReport.SetValue(true);
    main.optOffReport.SetValue(false);
}

// Another update holds the lock (here this test, as ovanscan would): the window's update says it
// waits, and once the other has installed the same version and ended, it finds the database up
// to date and installs nothing a second time.
TEST(UpdateWindow, WaitsForAnotherUpdateAndInstallsNothingTwice) {
    UpdateFolder folder(Fixture("source"));
    shell::Program& program = TestProgram();
    const std::wstring programFolder = WidenAnsi(folder.dir.path() + "\\");
    {
        update::UpdateLock other(programFolder);
        ASSERT_TRUE(other.Take(0));
        program.ShowUpdate();
        const DWORD start = ::GetTickCount();
        while (program.updater.lblStatus.Text() != "Waiting for another update of the database to end..." &&
               ::GetTickCount() - start < 60000) {
            ui::DoEvents();
            ::Sleep(5);
        }
        EXPECT_EQ(program.updater.lblStatus.Text(), "Waiting for another update of the database to end...");
        EXPECT_TRUE(program.updater.Running());
        // What the other update installs before it lets go.
        folder.dir.Write("HVX.EVD", Text(Fixture("source\\HVX.EVD")));
        folder.dir.Write("HVX.EVD.sig", Text(Fixture("source\\HVX.EVD.sig")));
    }
    ASSERT_TRUE(folder.WaitForTheEnd());
    EXPECT_EQ(program.updater.lblStatus.Text(), "The virus database is already up to date (version 2).");
    EXPECT_TRUE(folder.boxes.empty());
    EXPECT_EQ(::GetFileAttributesA((folder.dir / "HVX.EVD.bak").c_str()), INVALID_FILE_ATTRIBUTES)
        << "nothing installed a second time";
}
