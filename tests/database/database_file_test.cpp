// Loading HVX.EVD from disk, the missing-database path, and lookups of real files.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/samples.h"
#include "base/sha256_win32.h"
#include "engine/allow_list_win32.h"
#include "engine/crc32.h"
#include "engine/database_win32.h"
#include "engine/signature.h"
#include "engine/verdict_win32.h"
#include "engine/whole_file_win32.h"
#include "tests/support/forge_crc.h"
#include "tests/support/temp_dir.h"

namespace {

// Records what loading asks for, in order, instead of showing boxes and ending the process.
struct RecordedActions {
    std::vector<std::string> calls;
    MissingDatabaseActions Actions(bool withSplash) {
        MissingDatabaseActions a;
        if (withSplash) a.hideSplash = [this] { calls.push_back("hide splash"); };
        a.showMessage = [this](const std::string& text, const std::string& title, unsigned style) {
            calls.push_back("box " + text + " | " + title + " | " + std::to_string(style));
        };
        a.endProgram = [this] { calls.push_back("end"); };
        return a;
    }
};

std::vector<std::uint8_t> Zeros(std::size_t n) { return std::vector<std::uint8_t>(n, 0); }

Sha256Digest Sha256Of(const std::vector<std::uint8_t>& bytes) {
    Sha256Hash hash;
    hash.Add(bytes.data(), bytes.size());
    Sha256Digest digest{};
    EXPECT_TRUE(hash.Finish(digest));
    return digest;
}

class DatabaseFiles : public ::testing::Test {
protected:
    TempDir dir;
    RecordedActions recorded;
};

}  // namespace

