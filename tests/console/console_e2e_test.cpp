// ovanscan.exe run under Wine on generated trees, as a script runs it: its lines, summary and exit
// codes for a clean tree, an infected one and each error; a name outside the code page intact in
// redirected output; the log in HVX.LOG's format; --signature lines equal to the engine's
// computation; --check-database on a damaged database; the remedies it is asked for.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/sha256_win32.h"
#include "data/samples.h"
#include "engine/crc32.h"
#include "engine/database_check.h"
#include "engine/signature.h"
#include "tests/support/console_run.h"
#include "tests/support/forge_crc.h"
#include "tests/support/remote.h"
#include "tests/support/temp_dir.h"

namespace {

// A name the ANSI code page of the test prefix (1252) can't spell.
const std::wstring kForeignName = L"\u65E5\u672C-\u0416\u0416-sample.txt";
const std::string kForeignNameUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC-\xD0\x96\xD0\x96-sample.txt";

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
std::wstring Quoted(const std::string& path) { return L"\"" + Wide(path) + L"\""; }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::vector<std::string> Found(const std::string& out) {
    std::vector<std::string> found;
    for (const std::string& line : Lines(out))
        if (line.size() > 6 && line.compare(line.size() - 6, 6, " FOUND") == 0) found.push_back(line);
    std::sort(found.begin(), found.end());
    return found;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool WriteWide(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    ::CloseHandle(file);
    return ok;
}

// The samples in Infected\ (and one copy in Infected\deeper\ under a foreign name), clean files in
// Clean\, and the program with its database beside it.
class Ovanscan : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        ASSERT_TRUE(::CopyFileA((TestBinaryFolder() + "ovanscan.exe").c_str(), (*dir_ / "ovanscan.exe").c_str(), FALSE));
        dir_->Write("HVX.EVD", SampleDatabaseText(HarmlessSamples()));
        ASSERT_TRUE(WriteSamples(*dir_ / "Infected", HarmlessSamples()));
        ASSERT_TRUE(::CreateDirectoryA((*dir_ / "Infected\\deeper").c_str(), nullptr));
        ASSERT_TRUE(WriteWide(Wide(*dir_ / "Infected\\deeper\\") + kForeignName, HarmlessSamples()[3].bytes));
        dir_->Write("Infected\\clean.txt", std::string(600, 'c'));
        ASSERT_TRUE(::CreateDirectoryA((*dir_ / "Clean").c_str(), nullptr));
        for (int i = 0; i < 5; ++i) dir_->Write("Clean\\file" + std::to_string(i) + ".txt", std::string(700 + i, 'x'));
    }
    static void TearDownTestSuite() {
        (void)::DeleteFileW((Wide(*dir_ / "Infected\\deeper\\") + kForeignName).c_str());  // TempDir removes ANSI names
        delete dir_;
        dir_ = nullptr;
    }

    static ConsoleRun Run(const std::wstring& arguments) { return RunConsole(*dir_ / "ovanscan.exe", arguments); }
    static std::string Path(const std::string& name) { return *dir_ / name; }

    // Every sample with its name, as the lines ovanscan prints for Infected\.
    static std::vector<std::string> ExpectedDetections() {
        std::vector<std::string> lines;
        for (const HarmlessSample& s : HarmlessSamples())
            lines.push_back(Path("Infected\\" + s.fileName) + ": " + s.virusName + " FOUND");
        lines.push_back(Path("Infected\\deeper\\") + kForeignNameUtf8 + ": " + HarmlessSamples()[3].virusName + " FOUND");
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    static TempDir* dir_;
};

TempDir* Ovanscan::dir_ = nullptr;

}  // namespace

TEST_F(Ovanscan, CleanTreeExitsZeroWithTheSummary) {
    const ConsoleRun run = Run(Quoted(Path("Clean")));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(Found(run.out).empty());
    const std::string signatures = "Signatures loaded: " + std::to_string(Lines(SampleDatabaseText(HarmlessSamples())).size() - 1);
    for (const std::string& line : {signatures, std::string("Files scanned: 5"), std::string("Files infected: 0"),
                                    std::string("Files not examined: 0"), std::string("Time: ")})
        EXPECT_TRUE(Has(run.out, "\r\n" + line)) << line << "\n" << run.out;
}

