// The files of an update (HVX.EVD.sig, HVX.KEY, HVX.UPD) and the steps of an update over a
// recorded system: what is refused, what is installed, and that a refusal never installs.
#include <gtest/gtest.h>

#include "update/built_in_key.h"
#include "update/update_files.h"
#include "update/updater.h"

using namespace update;

namespace {

const std::string kKey = BuiltInPublicKeyText();

}  // namespace

TEST(SignatureFile, ReadsVersionAndSignature) {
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
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(file->version, c.version) << c.text;
        EXPECT_EQ(file->signature.size(), c.signatureBytes) << c.text;
        // What is written reads back the same.
        const std::optional<SignatureFile> again = ParseSignatureFile(SignatureFileText(*file));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->version, file->version);
        EXPECT_EQ(again->signature, file->signature);
    }
    EXPECT_EQ(SignedMessagePrefix(42), "HVX.EVD\nversion=42\n");
}

TEST(Base64, RoundTripsAtEveryRemainder) {
    for (std::size_t n = 0; n < 8; ++n) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < n; ++i) bytes.push_back(std::uint8_t(0xF0 + i * 7));
        const std::string text = EncodeBase64(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(DecodeBase64(text), bytes) << text;
    }
    EXPECT_EQ(DecodeBase64("TWFu"), (std::vector<std::uint8_t>{'M', 'a', 'n'}));
    EXPECT_EQ(DecodeBase64("TW\r\nE="), (std::vector<std::uint8_t>{'M', 'a'}));
    EXPECT_FALSE(DecodeBase64("TWE=x"));  // text after the padding
    EXPECT_FALSE(DecodeBase64("T"));      // six bits make no byte
    EXPECT_FALSE(DecodeBase64("TW-u"));
}

TEST(PublicKeys, ReadsThePemKeysOfAKeyFile) {
    std::size_t damaged = 99;
    std::vector<RsaPublicKey> keys = ParsePublicKeys(kKey, &damaged);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(damaged, 0u);
    EXPECT_EQ(keys[0].Bits(), 3072u);
    EXPECT_EQ(keys[0].exponent, (std::vector<std::uint8_t>{0x01, 0x00, 0x01}));

    // Several keys with text between them; a damaged block is counted and left out.
    std::string broken = kKey;
    broken[broken.find("MII") + 40] = '*';
    const std::string text = "our key:\n" + kKey + "\nan old one:\r\n" + broken + kKey + "-----BEGIN PUBLIC KEY-----\nAAAA";
    keys = ParsePublicKeys(text, &damaged);
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(damaged, 2u);

    // A DER that is no RSA key: a certificate-shaped sequence, and a truncated key.
    EXPECT_TRUE(ParsePublicKeys("-----BEGIN PUBLIC KEY-----\nMAA=\n-----END PUBLIC KEY-----").empty());
    std::string shortKey = kKey;
    shortKey.erase(shortKey.find("-----END") - 20, 19);
    EXPECT_TRUE(ParsePublicKeys(shortKey).empty());
}

TEST(PublicKeys, BlobHoldsTheModulusLittleEndian) {
    const RsaPublicKey key = ParsePublicKeys(kKey).at(0);
    const std::vector<std::uint8_t> blob = PublicKeyBlob(key);
    ASSERT_EQ(blob.size(), 20u + 384u);
    EXPECT_EQ(blob[0], 0x06);                                      // PUBLICKEYBLOB
    EXPECT_EQ(blob[1], 0x02);                                      // CUR_BLOB_VERSION
    EXPECT_EQ(std::string(blob.begin() + 8, blob.begin() + 12), "RSA1");
    EXPECT_EQ(blob[12] | blob[13] << 8, 3072);                     // bits
    EXPECT_EQ(blob[16] | blob[17] << 8 | blob[18] << 16, 65537);   // exponent
    EXPECT_EQ(blob[20], key.modulus.back());
    EXPECT_EQ(blob.back(), key.modulus.front());
    RsaPublicKey huge = key;
    huge.exponent.assign(5, 1);
    EXPECT_TRUE(PublicKeyBlob(huge).empty());
}

TEST(SourceFile, FirstLineTrimmed) {
    EXPECT_EQ(ParseSourceFile("http://mirror/db/\r\nsecond\r\n"), "http://mirror/db/");
    EXPECT_EQ(ParseSourceFile("  \\\\server\\share\\ovan \n"), "\\\\server\\share\\ovan");
    EXPECT_EQ(ParseSourceFile(""), "");
    EXPECT_EQ(ParseSourceFile("\r\nhttp://x/"), "");
    EXPECT_EQ(ParseSourceFile(SourceFileText("D:\\Updates")), "D:\\Updates");
}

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
    EXPECT_TRUE(FilesOfSource(L"").database.empty());
}

namespace {

// A system whose answers each test sets, recording the calls.
class RecordedSystem final : public UpdateSystem {
public:
    std::string signatureText = "version=5\r\nsignature=AAEC\r\n";
    std::string database = "title\r\nA;1\r\nB;2\r\nC;3\r\n";
    bool fetchSignatureFails = false, fetchDatabaseFails = false, verifyFails = false, installFails = false;
    std::uint64_t installedVersion = 4;
    std::size_t installedEntries = 3;
    std::string calls;
    std::string verifiedPrefix;