TEST_F(DatabaseFiles, IsExistingFile) {
    const std::string file = dir.Write("file.txt", "x");
    const std::string hidden = dir.Write("hidden.txt", "x");
    ASSERT_TRUE(::SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(::CreateDirectoryA((dir / "folder").c_str(), nullptr));
    const struct {
        std::string path;
        bool expected;
    } cases[] = {
        {file, true},
        {hidden, true},
        {dir / "folder", false},
        {dir / "folder\\", false},
        {dir.path(), false},
        {dir / "missing.txt", false},
        {dir / "missing\\file.txt", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsExistingFile(c.path), c.expected) << "'" << c.path << "'";
    ::SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(DatabaseFiles, MissingDatabaseShowsTwoMessagesThenEndsTheProgram) {
    ASSERT_TRUE(::CreateDirectoryA((dir / "HVX.EVD").c_str(), nullptr));
    const std::vector<std::string> expected = {
        "hide splash",
        "box Error opening virus database. | Error Opening Application | 4112",
        "box Error preparing virus list. | Error Opening Application | 4112",
        "end",
    };
    for (const std::string& path : {dir / "absent.evd", dir / "HVX.EVD"}) {
        recorded.calls.clear();
        VirusDatabase db("T\r\nOLD;1");
        EXPECT_EQ(LoadVirusDatabaseFile(path, db, recorded.Actions(true)), DatabaseLoad::Missing) << path;
        EXPECT_EQ(recorded.calls, expected) << path;
        EXPECT_EQ(db.size(), 0u) << path;
    }
    // Before the splash exists there is nothing to hide; the messages come all the same.
    recorded.calls.clear();
    VirusDatabase db;
    EXPECT_EQ(LoadVirusDatabaseFile(dir / "absent.evd", db, recorded.Actions(false)), DatabaseLoad::Missing);
    EXPECT_EQ(recorded.calls, std::vector<std::string>(expected.begin() + 1, expected.end()));
}

TEST_F(DatabaseFiles, UnreadableDatabaseLeavesTheListsEmptyWithoutMessages) {
    const std::string path = dir.Write("HVX.EVD", "Title\r\nA;1\r\nB;2");
    HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    VirusDatabase db("T\r\nOLD;1");
    EXPECT_EQ(LoadVirusDatabaseFile(path, db, recorded.Actions(true)), DatabaseLoad::Unreadable);
    EXPECT_TRUE(recorded.calls.empty());
    EXPECT_EQ(db.size(), 0u);
    EXPECT_FALSE(db.FindSignatureText("1"));
    ::CloseHandle(held);

    // Once released it loads, and loading left no handle open behind it.
    EXPECT_EQ(LoadVirusDatabaseFile(path, db, recorded.Actions(true)), DatabaseLoad::Loaded);
    EXPECT_EQ(db.size(), 2u);
    EXPECT_TRUE(::DeleteFileA(path.c_str()));
}

TEST_F(DatabaseFiles, EmptyAndTitleOnlyFilesLoadNoEntries) {
    for (const std::string& text : {std::string(), std::string("Halvex - External Virus Database"),
                                    std::string("Halvex - External Virus Database\r\n"),
                                    std::string("Title\nA;96DA928C\nB;17FFF7AB\n")}) {
        VirusDatabase db;
        EXPECT_EQ(LoadVirusDatabaseFile(dir.Write("HVX.EVD", text), db, recorded.Actions(true)), DatabaseLoad::Loaded);
        EXPECT_EQ(db.size(), 0u);
        EXPECT_FALSE(db.FindSignature(dir.Write("short.bin", Zeros(10))));
    }
    EXPECT_TRUE(recorded.calls.empty());
}

// A database of several MiB (the index built beside the reading where the process may use two
// processors) loads as the same text does in memory; its exact lines give back what their decimal
// fields held, in pages, without a copy.
TEST_F(DatabaseFiles, LargeDatabaseFileLoadsAsItsText) {
    std::string twoField = "Halvex - External Virus Database", exact = twoField;
    for (int i = 0; i < 120000; ++i) {
        const std::string line = "\r\nW32.LARGE." + std::to_string(i) + ";" + SignatureText(0x9E3779B9u * unsigned(i / 2 * 2 + 1));
        twoField += line;
        exact += line + ";" + std::to_string(1000 + i) + ";" + SignatureText(unsigned(i) * 2654435761u);
    }
    ASSERT_GT(twoField.size(), std::size_t(1) << 21);
    for (const std::string* text : {&twoField, &exact}) {
        VirusDatabase fromFile, inMemory;
        ASSERT_EQ(LoadVirusDatabaseFile(dir.Write("HVX.EVD", *text), fromFile, recorded.Actions(true)), DatabaseLoad::Loaded);
        inMemory.Load(*text);
        ASSERT_EQ(fromFile.size(), inMemory.size());
        EXPECT_EQ(fromFile.ExactCount(), inMemory.ExactCount());
        for (std::size_t i = 0; i < inMemory.size(); i += 7) {
            ASSERT_EQ(fromFile.VirusNames()[i], inMemory.VirusNames()[i]) << i;
            const std::string signature(inMemory.VirusSignatures()[i]);
            ASSERT_EQ(fromFile.IndexOf(signature), inMemory.IndexOf(signature)) << i;
            if (!inMemory.IsExact(i)) continue;
            KnownWholeFile file(inMemory.ExactFactsAt(i));
            ASSERT_EQ(fromFile.Match(signature, &file), i);
        }
        // The same memory, but for the last page of the text, held whole (the exact lines' text
        // kept in memory moved to a string of its length).
        EXPECT_LE(fromFile.HeldBytes(), inMemory.HeldBytes() + 4096);
    }
    EXPECT_TRUE(recorded.calls.empty());
}

// Lookups of real files, with the signatures that the engine computes for them.
TEST_F(DatabaseFiles, FindSignatureOfFiles) {
    std::vector<std::uint8_t> last1 = Zeros(512);
    last1[511] = 1;
    std::vector<std::uint8_t> f2500 = Zeros(2500);
    f2500[511] = 77;
    f2500[1023] = 90;
    f2500[2047] = 144;
    const std::string empty = dir.Write("empty.bin", Zeros(0));
    const std::string small = dir.Write("small.txt", "short text");
    const std::string one = dir.Write("one.bin", last1);
    const std::string three = dir.Write("three.bin", f2500);
    const std::string other = dir.Write("other.bin", std::vector<std::uint8_t>(3000, 0x41));
    ASSERT_TRUE(::CreateDirectoryA((dir / "folder").c_str(), nullptr));

    VirusDatabase db;
    ASSERT_EQ(LoadVirusDatabaseFile(dir.Write("HVX.EVD",
                                              "Halvex - External Virus Database\r\n"
                                              "ONE.LOWER;96da928c\r\n"
                                              "SHORT.FILES;17FFF7AB\r\n"
                                              "ONE;96DA928C;ignored\r\n"
                                              "\r\n"
                                              "ONE.AGAIN;96DA928C\r\n"
                                              "NO SEMICOLON\r\n"
                                              "THREE.ZERO;08FBD2EDC\r\n"
                                              "THREE;8FBD2EDC\r\n"
                                              "NO.SIGNATURE;"),
                                    db, recorded.Actions(true)),
              DatabaseLoad::Loaded);
    ASSERT_EQ(db.size(), 7u);

    const struct {
        std::string path;
        bool found;
        const char* lastName;
    } lookups[] = {
        {other, false, ""},
        {empty, true, "SHORT.FILES"},
        {small, true, "SHORT.FILES"},
        {one, true, "ONE"},
        {other, false, "ONE"},
        {three, true, "THREE"},
        {dir / "missing.bin", true, "NO.SIGNATURE"},  // no signature: the empty text is listed
        {one, true, "ONE"},
        {dir / "folder", true, "NO.SIGNATURE"},
    };
    for (const auto& l : lookups) {
        EXPECT_EQ(db.FindSignature(l.path), l.found) << l.path;
        EXPECT_EQ(db.LastVirusName(), l.lastName) << l.path;
    }
}

// The program's own database: HVX.EVD is copied beside every program of the build, this test
// included, and LoadVirusDatabase reads it from the folder of the running executable.
TEST_F(DatabaseFiles, ProgramLoadsTheShippedDatabaseFromItsFolder) {
    ASSERT_TRUE(IsExistingFile(ProgramFolder() + "\\HVX.EVD"));
    LoadVirusDatabase(recorded.Actions(true));
    EXPECT_TRUE(recorded.calls.empty()) << "no splash hidden, no box, no end";

    const VirusDatabase expected(SampleDatabaseText(HarmlessSamples()));
    EXPECT_EQ(VirusNames().ToVector(), expected.VirusNames().ToVector());
    EXPECT_EQ(VirusSignatures().ToVector(), expected.VirusSignatures().ToVector());

    // The samples as the generator writes them are found under their names, by their files'
    // signatures as the checksum tool computes them.
    const std::string folder = dir / "samples";
    const auto samples = HarmlessSamples();
    ASSERT_TRUE(WriteSamples(folder, samples));
    for (const HarmlessSample& s : samples) {
        const std::string path = folder + "\\" + s.fileName;
        EXPECT_EQ(ReadAll(path), s.bytes) << s.fileName;
        const std::string signature = FileSignature(path);
        const std::size_t position = ProgramVirusDatabase().IndexOf(signature);
        ASSERT_NE(position, VirusDatabase::npos) << s.fileName;
        EXPECT_EQ(std::string(expected.VirusNames()[position]) + ";" + signature,
                  s.virusName + ";" + SignatureFromHead(s.bytes.data(), s.bytes.size()))
            << s.fileName;
        ASSERT_TRUE(FindSignature(path)) << s.fileName;
        EXPECT_EQ(LastVirusName(), s.virusName) << s.fileName;
    }
    EXPECT_FALSE(FindSignature(dir.Write("plain.txt", "nothing to see")));
    EXPECT_EQ(LastVirusName(), samples.back().virusName);
}

namespace {

struct BoxSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindBox(HWND w, LPARAM p) {
    auto* search = reinterpret_cast<BoxSearch*>(p);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    char cls[16] = {};
    ::GetClassNameA(w, cls, sizeof cls);
    if (pid != search->pid || std::string(cls) != "#32770" || !::IsWindowVisible(w)) return TRUE;
    search->found = w;
    return FALSE;
}

std::string TextOf(HWND w) {
    char text[512] = {};
    DWORD_PTR length = 0;
    ::SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &length);
    return text;
}

// database_probe.exe started from a folder of its own, with its output in a file.
class ProbeRun {
public:
    ProbeRun(const TempDir& dir, const std::string& args) {
        const std::string exe = dir / "database_probe.exe";
        ::CopyFileA((ProgramFolder() + "\\database_probe.exe").c_str(), exe.c_str(), FALSE);
        output_ = dir / "probe-output.txt";
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE out = ::CreateFileA(output_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = out;
        si.hStdError = out;
        std::string command = "\"" + exe + "\" " + args;
        started_ = ::CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                    dir.path().c_str(), &si, &pi_);
        ::CloseHandle(out);
    }
    ~ProbeRun() {
        if (!started_) return;
        if (::WaitForSingleObject(pi_.hProcess, 0) != WAIT_OBJECT_0) ::TerminateProcess(pi_.hProcess, 99);
        ::WaitForSingleObject(pi_.hProcess, 10000);
        ::CloseHandle(pi_.hProcess);
        ::CloseHandle(pi_.hThread);
    }
    bool started() const { return started_; }

    // A visible message box of the probe showing `text`, waited for up to 20 s.
    HWND WaitForBox(const std::string& text) const {
        for (int i = 0; i < 400; ++i) {
            BoxSearch search{pi_.dwProcessId, nullptr};
            ::EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
            if (search.found && TextOf(::GetDlgItem(search.found, 0xFFFF)) == text) return search.found;
            if (::WaitForSingleObject(pi_.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
        }
        return nullptr;
    }

    // Exit code once the probe has ended (within 20 s); 259 while it still runs.
    DWORD ExitCode() const {
        ::WaitForSingleObject(pi_.hProcess, 20000);
        DWORD code = STILL_ACTIVE;
        ::GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }

    // What the probe printed, line ends as LF. Shared for writing: the ended process's handle
    // may still be on its way to being closed.
    std::string Output() const {
        std::string text;
        HANDLE file = ::CreateFileA(output_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "(no output file)";
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
            for (DWORD i = 0; i < got; ++i)
                if (buffer[i] != '\r') text += buffer[i];
        ::CloseHandle(file);
        return text;
    }

private:
    std::string output_;
    PROCESS_INFORMATION pi_{};
    bool started_ = false;
};

}  // namespace

// The real start-up path in a process of its own: the two boxes one after the other, and the
// process ends after the second without going on. (Under Xvfb without a window manager, Wine
// takes about 2 s to withdraw each box.)
TEST_F(DatabaseFiles, StartWithoutDatabaseShowsTheBoxesAndEnds) {
    ProbeRun probe(dir, "start");
    ASSERT_TRUE(probe.started());
    for (const char* text : {"Error opening virus database.", "Error preparing virus list."}) {
        const HWND box = probe.WaitForBox(text);
        ASSERT_NE(box, nullptr) << text << "\n" << probe.Output();
        EXPECT_EQ(TextOf(box), "Error Opening Application");
        EXPECT_EQ(probe.Output(), "SPLASH HIDDEN\n") << "the splash is hidden before the first box";
        EXPECT_TRUE(::GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) << "system-modal";
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(box, IDOK)));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(box, IDCANCEL)));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(box, IDNO)));
        ::PostMessageA(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    }
    EXPECT_EQ(probe.ExitCode(), 1u);
    EXPECT_EQ(probe.Output(), "SPLASH HIDDEN\n");
}