TEST_F(Ovanscan, InfectedTreeListsEveryDetectionAndExitsOne) {
    const ConsoleRun run = Run(Quoted(Path("Infected")));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1u) << run.err;
    // Redirected output is UTF-8: the foreign name arrives whole.
    EXPECT_EQ(Found(run.out), ExpectedDetections()) << run.out;
    EXPECT_TRUE(Has(run.out, "Files scanned: " + std::to_string(HarmlessSamples().size() + 2))) << run.out;
    EXPECT_TRUE(Has(run.out, "Files infected: " + std::to_string(HarmlessSamples().size() + 1))) << run.out;
    EXPECT_EQ(run.err, "");

    // --verbose adds the clean file; --quiet keeps the detections and drops the summary.
    const ConsoleRun verbose = Run(L"--verbose " + Quoted(Path("Infected")));
    EXPECT_TRUE(Has(verbose.out, Path("Infected\\clean.txt") + ": OK\r\n")) << verbose.out;
    const ConsoleRun quiet = Run(L"--quiet " + Quoted(Path("Infected")));
    EXPECT_EQ(quiet.exitCode, 1u);
    EXPECT_EQ(Found(quiet.out), ExpectedDetections());
    EXPECT_FALSE(Has(quiet.out, "Files scanned"));
    // One file as the target, and the extension mode that passes over the samples (.txt, .bin).
    const std::string one = Path("Infected\\" + HarmlessSamples()[0].fileName);
    const ConsoleRun file = Run(Quoted(one));
    EXPECT_EQ(file.exitCode, 1u);
    EXPECT_EQ(Found(file.out), std::vector<std::string>{one + ": " + HarmlessSamples()[0].virusName + " FOUND"});
    const ConsoleRun exe = Run(L"--extension=EXE " + Quoted(Path("Infected")));
    EXPECT_EQ(exe.exitCode, 0u) << exe.out;
    EXPECT_TRUE(Has(exe.out, "Files scanned: 0"));
}

TEST_F(Ovanscan, ErrorsExitTwoUnlessSomethingIsFound) {
    TempDir extra;
    const std::string titleOnly = extra.Write("title-only.evd", "Halvex - External Virus Database\r\n");
    const std::string lfOnly = extra.Write("lf-only.evd", "Halvex\nTH.HALVEX.TEST.A;5B19BD84\n");
    const struct {
        std::wstring arguments;
        DWORD exitCode;
        std::string inError;
    } cases[] = {
        {L"--bogus " + Quoted(Path("Clean")), 2, "unknown option \"--bogus\""},
        {L"", 2, "no file or folder to scan"},
        {Quoted(Path("does-not-exist")), 2, "does-not-exist: no such file or folder"},
        {L"--database=" + Quoted(Path("missing.evd")) + L" " + Quoted(Path("Clean")), 2, "missing.evd: cannot read the virus database"},
        {L"--database=" + Quoted(titleOnly) + L" " + Quoted(Path("Clean")), 2, "holds no signatures"},
        {L"--database=" + Quoted(lfOnly) + L" " + Quoted(Path("Clean")), 2, "holds no signatures"},
        {L"--database=" + Quoted(Path("Clean")) + L" " + Quoted(Path("Clean")), 2, "cannot read the virus database"},
        // A detection outranks the error of the missing path, whichever comes first.
        {Quoted(Path("does-not-exist")) + L" " + Quoted(Path("Infected")), 1, "no such file or folder"},
        {Quoted(Path("Infected")) + L" " + Quoted(Path("does-not-exist")), 1, "no such file or folder"},
    };
    for (const auto& c : cases) {
        const ConsoleRun run = Run(c.arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.inError << "\n" << run.out << run.err;
        EXPECT_TRUE(Has(run.err, c.inError)) << run.err;
        EXPECT_TRUE(Has(run.err, "ovanscan: ")) << "errors go to standard error";
    }
}

TEST_F(Ovanscan, LogIsTheCompleteReportWrittenAtomically) {
    TempDir logs;
    const std::string log = logs / "scan.log";
    const ConsoleRun run = Run(L"--log=" + Quoted(log) + L" " + Quoted(Path("Infected")));
    ASSERT_EQ(run.exitCode, 1u) << run.err;
    const std::vector<std::uint8_t> bytes = ReadAll(log);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.rfind("HALVEX - Report File Date: ", 0), 0u) << text;
    const std::string header[] = {"    Version\t\t\t: 1.6.8\r\n", "    Engine\t\t\t: 1.3.3\r\n",
                                  "    Location Of The Scan\t: " + Path("Infected") + "\r\n",
                                  "    File Extensions To Scan\t: All Files\r\n", "    Repair Data\t\t\t: Disable\r\n",
                                  "    File Scanned\t\t: " + std::to_string(HarmlessSamples().size() + 2) + " Files\r\n",
                                  "    File Detected\t\t: " + std::to_string(HarmlessSamples().size() + 1) + " Files\r\n",
                                  "    The scan has been done completely.\r\n\r\n"};
    for (const std::string& line : header) EXPECT_TRUE(Has(text, line)) << line << "\n" << text;
    for (const HarmlessSample& s : HarmlessSamples())
        EXPECT_TRUE(Has(text, "    Virus Found\t\t\t: " + Path("Infected\\" + s.fileName) + "\r\n")) << s.fileName;
    // Nothing else is left in the folder: the temporary file became the log.
    WIN32_FIND_DATAA entry;
    HANDLE find = ::FindFirstFileA((logs / "*").c_str(), &entry);
    int files = 0;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
    } while (::FindNextFileA(find, &entry));
    ::FindClose(find);
    EXPECT_EQ(files, 1);
}

