// The files of an update (HVX.EVD.sig, HVX.KEY, HVX.UPD, HVX.VER) and the steps of an update over
// a recorded system: what is refused, what is installed, in which order under the lock, and that
// a refusal or a failed write never reports success.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "update/built_in_key.h"
#include "update/update_files.h"
#include "update/updater.h"

using namespace update;

namespace {

// The built-in key text, used as a known-good PEM input. The tests below show it parses to exactly
// one 3072-bit key with exponent 65537 and nothing damaged, so other tests can copy and alter it.
const std::string kKey = BuiltInPublicKeyText();

}  // namespace

// Each sound text must parse to the listed version and decoded signature length, and must read
// back the same after SignatureFileText. Each unsound text must be refused with a non-empty
// reason. An 18-digit version is taken while 19 digits are refused, and a repeated key or a line
// without '=' is refused.
TEST(SignatureFile, ReadsVersionAndSignature) {
    // `sound` says whether parsing should succeed. `signatureBytes` is the decoded length: "AAEC"
    // is four Base64 characters, so 4 × 6 = 24 bits, which is 3 bytes.
    struct Case {
        const char* text;
        bool sound;
        std::uint64_t version;
        std::size_t signatureBytes;
    } cases[] = {
        {"version=7\r\nsignature=AAEC\r\n", true, 7, 3},
        {"signature=AAEC\nversion=12\n", true, 12, 3},           // LF alone, any order
        {"version=3\r\nalgorithm=rsa\r\n\r\n", true, 3, 0},     // unknown keys and empty lines
        {" version = 5 \r\n", true, 5, 0},                       // spaces around
        {"version=999999999999999999", true, 999999999999999999ull, 0},
        {"", false, 0, 0},
        {"signature=AAEC\r\n", false, 0, 0},                     // no version
        {"version=-1\r\n", false, 0, 0},
        {"version=1x\r\n", false, 0, 0},
        {"version=\r\n", false, 0, 0},
        {"version=1000000000000000000\r\n", false, 0, 0},       // 19 digits
        {"version=1\r\nversion=2\r\n", false, 0, 0},
        {"version=1\r\ngarbage\r\n", false, 0, 0},
        {"version=1\r\nsignature=A*B=\r\n", false, 0, 0},
        {"version=1\r\nsignature=\r\n", false, 0, 0},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<SignatureFile> file = ParseSignatureFile(c.text, &error);
        EXPECT_EQ(file.has_value(), c.sound) << c.text;
        if (!file) {
            // A refusal must always explain itself, because the reason reaches the update's
            // message.
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(file->version, c.version) << c.text;
        EXPECT_EQ(file->signature.size(), c.signatureBytes) << c.text;
        // What is written reads back the same.
        const std::optional<SignatureFile> again = ParseSignatureFile(SignatureFileText(*file));
        // The round trip checks that SignatureFileText writes only what ParseSignatureFile
        // accepts, even for inputs that had odd spacing, LF endings or unknown keys.
        ASSERT_TRUE(again);
        EXPECT_EQ(again->version, file->version);
        EXPECT_EQ(again->signature, file->signature);
    }
    // The prefix binds the version into the signed message. The signature covers
    // "HVX.EVD\nversion=N\n" followed by the database, so a signed database cannot be paired with
    // a changed version line. RunUpdate passes this same prefix to Verify.
    EXPECT_EQ(SignedMessagePrefix(42), "HVX.EVD\nversion=42\n");
}

TEST(Base64, RoundTripsAtEveryRemainder) {
    // Lengths 0 to 7 cover each remainder of n mod 3 at least twice, so every padding case is met.
    // Output is always padded to a multiple of 4 characters.
    for (std::size_t n = 0; n < 8; ++n) {
        std::vector<std::uint8_t> bytes;
        // The uint8_t cast wraps the larger values: for i = 3, 0xF0 + 21 = 0x105 becomes 0x05. The
        // bytes therefore span both high and low values.
        for (std::size_t i = 0; i < n; ++i) bytes.push_back(std::uint8_t(0xF0 + i * 7));
        const std::string text = EncodeBase64(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(DecodeBase64(text), bytes) << text;
    }
    EXPECT_EQ(DecodeBase64("TWFu"), (std::vector<std::uint8_t>{'M', 'a', 'n'}));
    // CR and LF inside the text are skipped, and a single '=' pads two bytes.
    EXPECT_EQ(DecodeBase64("TW\r\nE="), (std::vector<std::uint8_t>{'M', 'a'}));
    // Padding must end the text. Anything after it, a lone leftover character, or a character
    // outside the alphabet makes the decode yield nothing.
    EXPECT_FALSE(DecodeBase64("TWE=x"));  // text after the padding
    EXPECT_FALSE(DecodeBase64("T"));      // six bits make no byte
    EXPECT_FALSE(DecodeBase64("TW-u"));
}

TEST(PublicKeys, ReadsThePemKeysOfAKeyFile) {
    // The count is preset to 99 so the test proves ParsePublicKeys overwrites it rather than
    // leaving it untouched.
    std::size_t damaged = 99;
    std::vector<RsaPublicKey> keys = ParsePublicKeys(kKey, &damaged);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(damaged, 0u);
    EXPECT_EQ(keys[0].Bits(), 3072u);
    EXPECT_EQ(keys[0].exponent, (std::vector<std::uint8_t>{0x01, 0x00, 0x01}));

    // Several keys with text between them; a damaged block is counted and left out.
    std::string broken = kKey;
    // Puts a character outside Base64 inside the key's body, so this copy's block can no longer
    // decode.
    broken[broken.find("MII") + 40] = '*';
    // The blocks are the good key, the broken copy, the good key again, and a BEGIN line with no
    // END. That gives 2 keys and 2 damaged blocks. Prose between blocks is ignored and not counted
    // as damage.
    const std::string text = "our key:\n" + kKey + "\nan old one:\r\n" + broken + kKey + "-----BEGIN PUBLIC KEY-----\nAAAA";
    keys = ParsePublicKeys(text, &damaged);
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(damaged, 2u);

    // A DER that is no RSA key: a certificate-shaped sequence, and a truncated key.
    EXPECT_TRUE(ParsePublicKeys("-----BEGIN PUBLIC KEY-----\nMAA=\n-----END PUBLIC KEY-----").empty());
    // Removes 19 characters just before the END line, so the body no longer holds a complete key.
    // The result is empty even though the block is well framed.
    std::string shortKey = kKey;
    shortKey.erase(shortKey.find("-----END") - 20, 19);
    EXPECT_TRUE(ParsePublicKeys(shortKey).empty());
}

// PublicKeyBlob lays the key out as a CryptoAPI PUBLICKEYBLOB. The header is 20 bytes (an 8-byte
// blob header plus a 12-byte RSA header with magic, bit length and 32-bit exponent), followed by
// the modulus. For 3072 bits the modulus is 3072 / 8 = 384 bytes.
TEST(PublicKeys, BlobHoldsTheModulusLittleEndian) {
    const RsaPublicKey key = ParsePublicKeys(kKey).at(0);
    const std::vector<std::uint8_t> blob = PublicKeyBlob(key);
    ASSERT_EQ(blob.size(), 20u + 384u);
    EXPECT_EQ(blob[0], 0x06);                                      // PUBLICKEYBLOB
    EXPECT_EQ(blob[1], 0x02);                                      // CUR_BLOB_VERSION
    EXPECT_EQ(std::string(blob.begin() + 8, blob.begin() + 12), "RSA1");
    EXPECT_EQ(blob[12] | blob[13] << 8, 3072);                     // bits
    EXPECT_EQ(blob[16] | blob[17] << 8 | blob[18] << 16, 65537);   // exponent
    // The modulus is stored reversed, little-endian: its last byte comes first in the blob and its
    // first byte comes last.
    EXPECT_EQ(blob[20], key.modulus.back());
    EXPECT_EQ(blob.back(), key.modulus.front());
    // A 5-byte exponent cannot fit the blob's 32-bit exponent field, so PublicKeyBlob returns an
    // empty blob rather than truncating it.
    RsaPublicKey huge = key;
    huge.exponent.assign(5, 1);
    EXPECT_TRUE(PublicKeyBlob(huge).empty());
}

// Only the first line counts, trimmed of spaces. An empty first line gives an empty source even
// when later lines hold one. SourceFileText must round-trip.
TEST(SourceFile, FirstLineTrimmed) {
    EXPECT_EQ(ParseSourceFile("http://mirror/db/\r\nsecond\r\n"), "http://mirror/db/");
    EXPECT_EQ(ParseSourceFile("  \\\\server\\share\\ovan \n"), "\\\\server\\share\\ovan");
    EXPECT_EQ(ParseSourceFile(""), "");
    EXPECT_EQ(ParseSourceFile("\r\nhttp://x/"), "");
    EXPECT_EQ(ParseSourceFile(SourceFileText("D:\\Updates")), "D:\\Updates");
}

// A source is web only when it starts with an http or https scheme, matched case-insensitively, so
// "httpfolder" is a folder. HVX.EVD is joined with '/' for the web and '\' for folders, unless the
// source already ends in a separator or names the file. The .sig path is always the database path
// plus ".sig".
TEST(SourceFile, FilesOfASource) {
    struct Case {
        const wchar_t* source;
        bool web;
        const wchar_t* database;
    } cases[] = {
        {L"http://127.0.0.1:8080/db", true, L"http://127.0.0.1:8080/db/HVX.EVD"},
        {L"HTTPS://mirror.example/db/", true, L"HTTPS://mirror.example/db/HVX.EVD"},
        {L"http://mirror/db/hvx.evd", true, L"http://mirror/db/hvx.evd"},
        {L"\\\\server\\share\\ovan", false, L"\\\\server\\share\\ovan\\HVX.EVD"},
        {L"D:\\Updates\\", false, L"D:\\Updates\\HVX.EVD"},
        {L"D:/Updates/", false, L"D:/Updates/HVX.EVD"},
        {L"D:\\Updates\\HVX.EVD", false, L"D:\\Updates\\HVX.EVD"},
        {L"httpfolder", false, L"httpfolder\\HVX.EVD"},
    };
    for (const Case& c : cases) {
        const SourceFiles files = FilesOfSource(c.source);
        EXPECT_EQ(files.web, c.web) << c.source;
        EXPECT_EQ(files.database, c.database) << c.source;
        EXPECT_EQ(files.signature, std::wstring(c.database) + L".sig") << c.source;
    }
    // An empty source gives no database path instead of a bare file name.
    EXPECT_TRUE(FilesOfSource(L"").database.empty());
}

namespace {

// A system whose answers each test sets, recording the calls.
class RecordedSystem final : public UpdateSystem {
public:
    // The offered signature file is version 5, with "AAEC" decoding to the 3-byte signature that
    // Verify expects.
    std::string signatureText = "version=5\r\nsignature=AAEC\r\n";
    // A title line then three entries, so the new database counts 3. This matches installedEntries
    // and keeps the shrink check quiet by default.
    std::string database = "title\r\nA;1\r\nB;2\r\nC;3\r\n";
    // Each flag makes one step fail with a fixed reason, which the expected messages quote.
    bool lockFails = false, fetchSignatureFails = false, fetchDatabaseFails = false, verifyFails = false;
    // The step (as named in `calls`) whose write fails.
    std::string failingWrite;
    // Installed and highest are both 4 by default, so the offered version 5 is newer and the
    // update proceeds.
    std::uint64_t installedVersion = 4, highestVersion = 4;
    std::size_t installedEntries = 3;
    // Whether an HVX.EVD is on disk at all. RunUpdate uses this with installedEntries to choose
    // between backup, broken or neither.
    bool databaseExists = true;
    // Run at the end of the lock's wait and of the database's download: what another program did
    // meanwhile.
    std::function<void(RecordedSystem&)> whileWaiting, whileDownloading;
    // Every call appends its name and a space. Tests compare the whole string, so order, repeats
    // and absent steps are all checked.
    std::string calls;
    std::string verifiedPrefix, preparedSignature;
    // The byte limits RunUpdate passed to the two fetches, checked in the first RunUpdate test.
    std::uint64_t signatureLimit = 0, databaseLimit = 0;

    // On failure the comma expression sets the reason and returns false. whileWaiting runs only
    // when the lock is had, modelling another program's change that finished before this one got
    // the lock.
    bool Lock(std::string& reason) override {
        calls += "lock ";
        if (lockFails) return reason = "it did not end within 35 minutes", false;
        if (whileWaiting) whileWaiting(*this);
        return true;
    }
    void RemoveLeftovers() override { calls += "tidy "; }
    bool FetchSignature(std::uint64_t most, std::string& text, std::string& reason) override {
        calls += "sig ";
        signatureLimit = most;
        if (fetchSignatureFails) return reason = "404 Not Found", false;
        text = signatureText;
        return true;
    }
    // whileDownloading runs before the failure check, so another program's change lands whether or
    // not the download then fails.
    bool FetchDatabase(std::uint64_t most, std::string& bytes, std::string& reason) override {
        calls += "db ";
        databaseLimit = most;
        if (whileDownloading) whileDownloading(*this);
        if (fetchDatabaseFails) return reason = "the download ended early (10 of 20 bytes)", false;
        bytes = database;
        return true;
    }
    // The asserts tie Verify to the fetched bytes and the decoded signature. The prefix is kept so
    // the test can check the version it carried.
    bool Verify(const std::string& prefix, const std::string& bytes, const std::vector<std::uint8_t>& signature,
                std::string& reason) override {
        calls += "verify ";
        verifiedPrefix = prefix;
        EXPECT_EQ(bytes, database);
        EXPECT_EQ(signature.size(), 3u);
        if (verifyFails) return reason = "no key matches", false;
        return true;
    }
    std::uint64_t InstalledVersion() override { return installedVersion; }
    std::uint64_t HighestVersion() override { return highestVersion; }
    // The version asked for is logged as "recordN". highestVersion moves only when the write
    // succeeds, so a failed record leaves the floor unchanged.
    bool RecordHighestVersion(std::uint64_t version, std::string& reason) override {
        calls += "record" + std::to_string(version) + " ";
        if (failingWrite == "record") return reason = "HVX.VER could not be written: the disk is full", false;
        highestVersion = version;
        return true;
    }
    std::size_t InstalledEntries() override { return installedEntries; }
    bool DatabaseExists() override { return databaseExists; }
    // Keeps the text as given, so a test can check the .sig is stored unaltered and can be
    // verified again later.
    bool PrepareSignature(const std::string& text, std::string& reason) override {
        calls += "prepare ";
        preparedSignature = text;
        return Write("prepare", reason);
    }
    bool BackUp(std::string& reason) override {
        calls += "backup ";
        return Write("backup", reason);
    }
    bool KeepBroken(std::string& reason) override {
        calls += "broken ";
        return Write("broken", reason);
    }
    bool PutDatabase(std::string& reason) override {
        calls += "put ";
        return Write("put", reason);
    }
    bool PutSignature(std::string& reason) override {
        calls += "putsig ";
        return Write("putsig", reason);
    }
    void Discard() override { calls += "discard "; }

private:
    // Only the step named in failingWrite fails, and every other write succeeds. Tests can
    // therefore fail exactly one step and see which later steps were skipped.
    bool Write(const char* step, std::string& reason) {
        if (failingWrite != step) return true;
        reason = std::string(step) + ": the disk is full";
        return false;
    }
};

}  // namespace

// The default system offers version 5 over version 4 with the same 3 entries. This is the full
// successful path.
TEST(RunUpdate, InstallsANewerSignedDatabase) {
    RecordedSystem system;
    const UpdateOutcome outcome = RunUpdate(system, false);
    EXPECT_EQ(outcome.status, UpdateStatus::Updated);
    // Under the lock from the start; the leftovers of a killed update go first; the version is
    // remembered before anything is replaced; the .sig is renamed in after the database.
    EXPECT_EQ(system.calls, "lock tidy sig db verify prepare record5 backup put putsig ");
    EXPECT_EQ(system.verifiedPrefix, "HVX.EVD\nversion=5\n");
    EXPECT_EQ(system.preparedSignature, system.signatureText);  // as it came, so it can be checked again
    // The signature file may be at most 1 MiB and the database at most 512 MiB.
    EXPECT_EQ(system.signatureLimit, 1024u * 1024u);
    EXPECT_EQ(system.databaseLimit, 512u * 1024u * 1024u);
    EXPECT_EQ(outcome.version, 5u);
    EXPECT_EQ(outcome.entries, 3u);
    // On success this stays false. The failed-write test shows it becomes true only when a failure
    // follows a database that was already put in place.
    EXPECT_FALSE(outcome.databaseReplaced);
    // The loaded database is handed back only on success, and here it holds the 3 entries of the
    // fetched text.
    ASSERT_TRUE(outcome.database);
    EXPECT_EQ(outcome.database->size(), 3u);
    EXPECT_EQ(outcome.message, "updated to version 5: 3 signatures");
}

// Each case arranges one cause, then checks status, the exact call log and the start of the
// message. A version that is equal or older stops right after the .sig, before any download.
// Shrink is measured against installedEntries: 7 to 3 removes 4, more than half, and is refused; 6
// to 3 removes exactly half and is taken. Force overrides the shrink refusal.
TEST(RunUpdate, RefusalsLeaveTheInstalledDatabase) {
    struct Case {
        const char* what;
        void (*arrange)(RecordedSystem&);
        bool force;
        UpdateStatus status;
        const char* calls;
        const char* message;  // the start of the line
    } cases[] = {
        {"same version", [](RecordedSystem& s) { s.installedVersion = s.highestVersion = 5; }, false,
         UpdateStatus::UpToDate, "lock tidy sig discard ", "already up to date (version 5)"},
        {"older version", [](RecordedSystem& s) { s.installedVersion = s.highestVersion = 6; }, false,
         UpdateStatus::Failed, "lock tidy sig discard ", "the source offers version 5, older than the installed version 6: refused"},
        {"the lock not had", [](RecordedSystem& s) { s.lockFails = true; }, false, UpdateStatus::Failed, "lock discard ",
         "another update is running: it did not end within 35 minutes"},
        {"no signature file", [](RecordedSystem& s) { s.fetchSignatureFails = true; }, false, UpdateStatus::Failed,
         "lock tidy sig discard ", "the signature file HVX.EVD.sig could not be fetched: 404 Not Found"},
        {"damaged signature file", [](RecordedSystem& s) { s.signatureText = "<html>"; }, false, UpdateStatus::Failed,
         "lock tidy sig discard ", "the source's HVX.EVD.sig is damaged: "},
        {"unsigned", [](RecordedSystem& s) { s.signatureText = "version=9\r\n"; }, false, UpdateStatus::Failed,
         "lock tidy sig discard ", "the source's HVX.EVD.sig carries no signature"},
        {"download cut", [](RecordedSystem& s) { s.fetchDatabaseFails = true; }, false, UpdateStatus::Failed,
         "lock tidy sig db discard ", "HVX.EVD could not be fetched: the download ended early"},
        {"bad signature", [](RecordedSystem& s) { s.verifyFails = true; }, false, UpdateStatus::Failed,
         "lock tidy sig db verify discard ", "the signature of the new database does not check: no key matches"},
        {"no entries", [](RecordedSystem& s) { s.database = "title\nA;1\nB;2\n"; }, false, UpdateStatus::Failed,
         "lock tidy sig db verify discard ", "the new database holds no signatures"},
        {"more than half removed", [](RecordedSystem& s) { s.installedEntries = 7; }, false, UpdateStatus::Failed,
         "lock tidy sig db verify discard ", "the new database removes more than half of the 7 signatures (3 left)"},
        {"half removed", [](RecordedSystem& s) { s.installedEntries = 6; }, false, UpdateStatus::Updated,
         "lock tidy sig db verify prepare record5 backup put putsig ", "updated to version 5"},
        {"forced", [](RecordedSystem& s) { s.installedEntries = 7; }, true, UpdateStatus::Updated,
         "lock tidy sig db verify prepare record5 backup put putsig ", "updated to version 5"},
    };
    for (const Case& c : cases) {
        RecordedSystem system;
        c.arrange(system);
        // Read before the run, because the arrange step may have changed it, and a refusal must
        // report this installed version unchanged.
        const std::uint64_t installed = system.installedVersion;
        const UpdateOutcome outcome = RunUpdate(system, c.force);
        EXPECT_EQ(outcome.status, c.status) << c.what;
        EXPECT_EQ(system.calls, c.calls) << c.what;
        // Only the start is compared, since reasons such as a parse error carry detail of their
        // own.
        EXPECT_EQ(outcome.message.compare(0, std::string(c.message).size(), c.message), 0)
            << c.what << ": " << outcome.message;
        if (outcome.status != UpdateStatus::Updated) {
            EXPECT_FALSE(outcome.database) << c.what;
            EXPECT_EQ(outcome.version, installed) << c.what;
        }
    }
}

// HVX.VER holds the highest version ever installed: nothing below it is taken, also when the
// installed HVX.EVD.sig is gone (version 0), and a higher installed version is recorded.
TEST(RunUpdate, NeverGoesBelowTheHighestVersionInstalled) {
    // The floor is the larger of installed and HVX.VER. An installed version above HVX.VER is
    // recorded at once, before fetching, as record6 and record4 show. A new version is recorded
    // only when it exceeds HVX.VER: offering 5 with HVX.VER already at 5 makes no record5.
    struct Case {
        const char* what;
        std::uint64_t installed, highest;
        UpdateStatus status;
        const char* calls;
        const char* message;
    } cases[] = {
        {"the .sig deleted, an old signed database offered", 0, 7, UpdateStatus::Failed, "lock tidy sig discard ",
         "the source offers version 5, older than version 7 installed before (HVX.VER): refused"},
        {"a restored backup, an older one offered", 3, 7, UpdateStatus::Failed, "lock tidy sig discard ",
         "the source offers version 5, older than version 7 installed before (HVX.VER): refused"},
        {"the .sig deleted, the highest version offered again", 0, 5, UpdateStatus::Updated,
         "lock tidy sig db verify prepare backup put putsig ", "updated to version 5: 3 signatures"},
        {"HVX.VER missing: the installed version is the floor and is recorded", 6, 0, UpdateStatus::Failed,
         "lock tidy record6 sig discard ", "the source offers version 5, older than the installed version 6: refused"},
        {"HVX.VER behind the installed version", 4, 2, UpdateStatus::Updated,
         "lock tidy record4 sig db verify prepare record5 backup put putsig ", "updated to version 5: 3 signatures"},
    };
    for (const Case& c : cases) {
        RecordedSystem system;
        system.installedVersion = c.installed;
        system.highestVersion = c.highest;
        const UpdateOutcome outcome = RunUpdate(system, false);
        EXPECT_EQ(outcome.status, c.status) << c.what;
        EXPECT_EQ(system.calls, c.calls) << c.what;
        EXPECT_EQ(outcome.message, c.message) << c.what;
        // Whatever happens, HVX.VER ends at the largest of the installed version, the previous
        // record and the reported version.
        EXPECT_EQ(system.highestVersion, std::max<std::uint64_t>({c.installed, c.highest, outcome.version})) << c.what;
    }
}

// Another update (the window's, ovanscan's) or a copy by hand while this one waited or downloaded:
// what is installed when the files are about to be replaced decides, and the older never
// overwrites the newer.
TEST(RunUpdate, WhatIsInstalledMeanwhileDecides) {
    // The change lands either while the lock was awaited or while the database downloaded. A
    // change while waiting is seen when the .sig version is compared, before any download. A
    // change while downloading is seen only after verification, when versions are read again, and
    // the update is discarded before any write.
    struct Case {
        const char* what;
        bool whileWaiting;  // else while downloading
        std::uint64_t installed, highest;
        UpdateStatus status;
        const char* calls;
        const char* message;
    } cases[] = {
        {"the other update installed the same version", true, 5, 5, UpdateStatus::UpToDate, "lock tidy sig discard ",
         "already up to date (version 5)"},
        {"the other update installed a newer one", true, 6, 6, UpdateStatus::Failed, "lock tidy sig discard ",
         "the source offers version 5, older than the installed version 6: refused"},
        {"the same version put in place meanwhile", false, 5, 5, UpdateStatus::UpToDate,
         "lock tidy sig db verify discard ", "already up to date (version 5)"},
        {"a newer version put in place meanwhile", false, 6, 6, UpdateStatus::Failed,
         "lock tidy sig db verify discard ", "the source offers version 5, older than the installed version 6: refused"},
        {"a newer version recorded meanwhile", false, 4, 9, UpdateStatus::Failed, "lock tidy sig db verify discard ",
         "the source offers version 5, older than version 9 installed before (HVX.VER): refused"},
    };
    for (const Case& c : cases) {
        RecordedSystem system;
        // The lambda captures this iteration's case, and RunUpdate calls it within that same
        // iteration.
        const auto change = [&c](RecordedSystem& s) {
            s.installedVersion = c.installed;
            s.highestVersion = c.highest;
        };
        if (c.whileWaiting) system.whileWaiting = change;
        else system.whileDownloading = change;
        const UpdateOutcome outcome = RunUpdate(system, false);
        EXPECT_EQ(outcome.status, c.status) << c.what;
        EXPECT_EQ(system.calls, c.calls) << c.what;
        EXPECT_EQ(outcome.message, c.message) << c.what;
        EXPECT_FALSE(outcome.database) << c.what;
    }
}

// The backup is decided by the HVX.EVD on disk: one that gives entries becomes HVX.EVD.bak; one
// that gives none never replaces a good backup and is kept as HVX.EVD.broken. The count of the
// database a program holds in memory plays no part (the system is never asked for it).
TEST(RunUpdate, TheFileOnDiskDecidesTheBackup) {
    // A database on disk with no entries is passed to "broken" instead of "backup", so a good
    // HVX.EVD.bak is kept. With no database on disk, neither step runs and the update goes
    // straight to put.
    struct Case {
        const char* what;
        std::size_t entries;
        bool exists;
        const char* calls;
    } cases[] = {
        {"a database with entries", 3, true, "lock tidy sig db verify prepare record5 backup put putsig "},
        {"a database without entries", 0, true, "lock tidy sig db verify prepare record5 broken put putsig "},
        {"no database", 0, false, "lock tidy sig db verify prepare record5 put putsig "},
    };
    for (const Case& c : cases) {
        RecordedSystem system;
        system.installedEntries = c.entries;
        system.databaseExists = c.exists;
        const UpdateOutcome outcome = RunUpdate(system, false);
        EXPECT_EQ(outcome.status, UpdateStatus::Updated) << c.what;
        EXPECT_EQ(system.calls, c.calls) << c.what;
    }
}

// Every write that fails is a failure, never success, and what follows it is not done.
TEST(RunUpdate, EveryFailedWriteIsAFailure) {
    // Each case fails one write, in pipeline order. The log shows nothing after it runs except
    // "discard". Only the putsig failure reports the database as replaced, because put already
    // succeeded.
    struct Case {
        const char* step;
        std::size_t entries;
        const char* calls;
        bool replaced;
    } cases[] = {
        {"prepare", 3, "lock tidy sig db verify prepare discard ", false},
        {"record", 3, "lock tidy sig db verify prepare record5 discard ", false},
        {"backup", 3, "lock tidy sig db verify prepare record5 backup discard ", false},
        {"broken", 0, "lock tidy sig db verify prepare record5 broken discard ", false},
        {"put", 3, "lock tidy sig db verify prepare record5 backup put discard ", false},
        {"putsig", 3, "lock tidy sig db verify prepare record5 backup put putsig discard ", true},
    };
    for (const Case& c : cases) {
        RecordedSystem system;
        system.failingWrite = c.step;
        system.installedEntries = c.entries;
        const UpdateOutcome outcome = RunUpdate(system, false);
        EXPECT_EQ(outcome.status, UpdateStatus::Failed) << c.step;
        EXPECT_EQ(system.calls, c.calls) << c.step;
        EXPECT_EQ(outcome.databaseReplaced, c.replaced) << c.step;
        EXPECT_FALSE(outcome.database) << c.step;
        EXPECT_NE(outcome.message.find("the disk is full"), std::string::npos) << c.step << ": " << outcome.message;
        // The reported version stays 4 even in the later cases where record5 already succeeded,
        // because nothing newer was completed.
        EXPECT_EQ(outcome.version, 4u) << c.step;
    }
}

// Version files are strict. The text must be exactly "version=", lowercase, followed by a decimal
// of the full 64-bit range with no leading zero, no sign and no spaces, ending in one CRLF and
// nothing more. Just past 2^64 is refused instead of wrapping. 4294967396 is 2^32 + 100, so a
// 32-bit parse would wrongly give 100.
TEST(VersionFile, OneLineOfAnUnsignedVersion) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> version;
    } cases[] = {
        {"version=0\r\n", 0},
        {"version=7\r\n", 7},
        {"version=18446744073709551615\r\n", 18446744073709551615ull},  // the largest 64-bit value
        {"version=18446744073709551616\r\n", std::nullopt},             // one more
        {"version=4294967396\r\n", 4294967396ull},                      // beyond 32 bits, not 100
        {"version=7", std::nullopt},
        {"version=7\n", std::nullopt},
        {"version=07\r\n", std::nullopt},
        {"version=\r\n", std::nullopt},
        {"version=-1\r\n", std::nullopt},
        {"version=7 \r\n", std::nullopt},
        {"Version=7\r\n", std::nullopt},
        {"version=7\r\nversion=8\r\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseVersionFile(c.text), c.version) << c.text;
    // The writer must produce what the reader takes, from 0 up to the 64-bit maximum.
    for (std::uint64_t v : {0ull, 42ull, 18446744073709551615ull}) EXPECT_EQ(ParseVersionFile(VersionFileText(v)), v);
    EXPECT_EQ(VersionFileText(12), "version=12\r\n");
}

namespace {

// DER lengths use the short form below 128, otherwise a 0x81 or 0x82 marker followed by one or two
// length bytes. For 300 it writes 0x82, 0x01, 0x2C. Only lengths up to 65535 are written
// correctly, which is enough for the keys built here.
std::string DerLength(std::size_t n) {
    if (n < 128) return std::string(1, char(n));
    return n < 256 ? std::string{char(0x81), char(n)} : std::string{char(0x82), char(n >> 8), char(n & 0xFF)};
}

// Wraps contents as tag, then length, then the contents themselves.
std::string Der(char tag, const std::string& contents) { return char(tag) + DerLength(contents.size()) + contents; }

// A PEM public key with a modulus of exactly `bits` bits.
std::string PemOfBits(std::size_t bits) {
    // Enough bytes to hold `bits`, with filler in all the lower bytes.
    std::string modulus((bits + 7) / 8, '\x5A');
    // The top byte keeps only the highest bit. For 2047 bits there are 256 bytes and the bit is 6
    // (2046 % 8), giving 0x40, so 255 × 8 + 7 = 2047 bits.
    modulus[0] = char(1u << ((bits - 1) % 8));  // the top bit of the modulus
    // When that bit is 0x80, as for 2048, a leading zero keeps the DER integer positive. The
    // parser must not count that zero as bits.
    if (static_cast<unsigned char>(modulus[0]) & 0x80) modulus.insert(0, 1, '\0');
    const std::string rsaEncryption = "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01";
    const std::string key = Der(0x30, Der(0x02, modulus) + Der(0x02, std::string("\x01\x00\x01", 3)));
    // The outer sequence holds the algorithm identifier, with its null parameters, and a bit
    // string. The bit string starts with a zero byte for unused bits and then wraps the sequence
    // of modulus and exponent 65537.
    const std::string info = Der(0x30, Der(0x30, rsaEncryption + std::string("\x05\x00", 2)) + Der(0x03, '\0' + key));
    return "-----BEGIN PUBLIC KEY-----\n" + EncodeBase64(std::vector<std::uint8_t>(info.begin(), info.end())) +
           "\n-----END PUBLIC KEY-----\n";
}

}  // namespace

// TrustedKeys always includes the built-in key. It adds each HVX.KEY key of at least 2048 bits and
// names each refused key by its 1-based place in the file, joining the reasons with "; ".
// `refused` starts as "stale" to prove it is cleared even when nothing is refused.
TEST(PublicKeys, KeysOfHvxKeyBelow2048BitsAreRefused) {
    // This first confirms that PemOfBits yields the size asked for, so a refusal below reflects
    // the bit check and not a badly built key.
    ASSERT_EQ(ParsePublicKeys(PemOfBits(1024)).at(0).Bits(), 1024u);
    const struct {
        std::string keyFile;
        std::size_t keys;  // the built-in key and those taken from the file
        const char* refused;
    } cases[] = {
        {"", 1, ""},
        {PemOfBits(2048) + PemOfBits(4096), 3, ""},
        {PemOfBits(1024), 1, "key 1 of HVX.KEY has 1024 bits, fewer than 2048: refused"},
        {PemOfBits(3072) + PemOfBits(2047) + PemOfBits(512), 2,
         "key 2 of HVX.KEY has 2047 bits, fewer than 2048: refused; key 3 of HVX.KEY has 512 bits, fewer than 2048: refused"},
    };
    for (const auto& c : cases) {
        std::string refused = "stale";
        const std::vector<RsaPublicKey> keys = TrustedKeys(kKey, c.keyFile, refused);
        EXPECT_EQ(keys.size(), c.keys) << c.refused;
        EXPECT_EQ(refused, c.refused);
        for (const RsaPublicKey& key : keys) EXPECT_GE(key.Bits(), 2048u);
    }
}

// A relative source is joined to the program's folder, whose path ends with a backslash, and ".."
// is kept as written. A drive path, a UNC path, a path rooted with '\', a URL and an empty source
// all pass through unchanged.
TEST(SourceFile, ARelativeSourceIsBesideTheProgram) {
    const std::wstring program = L"C:\\Program Files\\Ovan\\";
    const struct {
        const wchar_t* source;
        const wchar_t* meant;
    } cases[] = {
        {L"updates", L"C:\\Program Files\\Ovan\\updates"},
        {L"..\\mirror\\db", L"C:\\Program Files\\Ovan\\..\\mirror\\db"},
        {L"D:\\Updates", L"D:\\Updates"},
        {L"D:/Updates", L"D:/Updates"},
        {L"\\\\server\\share\\ovan", L"\\\\server\\share\\ovan"},
        {L"\\Updates", L"\\Updates"},
        {L"https://mirror.example/db/", L"https://mirror.example/db/"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(SourceBesideProgram(program, c.source), c.meant) << c.source;
}

TEST(CountDatabaseEntries, CountsAsLoadingDoes) {
    const char* texts[] = {
        "", "title", "title\r\n", "title\r\nA;1", "title\r\nA;1\r\n", "title\r\n\r\nA;1\r\nno semicolon\r\nB;2;x\r\n;\r\n",
        "title\nA;1\nB;2\n", "t\r\nA;1\rB;2\r\nC;3\n\r\n", "A;1\r\nB;2",
    };
    // The quick count must always equal what loading yields. The texts cover a title alone, no
    // final newline, LF-only and lone CR endings, blank lines, lines without a semicolon and extra
    // fields.
    for (const char* text : texts) EXPECT_EQ(CountDatabaseEntries(text), VirusDatabase(text).size()) << text;
}