TEST_F(DatabaseFiles, StartWithDatabaseGoesOn) {
    ASSERT_TRUE(::CopyFileA((ProgramFolder() + "\\HVX.EVD").c_str(), (dir / "HVX.EVD").c_str(), FALSE));
    ProbeRun probe(dir, "start");
    ASSERT_TRUE(probe.started());
    EXPECT_EQ(probe.ExitCode(), 0u);
    const VirusDatabase shipped(SampleDatabaseText(HarmlessSamples()));
    EXPECT_EQ(probe.Output(), "LOADED " + std::to_string(shipped.size()) + "\n");
}

// The whole of real files for exact lines and the allow list: empty, hidden and system, larger
// than one read, gone.
TEST(WholeFileOnDisk, LengthAndCrcOfEveryReadableFile) {
    TempDir dir;
    std::vector<std::uint8_t> big(700 * 1024 + 13);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t(i * 131 + (i >> 9));
    const clsGetCRC32 crc;
    CrcStream sum(crc);
    sum.Update(big.data(), big.size());
    const std::string bigPath = dir.Write("big.bin", big);
    const std::string emptyPath = dir.Write("empty.bin", std::string());
    const std::string hiddenPath = dir.Write("hidden.bin", std::string("hidden"));
    ASSERT_TRUE(::SetFileAttributesA(hiddenPath.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    CrcStream hiddenSum(crc);
    hiddenSum.Update(reinterpret_cast<const std::uint8_t*>("hidden"), 6);

    const struct {
        std::string path;
        bool readable;
        std::uint64_t size;
        std::uint32_t crc;
        Sha256Digest sha256;
    } cases[] = {
        {bigPath, true, big.size(), sum.Value(), Sha256Of(big)},
        {emptyPath, true, 0, 0, Sha256Of({})},
        {hiddenPath, true, 6, hiddenSum.Value(), Sha256Of({'h', 'i', 'd', 'd', 'e', 'n'})},
        {dir / "missing.bin", false, 0, 0, {}},
        {dir.path(), false, 0, 0, {}},
    };
    for (const auto& c : cases) {
        WholeFileOnDisk file(std::wstring(c.path.begin(), c.path.end()));
        std::uint64_t size = 1;
        std::uint32_t value = 1;
        Sha256Digest digest{};
        EXPECT_EQ(file.Crc32(value), c.readable) << c.path;
        EXPECT_EQ(file.Size(size), c.readable) << c.path;
        EXPECT_EQ(file.Sha256(digest), c.readable) << c.path;
        if (c.readable) {
            EXPECT_EQ(size, c.size) << c.path;
            EXPECT_EQ(value, c.crc) << c.path;
            EXPECT_EQ(Sha256Text(digest), Sha256Text(c.sha256)) << c.path;
        }
    }
    (void)::SetFileAttributesA(hiddenPath.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(AllowListFile, WrittenWholeAndReadBack) {
    TempDir dir;
    const std::string sample = dir.Write("sample.bin", HarmlessSamples()[0].bytes);
    const std::wstring wideSample(sample.begin(), sample.end());
    const std::string listPath = dir / "HVX.ALW";
    AllowListFile list(std::wstring(listPath.begin(), listPath.end()));
    EXPECT_EQ(list.Load(), AllowListLoad::Missing);
    EXPECT_EQ(list.Allow(wideSample, "W32.TEST.A"), AllowListFile::Change::Done);
    EXPECT_EQ(list.Allow(wideSample, "W32.TEST.A"), AllowListFile::Change::Already);
    EXPECT_EQ(list.Allow(wideSample + L".missing", "W32.TEST.A"), AllowListFile::Change::Unreadable);

    AllowListFile again(std::wstring(listPath.begin(), listPath.end()));
    ASSERT_EQ(again.Load(), AllowListLoad::Loaded);
    ASSERT_EQ(again.List().Entries().size(), 1u);
    EXPECT_EQ(again.List().Entries()[0].name, "W32.TEST.A");
    EXPECT_EQ(again.List().Entries()[0].facts.size, HarmlessSamples()[0].bytes.size());

    // The verdict on the file: listed by the database, allowed by the list, until it changes.
    VirusDatabase db("T\r\nW32.TEST.A;" + SignatureFromHead(HarmlessSamples()[0].bytes.data(), HarmlessSamples()[0].bytes.size()));
    EXPECT_TRUE(JudgeFileAt(wideSample, db, &again.List()).allowed);
    std::vector<std::uint8_t> changed = HarmlessSamples()[0].bytes;
    changed.push_back(0);
    dir.Write("sample.bin", changed);
    EXPECT_TRUE(JudgeFileAt(wideSample, db, &again.List()).infected);

    EXPECT_EQ(again.Remove(0), AllowListFile::Change::Done);
    AllowListFile emptied(std::wstring(listPath.begin(), listPath.end()));
    EXPECT_EQ(emptied.Load(), AllowListLoad::Loaded);
    EXPECT_TRUE(emptied.List().Empty());

    dir.Write("HVX.ALW", std::string("title\r\nW32.A;ABC;12;zz\r\n"));
    AllowListFile damaged(std::wstring(listPath.begin(), listPath.end()));
    EXPECT_EQ(damaged.Load(), AllowListLoad::Damaged);
    EXPECT_TRUE(damaged.List().Empty());
}

// A copy of an allowed file with other bytes but the same sampled bytes, length and CRC-32 (four
// bytes chosen to restore it) is detected; the allowed file itself is not. An entry of the old
// form is honoured for the file once and keeps that file's SHA-256 in HVX.ALW; the forged copy is
// detected from then on, in this run and the next.
TEST(AllowListFile, ForgedCopyWithTheSameCrcIsDetected) {
    TempDir dir;
    std::vector<std::uint8_t> bytes(40000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7 + (i >> 8));
    std::vector<std::uint8_t> forged = bytes;
    for (std::size_t i = 30000; i < 30016; ++i) forged[i] = 'X';  // past every sampled byte
    ForceCrc32(forged, 35000, Crc32Of(bytes));
    const std::string signature = SignatureFromHead(bytes.data(), bytes.size());
    ASSERT_EQ(SignatureFromHead(forged.data(), forged.size()), signature);
    ASSERT_EQ(forged.size(), bytes.size());
    ASSERT_EQ(Crc32Of(forged), Crc32Of(bytes));
    ASSERT_NE(forged, bytes);

    const std::string originalPath = dir.Write("original.bin", bytes), forgedPath = dir.Write("forged.bin", forged);
    const std::wstring original(originalPath.begin(), originalPath.end()), copy(forgedPath.begin(), forgedPath.end());
    VirusDatabase db("T\r\nW32.TEST.A;" + signature);
    const std::string listPath = dir / "HVX.ALW";
    const std::wstring wideList(listPath.begin(), listPath.end());
    const std::string line = "W32.TEST.A;" + signature + ";40000;" + SignatureText(Crc32Of(bytes));
    const std::string upgraded = "Halvex - Allowed Files\r\n" + line + ";" + Sha256Text(Sha256Of(bytes)) + "\r\n";
    const auto listText = [&listPath] {
        const std::vector<std::uint8_t> text = ReadAll(listPath);
        return std::string(text.begin(), text.end());
    };

    AllowListFile list(wideList);
    EXPECT_EQ(list.Load(), AllowListLoad::Missing);
    ASSERT_EQ(list.Allow(original, "W32.TEST.A"), AllowListFile::Change::Done);
    EXPECT_EQ(listText(), upgraded);
    EXPECT_TRUE(JudgeFileAt(original, db, &list.List()).allowed);
    const FileVerdict forgedVerdict = JudgeFileAt(copy, db, &list.List());
    EXPECT_TRUE(forgedVerdict.infected);
    EXPECT_EQ(forgedVerdict.virusName, "W32.TEST.A");
    // Allowed by the user as well, the copy is an entry of its own.
    EXPECT_EQ(list.Allow(copy, "W32.TEST.A"), AllowListFile::Change::Done);
    EXPECT_EQ(list.List().Entries().size(), 2u);
    EXPECT_TRUE(JudgeFileAt(copy, db, &list.List()).allowed);

    // The old form: honoured once, for the file met first, whose SHA-256 it keeps.
    dir.Write("HVX.ALW", "Halvex - Allowed Files\r\n" + line + "\r\n");
    AllowListFile old(wideList);
    ASSERT_EQ(old.Load(), AllowListLoad::Loaded);
    EXPECT_TRUE(JudgeFileAt(original, db, &old.List()).allowed);
    EXPECT_EQ(listText(), upgraded);
    EXPECT_TRUE(JudgeFileAt(copy, db, &old.List()).infected);
    EXPECT_TRUE(JudgeFileAt(original, db, &old.List()).allowed);
    AllowListFile next(wideList);
    ASSERT_EQ(next.Load(), AllowListLoad::Loaded);
    EXPECT_TRUE(JudgeFileAt(copy, db, &next.List()).infected);
    EXPECT_TRUE(JudgeFileAt(original, db, &next.List()).allowed);
}