TEST_F(Ovanscan, SignatureLinesEqualTheEnginesComputation) {
    TempDir extra;
    extra.Write("small.txt", "shorter than 512 bytes");
    const ConsoleRun run = Run(L"--signature --sampled " + Quoted(Path("Infected")) + L" " + Quoted(extra / "small.txt"));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1u) << "warned for the small file";
    EXPECT_TRUE(Has(run.err, "small.txt: signature 17FFF7AB")) << run.err;
    std::set<std::string> expected;
    for (const HarmlessSample& s : HarmlessSamples())
        expected.insert(s.fileName + ";" + SignatureFromHead(s.bytes.data(), s.bytes.size()));
    expected.insert(kForeignNameUtf8 + ";" + SignatureFromHead(HarmlessSamples()[3].bytes.data(), HarmlessSamples()[3].bytes.size()));
    const std::vector<std::uint8_t> clean(600, 'c');
    expected.insert("clean.txt;" + SignatureFromHead(clean.data(), clean.size()));
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected) << run.out;

    // With a name, every line carries it; a sound run exits 0.
    const std::string one = Path("Infected\\" + HarmlessSamples()[4].fileName);
    const ConsoleRun named = Run(L"--signature --sampled --name=W32.NAMED.A " + Quoted(one));
    EXPECT_EQ(named.exitCode, 0u) << named.err;
    EXPECT_EQ(named.out, "W32.NAMED.A;" + SignatureFromHead(HarmlessSamples()[4].bytes.data(), HarmlessSamples()[4].bytes.size()) + "\r\n");
}