    bool FetchSignature(std::string& text, std::string& reason) override {
        calls += "sig ";
        if (fetchSignatureFails) return reason = "404 Not Found", false;
        text = signatureText;
        return true;
    }
    bool FetchDatabase(std::string& bytes, std::string& reason) override {
        calls += "db ";
        if (fetchDatabaseFails) return reason = "the download ended early (10 of 20 bytes)", false;
        bytes = database;
        return true;
    }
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
    std::size_t InstalledEntries() override { return installedEntries; }
    bool Install(const std::string& text, std::string& reason) override {
        calls += "install ";
        EXPECT_EQ(text, signatureText);  // the source's file as it came, so it can be checked again
        if (installFails) return reason = "the disk is full", false;
        return true;
    }
    void Discard() override { calls += "discard "; }
};

}  // namespace

TEST(RunUpdate, InstallsANewerSignedDatabase) {
    RecordedSystem system;
    const UpdateOutcome outcome = RunUpdate(system, false);
    EXPECT_EQ(outcome.status, UpdateStatus::Updated);
    EXPECT_EQ(system.calls, "sig db verify install ");
    EXPECT_EQ(system.verifiedPrefix, "HVX.EVD\nversion=5\n");
    EXPECT_EQ(outcome.version, 5u);
    EXPECT_EQ(outcome.entries, 3u);
    ASSERT_TRUE(outcome.database);
    EXPECT_EQ(outcome.database->size(), 3u);
    EXPECT_EQ(outcome.message, "updated to version 5: 3 signatures");
}

TEST(RunUpdate, RefusalsLeaveTheInstalledDatabase) {
    struct Case {
        const char* what;
        void (*arrange)(RecordedSystem&);
        bool force;
        UpdateStatus status;
        const char* calls;
        const char* message;  // the start of the line
    } cases[] = {
        {"same version", [](RecordedSystem& s) { s.installedVersion = 5; }, false, UpdateStatus::UpToDate, "sig ",
         "already up to date (version 5)"},
        {"older version", [](RecordedSystem& s) { s.installedVersion = 6; }, false, UpdateStatus::Failed,
         "sig discard ", "the source offers version 5, older than the installed version 6: refused"},
        {"no signature file", [](RecordedSystem& s) { s.fetchSignatureFails = true; }, false, UpdateStatus::Failed,
         "sig discard ", "the signature file HVX.EVD.sig could not be fetched: 404 Not Found"},
        {"damaged signature file", [](RecordedSystem& s) { s.signatureText = "<html>"; }, false, UpdateStatus::Failed,
         "sig discard ", "the source's HVX.EVD.sig is damaged: "},
        {"unsigned", [](RecordedSystem& s) { s.signatureText = "version=9\r\n"; }, false, UpdateStatus::Failed,
         "sig discard ", "the source's HVX.EVD.sig carries no signature"},
        {"download cut", [](RecordedSystem& s) { s.fetchDatabaseFails = true; }, false, UpdateStatus::Failed,
         "sig db discard ", "HVX.EVD could not be fetched: the download ended early"},
        {"bad signature", [](RecordedSystem& s) { s.verifyFails = true; }, false, UpdateStatus::Failed,
         "sig db verify discard ", "the signature of the new database does not check: no key matches"},
        {"no entries", [](RecordedSystem& s) { s.database = "title\nA;1\nB;2\n"; }, false, UpdateStatus::Failed,
         "sig db verify discard ", "the new database holds no signatures"},
        {"more than half removed", [](RecordedSystem& s) { s.installedEntries = 7; }, false, UpdateStatus::Failed,
         "sig db verify discard ", "the new database removes more than half of the 7 signatures (3 left)"},
        {"half removed", [](RecordedSystem& s) { s.installedEntries = 6; }, false, UpdateStatus::Updated,
         "sig db verify install ", "updated to version 5"},
        {"forced", [](RecordedSystem& s) { s.installedEntries = 7; }, true, UpdateStatus::Updated,
         "sig db verify install ", "updated to version 5"},
        {"install fails", [](RecordedSystem& s) { s.installFails = true; }, false, UpdateStatus::Failed,
         "sig db verify install discard ", "the new database could not be installed: the disk is full"},
    };
    for (const Case& c : cases) {
        RecordedSystem system;
        c.arrange(system);
        const UpdateOutcome outcome = RunUpdate(system, c.force);
        EXPECT_EQ(outcome.status, c.status) << c.what;
        EXPECT_EQ(system.calls, c.calls) << c.what;
        EXPECT_EQ(outcome.message.compare(0, std::string(c.message).size(), c.message), 0)
            << c.what << ": " << outcome.message;
        if (outcome.status != UpdateStatus::Updated) {
            EXPECT_FALSE(outcome.database) << c.what;
            EXPECT_EQ(outcome.version, system.installedVersion) << c.what;
        }
    }
}

TEST(CountDatabaseEntries, CountsAsLoadingDoes) {
    const char* texts[] = {
        "", "title", "title\r\n", "title\r\nA;1", "title\r\nA;1\r\n", "title\r\n\r\nA;1\r\nno semicolon\r\nB;2;x\r\n;\r\n",
        "title\nA;1\nB;2\n", "t\r\nA;1\rB;2\r\nC;3\n\r\n", "A;1\r\nB;2",
    };
    for (const char* text : texts) EXPECT_EQ(CountDatabaseEntries(text), VirusDatabase(text).size()) << text;
}