// Two different files of one signature (the two TH.DROP.LOOPS.A.1 droppers): an exact line made by
// --signature flags its own file alone, the same line in two-field form flags both; a changed byte
// defeats the exact line; an allowed file is not reported until it changes. Its own folder, since
// HVX.ALW lies beside the program.
TEST(OvanscanExact, ExactLinesAndAllowedFiles) {
    TempDir dir;
    ASSERT_TRUE(::CopyFileA((TestBinaryFolder() + "ovanscan.exe").c_str(), (dir / "ovanscan.exe").c_str(), FALSE));
    const std::vector<HarmlessSample> samples = HarmlessSamples();
    const HarmlessSample* doc = nullptr;
    const HarmlessSample* xls = nullptr;
    for (const HarmlessSample& s : samples) {
        if (s.fileName == "halvex-loops-doc.bin") doc = &s;
        if (s.fileName == "halvex-loops-xls.bin") xls = &s;
    }
    ASSERT_TRUE(doc && xls);
    ASSERT_EQ(SignatureFromHead(doc->bytes.data(), doc->bytes.size()), SignatureFromHead(xls->bytes.data(), xls->bytes.size()));
    ASSERT_TRUE(::CreateDirectoryA((dir / "T").c_str(), nullptr));
    const std::string docPath = dir.Write("T\\doc.bin", doc->bytes), xlsPath = dir.Write("T\\xls.bin", xls->bytes);
    const std::string exe = dir / "ovanscan.exe";

    const ConsoleRun line = RunConsole(exe, L"--signature --name=W32.EXACT.A " + Quoted(docPath));
    ASSERT_EQ(line.exitCode, 0u) << line.err;
    const clsGetCRC32 crc;
    CrcStream sum(crc);
    sum.Update(doc->bytes.data(), doc->bytes.size());
    const std::string signature = SignatureFromHead(doc->bytes.data(), doc->bytes.size());
    EXPECT_EQ(line.out, "W32.EXACT.A;" + signature + ";" + std::to_string(doc->bytes.size()) + ";" +
                            SignatureText(sum.Value()) + "\r\n");
    const std::string exactDb = dir.Write("exact.evd", "Halvex - External Virus Database\r\n" + line.out);
    const std::string sampledDb = dir.Write("sampled.evd", "Halvex - External Virus Database\r\nW32.EXACT.A;" + signature + "\r\n");

    const auto found = [&](const std::string& database) {
        return Found(RunConsole(exe, L"--database=" + Quoted(database) + L" " + Quoted(dir / "T")).out);
    };
    EXPECT_EQ(found(exactDb), std::vector<std::string>{docPath + ": W32.EXACT.A FOUND"});
    EXPECT_EQ(found(sampledDb), (std::vector<std::string>{docPath + ": W32.EXACT.A FOUND", xlsPath + ": W32.EXACT.A FOUND"}));
    const ConsoleRun check = RunConsole(exe, L"--check-database=" + Quoted(exactDb));
    EXPECT_EQ(check.exitCode, 0u) << check.out;
    EXPECT_TRUE(Has(check.out, "sound, 1 entry (1 exact, 0 sampled)")) << check.out;

    // --allow: the file as it is now is no longer reported, by name of the detection.
    const ConsoleRun allow = RunConsole(exe, L"--database=" + Quoted(sampledDb) + L" --allow " + Quoted(xlsPath));
    EXPECT_EQ(allow.exitCode, 0u) << allow.err;
    EXPECT_EQ(allow.out, xlsPath + ": allowed (W32.EXACT.A)\r\n");
    const std::string allowList = dir / "HVX.ALW";
    EXPECT_EQ(::GetFileAttributesA(allowList.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(found(sampledDb), std::vector<std::string>{docPath + ": W32.EXACT.A FOUND"});
    const ConsoleRun again = RunConsole(exe, L"--database=" + Quoted(sampledDb) + L" --allow " + Quoted(xlsPath));
    EXPECT_EQ(again.out, xlsPath + ": already allowed\r\n");
    const ConsoleRun clean = RunConsole(exe, L"--database=" + Quoted(sampledDb) + L" --allow " + Quoted(exactDb));
    EXPECT_EQ(clean.exitCode, 2u);
    EXPECT_TRUE(Has(clean.err, "not detected")) << clean.err;

    // One changed byte: the exact line no longer names the file, the allowed file is reported again.
    std::vector<std::uint8_t> changed = doc->bytes;
    changed.back() ^= 1;
    dir.Write("T\\doc.bin", changed);
    changed = xls->bytes;
    changed.back() ^= 1;
    dir.Write("T\\xls.bin", changed);
    EXPECT_TRUE(found(exactDb).empty());
    EXPECT_EQ(found(sampledDb), (std::vector<std::string>{docPath + ": W32.EXACT.A FOUND", xlsPath + ": W32.EXACT.A FOUND"}));

    // A damaged allow list allows nothing and is named once.
    dir.Write("HVX.ALW", "Halvex - Allowed Files\r\nnot an exact line\r\n");
    const ConsoleRun damaged = RunConsole(exe, L"--database=" + Quoted(sampledDb) + L" " + Quoted(dir / "T"));
    EXPECT_EQ(Found(damaged.out).size(), 2u);
    EXPECT_TRUE(Has(damaged.err, "HVX.ALW: the allow list is damaged")) << damaged.err;
}

// --allow writes the file's SHA-256; a copy forged to the allowed file's signature, size and
// CRC-32 is reported; a line of the old form is honoured for the file a scan meets first and
// takes its SHA-256, after which the forged copy is reported.
TEST(OvanscanExact, AllowedFilesByTheirSha256) {
    TempDir dir;
    ASSERT_TRUE(::CopyFileA((TestBinaryFolder() + "ovanscan.exe").c_str(), (dir / "ovanscan.exe").c_str(), FALSE));
    const std::string exe = dir / "ovanscan.exe";
    std::vector<std::uint8_t> bytes(30000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 13 + (i >> 7));
    std::vector<std::uint8_t> forged = bytes;
    for (std::size_t i = 25000; i < 25010; ++i) forged[i] = 0;  // past every sampled byte
    ForceCrc32(forged, 27000, Crc32Of(bytes));
    const std::string signature = SignatureFromHead(bytes.data(), bytes.size());
    ASSERT_EQ(SignatureFromHead(forged.data(), forged.size()), signature);
    ASSERT_EQ(Crc32Of(forged), Crc32Of(bytes));
    Sha256Hash hash;
    hash.Add(bytes.data(), bytes.size());
    Sha256Digest digest{};
    ASSERT_TRUE(hash.Finish(digest));
    const std::string oldLine = "W32.FORGE.A;" + signature + ";30000;" + SignatureText(Crc32Of(bytes));
    const std::string upgraded = "Halvex - Allowed Files\r\n" + oldLine + ";" + Sha256Text(digest) + "\r\n";

    ASSERT_TRUE(::CreateDirectoryA((dir / "T").c_str(), nullptr));
    const std::string file = dir.Write("T\\file.bin", bytes);
    const std::string database = dir.Write("forge.evd", "Halvex - External Virus Database\r\nW32.FORGE.A;" + signature + "\r\n");
    const std::string list = dir / "HVX.ALW";
    const auto listText = [&list] {
        const std::vector<std::uint8_t> text = ReadAll(list);
        return std::string(text.begin(), text.end());
    };
    const auto found = [&] { return Found(RunConsole(exe, L"--database=" + Quoted(database) + L" " + Quoted(dir / "T")).out); };

    const ConsoleRun allow = RunConsole(exe, L"--database=" + Quoted(database) + L" --allow " + Quoted(file));
    EXPECT_EQ(allow.exitCode, 0u) << allow.err;
    EXPECT_EQ(listText(), upgraded);
    EXPECT_TRUE(found().empty());
    dir.Write("T\\file.bin", forged);
    EXPECT_EQ(found(), std::vector<std::string>{file + ": W32.FORGE.A FOUND"});

    dir.Write("HVX.ALW", "Halvex - Allowed Files\r\n" + oldLine + "\r\n");
    dir.Write("T\\file.bin", bytes);
    EXPECT_TRUE(found().empty());
    EXPECT_EQ(listText(), upgraded);
    dir.Write("T\\file.bin", forged);
    EXPECT_EQ(found(), std::vector<std::string>{file + ": W32.FORGE.A FOUND"});
    EXPECT_EQ(listText(), upgraded);
}

TEST_F(Ovanscan, CheckDatabaseListsThePlantedFaults) {
    TempDir extra;
    const std::string sound = Path("HVX.EVD");
    const ConsoleRun good = Run(L"--check-database=" + Quoted(sound));
    EXPECT_EQ(good.exitCode, 0u) << good.out;
    EXPECT_TRUE(Has(good.out, ": sound, ")) << good.out;

    const std::string damaged = extra.Write("damaged.evd", "Halvex - External Virus Database\r\n"
                                                           "TH.DELF.KG.1;3D73F545\r\n"
                                                           "no semicolon here\r\n"
                                                           "WORM.DELF.CD;3D73F545\r\n"
                                                           "W32.LOWER;c52e528\r\n"
                                                           "W32.SMALL;17FFF7AB\r\n");
    const ConsoleRun bad = Run(L"--check-database=" + Quoted(damaged));
    EXPECT_EQ(bad.exitCode, 1u);
    const std::vector<std::string> lines = Lines(bad.out);
    ASSERT_EQ(lines.size(), 5u) << bad.out;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[std::size_t(i)].rfind(damaged + ":" + std::to_string(i + 3) + ": ", 0), 0u) << lines[std::size_t(i)];
    EXPECT_EQ(RunConsole(*dir_ / "ovanscan.exe", L"--check-database=" + Quoted(Path("none.evd"))).exitCode, 2u);
}

TEST_F(Ovanscan, RemoveAndRepairActOnTheDetectedFiles) {
    TempDir target;
    ASSERT_TRUE(WriteSamples(target.path(), HarmlessSamples()));
    target.Write("clean.txt", std::string(600, 'c'));
    const ConsoleRun run = Run(L"--repair --remove " + Quoted(target.path()));
    EXPECT_EQ(run.exitCode, 1u) << run.err;
    for (const HarmlessSample& s : HarmlessSamples()) {
        EXPECT_EQ(::GetFileAttributesA((target / s.fileName).c_str()), INVALID_FILE_ATTRIBUTES) << s.fileName << " removed";
        EXPECT_TRUE(Has(run.out, target / s.fileName + ": removed\r\n"));
    }
    EXPECT_NE(::GetFileAttributesA((target / "clean.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    // The documents the droppers carried were written before the droppers went.
    for (const char* document : {"halvex-loops-doc.doc", "halvex-loops-xls.xls", "halvex-vbdu.doc"})
        EXPECT_NE(::GetFileAttributesA((target / document).c_str()), INVALID_FILE_ATTRIBUTES) << document;
    EXPECT_TRUE(Has(run.out, "Files repaired: 3")) << run.out;
}

// --quarantine moves each detected file into the window's store, the Quarantine folder beside the
// program, where its Quarantine window lists it and can restore it.
TEST_F(Ovanscan, QuarantineMovesTheDetectedFilesIntoTheProgramsStore) {
    TempDir target;
    ASSERT_TRUE(WriteSamples(target.path(), HarmlessSamples()));
    target.Write("clean.txt", std::string(600, 'c'));
    const ConsoleRun run = Run(L"--quarantine " + Quoted(target.path()));
    EXPECT_EQ(run.exitCode, 1u) << run.err;
    for (const HarmlessSample& s : HarmlessSamples()) {
        EXPECT_EQ(::GetFileAttributesA((target / s.fileName).c_str()), INVALID_FILE_ATTRIBUTES) << s.fileName;
        EXPECT_TRUE(Has(run.out, target / s.fileName + ": quarantined\r\n")) << run.out;
    }
    EXPECT_NE(::GetFileAttributesA((target / "clean.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    std::size_t stored = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((Path("Quarantine") + "\\*.qtn").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do ++stored;
        while (::FindNextFileA(search, &found));
        ::FindClose(search);
    }
    EXPECT_EQ(stored, HarmlessSamples().size());
    // A scan of the program's folder finds nothing in the store.
    const ConsoleRun again = Run(Quoted(Path("Quarantine")));
    EXPECT_EQ(again.exitCode, 0u) << again.out << again.err;
}

// A folder of its own with ovanscan.exe and a database beside it: what it quarantines stays there.
struct OwnProgram {
    TempDir folder;
    explicit OwnProgram(const std::string& database) {
        EXPECT_TRUE(::CopyFileA((TestBinaryFolder() + "ovanscan.exe").c_str(), (folder / "ovanscan.exe").c_str(), FALSE));
        folder.Write("HVX.EVD", database);
    }
    ConsoleRun Run(const std::wstring& arguments, const std::string& in = "") const {
        return RunConsole(folder / "ovanscan.exe", arguments, 120000, in);
    }
};

bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Entries that match every file shorter than 512 bytes (17FFF7AB) or every unreadable one (an
// empty signature): the files found only through them are listed, after one warning, and left
// where they are; the samples found through their own lines go.
TEST(OvanscanCatchAll, RemoveAndQuarantineLeaveEverySmallFileInPlace) {
    const OwnProgram program(SampleDatabaseText(HarmlessSamples()) + "W32.SMALL.ANY;17FFF7AB\r\nW32.UNREADABLE.ANY;\r\n");
    for (const std::wstring action : {L"--remove", L"--quarantine"}) {
        const std::string verb = action == L"--remove" ? "removed" : "quarantined";
        TempDir target;
        ASSERT_TRUE(WriteSamples(target.path(), HarmlessSamples()));
        std::vector<std::string> small;
        for (int i = 0; i < 5; ++i) small.push_back(target.Write("small" + std::to_string(i) + ".txt", "tiny file " + std::to_string(i)));
        const ConsoleRun run = program.Run(action + L" " + Quoted(target.path()));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
        EXPECT_TRUE(Has(run.err, "ovanscan: warning: the virus database holds entries that match files of every kind: "
                                 "W32.SMALL.ANY (17FFF7AB: every file shorter than 512 bytes), "
                                 "W32.UNREADABLE.ANY (no signature: every file that cannot be read); "
                                 "files found only through them are listed, never removed or quarantined\r\n"))
            << run.err;
        for (const std::string& path : small) {
            EXPECT_TRUE(Exists(path)) << path;
            EXPECT_TRUE(Has(run.out, path + ": W32.SMALL.ANY FOUND (only through signature 17FFF7AB, which every file "
                                            "shorter than 512 bytes has: not " + verb + ")\r\n"))
                << run.out;
        }
        for (const HarmlessSample& s : HarmlessSamples()) {
            EXPECT_FALSE(Exists(target / s.fileName)) << s.fileName;
            EXPECT_TRUE(Has(run.out, target / s.fileName + ": " + verb + "\r\n")) << run.out;
        }
        EXPECT_TRUE(Has(run.out, "Files infected: " + std::to_string(HarmlessSamples().size() + small.size()))) << run.out;
    }
}

// A PATH in any spelling that names the file or folder: 8.3 short names, another case (of letters
// beyond ASCII too), a relative path, a trailing backslash.
TEST(OvanscanPaths, APathIsFoundWhateverSpellingNamesIt) {
    const OwnProgram program(SampleDatabaseText(HarmlessSamples()));
    const HarmlessSample sample = HarmlessSamples()[3];
    TempDir target;
    ASSERT_TRUE(::CreateDirectoryA((target / "Long Folder Name").c_str(), nullptr));
    const std::string file = target.Write("Long Folder Name\\Sample With A Long Name.txt", sample.bytes);
    const std::wstring umlaut = Wide(target / "Long Folder Name\\") + L"\u00C4rger.txt";  // "Ärger"
    ASSERT_TRUE(WriteWide(umlaut, sample.bytes));
    const std::string umlautUtf8 = target / "Long Folder Name\\" + "\xC3\x84rger.txt";
    wchar_t shortName[MAX_PATH] = {};
    ASSERT_GT(::GetShortPathNameW(Wide(file).c_str(), shortName, MAX_PATH), 0u);
    ASSERT_NE(std::wstring(shortName), Wide(file)) << "the file has a short name of its own";
    std::wstring upper = Wide(file);
    ::CharUpperBuffW(&upper[0], DWORD(upper.size()));

    const std::string found = ": " + sample.virusName + " FOUND";
    const struct {
        std::wstring arguments;
        std::string folder;  // the current folder; empty: the program's
        std::vector<std::string> lines;
    } cases[] = {
        {L"\"" + std::wstring(shortName) + L"\"", "", {file + found}},
        {L"\"" + upper + L"\"", "", {"\\Sample With A Long Name.txt" + found}},
        {L"\"" + Wide(target / "Long Folder Name\\") + L"\u00E4RGER.TXT\"", "", {"\\\xC3\x84rger.txt" + found}},
        {L"\"Long Folder Name\\Sample With A Long Name.txt\"", target.path(), {file + found}},
        {L".\\Long*Name", target.path(), {}},  // a wildcard names no file
        {L"\"Long Folder Name\\\\\"", target.path(), {file + found, umlautUtf8 + found}},
        {Quoted(target / "Long Folder Name\\"), "", {file + found, umlautUtf8 + found}},
    };
    for (const auto& c : cases) {
        const ConsoleRun run = program.Run(c.arguments, c.folder);
        ASSERT_TRUE(run.finished);
        const std::vector<std::string> lines = Found(run.out);
        ASSERT_EQ(lines.size(), c.lines.size()) << run.out << run.err;
        EXPECT_EQ(run.exitCode, c.lines.empty() ? 2u : 1u) << run.out << run.err;
        std::vector<std::string> expected = c.lines;
        std::sort(expected.begin(), expected.end());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& want = expected[i];
            EXPECT_TRUE(lines[i].size() >= want.size() && lines[i].compare(lines[i].size() - want.size(), want.size(), want) == 0)
                << lines[i] << " should end in " << want;
        }
    }
}

// The log is in the ANSI code page: a character it lacks is a "?", never the look-alike that names
// another folder (best fit would make "Zdjecia" of it); the console still names the folder whole.
TEST(OvanscanPaths, TheLogSpellsACharacterTheCodePageLacksAsAQuestionMark) {
    const OwnProgram program(SampleDatabaseText(HarmlessSamples()));
    const HarmlessSample sample = HarmlessSamples()[3];
    TempDir target, logs;
    const std::wstring polish = Wide(target.path()) + L"\\Zdj\u0119cia";
    ASSERT_TRUE(::CreateDirectoryW(polish.c_str(), nullptr));
    ASSERT_TRUE(WriteWide(polish + L"\\" + Wide(sample.fileName), sample.bytes));
    const std::string log = logs / "scan.log";
    const ConsoleRun run = program.Run(L"--log=" + Quoted(log) + L" \"" + polish + L"\"");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, target.path() + "\\Zdj\xC4\x99" "cia\\" + sample.fileName)) << run.out;
    const std::vector<std::uint8_t> bytes = ReadAll(log);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_TRUE(Has(text, "    Location Of The Scan\t: " + target.path() + "\\Zdj?cia\r\n")) << text;
    EXPECT_TRUE(Has(text, "    Virus Found\t\t\t: " + target.path() + "\\Zdj?cia\\" + sample.fileName + "\r\n")) << text;
    EXPECT_FALSE(Has(text, "Zdjecia")) << text;
    (void)::DeleteFileW((polish + L"\\" + Wide(sample.fileName)).c_str());  // TempDir removes ANSI names
    (void)::RemoveDirectoryW(polish.c_str());
}

// Folders whose names begin with a dot are walked like any other, at any depth.
TEST(OvanscanPaths, ASampleInADotFolderIsFound) {
    const OwnProgram program(SampleDatabaseText(HarmlessSamples()));
    TempDir target;
    ASSERT_TRUE(::CreateDirectoryA((target / ".hidden").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA((target / ".hidden\\.deeper").c_str(), nullptr));
    const std::string file = target.Write(".hidden\\.deeper\\x.txt", HarmlessSamples()[3].bytes);
    const ConsoleRun run = program.Run(Quoted(target.path()));
    EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;
    EXPECT_EQ(Found(run.out), std::vector<std::string>{file + ": " + HarmlessSamples()[3].virusName + " FOUND"});
}

// --log failures name their real reason; an option that does nothing in its mode is an error.
TEST(OvanscanErrors, LogFailuresAndUselessOptionsSayWhy) {
    const OwnProgram program(SampleDatabaseText(HarmlessSamples()));
    TempDir clean;
    clean.Write("a.txt", std::string(600, 'a'));
    const std::string readOnly = clean.Write("read-only.log", "an older report");
    ASSERT_TRUE(::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const struct {
        std::wstring arguments;
        std::string inError;
    } cases[] = {
        {L"--log=" + Quoted(clean / "no such folder\\scan.log"), "scan.log: cannot write the report ("},
        {L"--log=" + Quoted(readOnly), "read-only.log: cannot write the report (the file is read-only)"},
        {L"--log=" + Quoted(clean.path()), ": cannot write the report (a folder has that name)"},
        {L"--signature --log=" + Quoted(clean / "x.log"), "ovanscan: --log does nothing with --signature"},
        {L"--check-database=" + Quoted(program.folder / "HVX.EVD") + L" --verbose", "--verbose does nothing with --check-database"},
    };
    for (const auto& c : cases) {
        const bool check = c.arguments.find(L"--check-database") != std::wstring::npos;
        const ConsoleRun run = program.Run(check ? c.arguments : c.arguments + L" " + Quoted(clean / "a.txt"));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 2u) << run.out << run.err;
        EXPECT_TRUE(Has(run.err, c.inError)) << run.err;
        EXPECT_FALSE(Has(run.err, "successfully")) << run.err;
    }
    ::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Standard output that can't be written (the reading end of its pipe is closed): exit 2 and a
// message, though something was found.
TEST(OvanscanErrors, AFailedWriteOfStandardOutputExitsTwoWithAMessage) {
    const OwnProgram program(SampleDatabaseText(HarmlessSamples()));
    TempDir target;
    ASSERT_TRUE(WriteSamples(target.path(), HarmlessSamples()));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    ::CloseHandle(readEnd);  // nobody reads
    HANDLE err = ::CreateFileA((target / "err.txt").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inherit, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(err, INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = err;
    std::wstring command = Quoted(program.folder / "ovanscan.exe") + L" " + Quoted(target.path());
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                 &startup, &process));
    ::CloseHandle(writeEnd);
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD exitCode = 99;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    ::SetFilePointer(err, 0, nullptr, FILE_BEGIN);
    while (::ReadFile(err, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    ::CloseHandle(err);
    EXPECT_EQ(exitCode, 2u) << text;
    EXPECT_TRUE(Has(text, "ovanscan: standard output could not be written (")) << text;
}

namespace {

struct StoppedRun {
    DWORD exitCode = 99;
    std::string text;  // standard output and error together
};

// Starts `command` in a console of its own with its output in a file, presses Ctrl+C in that
// console once the first lines have arrived (the walk is under way), and waits for its end.
StoppedRun PressCtrlCWhileRunning(const std::string& folder, std::wstring command) {
    StoppedRun result;
    using AttachConsoleCall = BOOL(WINAPI*)(DWORD);
    const auto attachConsole = reinterpret_cast<AttachConsoleCall>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "AttachConsole")));
    EXPECT_TRUE(attachConsole);
    if (!attachConsole) return result;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::string outPath = folder + "\\..\\" + "ova-stop-" + std::to_string(::GetCurrentProcessId()) + ".out";
    HANDLE out = ::CreateFileA(outPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    EXPECT_NE(out, INVALID_HANDLE_VALUE);
    if (out == INVALID_HANDLE_VALUE) return result;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(::CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                                 &startup, &process));
    // Its first lines reach the file once they have waited half a second: the walk is under way.
    EXPECT_TRUE(WaitUntil([&] { return ::GetFileSize(out, nullptr) > 0; }, 60000));
    // Into its console, ignoring the keys here, and Ctrl+C to every process of that console.
    ::FreeConsole();
    EXPECT_TRUE(attachConsole(process.dwProcessId));
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    EXPECT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    ::FreeConsole();
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::GetExitCodeProcess(process.hProcess, &result.exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);

    char buffer[65536];
    DWORD got = 0;
    ::SetFilePointer(out, 0, nullptr, FILE_BEGIN);
    while (::ReadFile(out, buffer, sizeof buffer, &got, nullptr) && got > 0) result.text.append(buffer, got);
    ::CloseHandle(out);
    return result;
}

}  // namespace

// Ctrl+C in ovanscan's console while it walks: it ends after the file it was examining, with every
// file examined so far printed, the summary saying the scan was stopped, and exit code 2.
TEST(OvanscanStop, CtrlCStopsAfterTheCurrentFileAndNeverExitsZero) {
    TempDir tree;
    constexpr int kFolders = 50, kPerFolder = 100;
    for (int d = 0; d < kFolders; ++d) {
        ASSERT_TRUE(::CreateDirectoryA((tree / ("d" + std::to_string(d))).c_str(), nullptr));
        for (int f = 0; f < kPerFolder; ++f) tree.Write("d" + std::to_string(d) + "\\f" + std::to_string(f) + ".bin", std::string(600, 'x'));
    }
    const StoppedRun run = PressCtrlCWhileRunning(
        tree.path(), Quoted(TestBinaryFolder() + "ovanscan.exe") + L" --verbose " + Quoted(tree.path()));
    const std::string& text = run.text;

    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_TRUE(Has(text, "\r\nScan stopped by Ctrl+C")) << text.substr(text.size() > 400 ? text.size() - 400 : 0);
    int clean = 0;
    for (const std::string& line : Lines(text)) clean += line.size() > 4 && line.compare(line.size() - 4, 4, ": OK") == 0;
    EXPECT_GT(clean, 0);
    EXPECT_LT(clean, kFolders * kPerFolder) << "stopped before the end";
    EXPECT_TRUE(Has(text, "\r\nFiles scanned: " + std::to_string(clean) + "\r\n")) << "every examined file was printed";
}

// Ctrl+C during a scan with --remove: every detection stays where it is, those found before the
// Ctrl+C too, and the summary says how many were left.
TEST(OvanscanStop, CtrlCDuringARemovingScanLeavesEveryDetectionInPlace) {
    TempDir program;
    ASSERT_TRUE(::CopyFileA((TestBinaryFolder() + "ovanscan.exe").c_str(), (program / "ovanscan.exe").c_str(), FALSE));
    program.Write("HVX.EVD", SampleDatabaseText(HarmlessSamples()));
    TempDir tree;
    constexpr int kFolders = 40, kPerFolder = 100;
    const HarmlessSample sample = HarmlessSamples()[3];
    for (int d = 0; d < kFolders; ++d) {
        ASSERT_TRUE(::CreateDirectoryA((tree / ("d" + std::to_string(d))).c_str(), nullptr));
        for (int f = 0; f < kPerFolder; ++f) tree.Write("d" + std::to_string(d) + "\\f" + std::to_string(f) + ".txt", sample.bytes);
    }
    const StoppedRun run =
        PressCtrlCWhileRunning(tree.path(), Quoted(program / "ovanscan.exe") + L" --remove " + Quoted(tree.path()));
    const std::string& text = run.text;
    const std::string tail = text.substr(text.size() > 600 ? text.size() - 600 : 0);

    int found = 0;
    for (const std::string& line : Lines(text)) found += Has(line, " FOUND");
    EXPECT_GT(found, 0);
    EXPECT_LT(found, kFolders * kPerFolder) << "stopped before the end";
    EXPECT_EQ(run.exitCode, 1u) << "something was found";
    EXPECT_FALSE(Has(text, ": removed")) << tail;
    EXPECT_TRUE(Has(text, "\r\nDetections not removed after Ctrl+C: " + std::to_string(found) + "\r\n")) << tail;
    int present = 0;
    for (int d = 0; d < kFolders; ++d)
        for (int f = 0; f < kPerFolder; ++f)
            present += ::GetFileAttributesA((tree / ("d" + std::to_string(d) + "\\f" + std::to_string(f) + ".txt")).c_str()) !=
                       INVALID_FILE_ATTRIBUTES;
    EXPECT_EQ(present, kFolders * kPerFolder) << "every file is still there";
}
