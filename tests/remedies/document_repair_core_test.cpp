/*
 * Checks the pure helpers behind document repair without touching files. FindOle2Signature gives
 * the offset of the first complete signature, or kNoSignature. FamilyFromKey maps a detection key
 * to a DropperFamily, and DocumentExtension picks the extension from the family and from whether
 * the word mark was seen. DocumentPath and FolderOfPath work out where the document goes, while
 * HexByteText and HexTextByteCount write and count the hex text that describes byte patterns.
 */
#include "remedies/document_repair.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::vector<std::uint8_t> kSig(kOle2Signature, kOle2Signature + kOle2SignatureSize);

std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::size_t Find(const std::vector<std::uint8_t>& bytes) { return FindOle2Signature(bytes.data(), bytes.size()); }

}  // namespace

TEST(DocumentRepairCore, SignatureBytes) {
    EXPECT_EQ(kSig, (std::vector<std::uint8_t>{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}));
}

TEST(DocumentRepairCore, FindsTheFirstWholeSignature) {
    const std::vector<std::uint8_t> head(kSig.begin(), kSig.end() - 1);  // all but the last byte
    // Every filler byte could start a match. In "after a partial one", seven signature bytes
    // followed by a whole signature give 7, the start of the first complete copy.
    const std::vector<std::uint8_t> filler(400, 0xD0);                  // first byte over and over
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t expected;
    } cases[] = {
        {"empty", {}, kNoSignature},
        {"shorter than the signature", head, kNoSignature},
        {"cut off at the end", Concat({filler, head}), kNoSignature},
        {"the whole file", kSig, 0},
        {"at the very end", Concat({filler, kSig}), 400},
        {"after a partial one", Concat({head, kSig}), 7},
        {"first of two", Concat({filler, kSig, filler, kSig}), 400},
        {"last byte differs", Concat({head, {0xE2}, filler}), kNoSignature},
    };
    for (const auto& c : cases) EXPECT_EQ(Find(c.bytes), c.expected) << c.what;
}

// The whole key must match, ignoring only letter case. A trailing space, a shorter prefix, an
// empty key or any other name gives None.
TEST(DocumentRepairCore, FamilyKeysIgnoreLetterCaseOnly) {
    const struct {
        const char* key;
        DropperFamily family;
    } cases[] = {
        {"kspoold", DropperFamily::Kspoold},   {"KSPOOLD", DropperFamily::Kspoold},
        {"KsPoOlD", DropperFamily::Kspoold},   {"fluburung", DropperFamily::Fluburung},
        {"FLUBURUNG", DropperFamily::Fluburung}, {"", DropperFamily::None},
        {"kspoold ", DropperFamily::None},     {"TH.DROP.LOOPS.A.1", DropperFamily::None},
        {"fluburun", DropperFamily::None},
    };
    for (const auto& c : cases) EXPECT_EQ(FamilyFromKey(c.key), c.family) << c.key;
}

// Only Kspoold depends on the word mark: .doc with it, .xls without it. Fluburung always gets
// .doc, and None gets no extension.
TEST(DocumentRepairCore, ExtensionByFamilyAndWordMark) {
    EXPECT_EQ(DocumentExtension(DropperFamily::Kspoold, true), ".doc");
    EXPECT_EQ(DocumentExtension(DropperFamily::Kspoold, false), ".xls");
    EXPECT_EQ(DocumentExtension(DropperFamily::Fluburung, true), ".doc");
    EXPECT_EQ(DocumentExtension(DropperFamily::Fluburung, false), ".doc");
    EXPECT_EQ(DocumentExtension(DropperFamily::None, true), "");
    EXPECT_EQ(std::string(kWordMarkHex), "64 6F 63");
    EXPECT_EQ(kWordMarkPosition, 330774);
}

// A name longer than four characters loses its last four: "abcdef" keeps "ab" and gains ".doc".
// Either slash ends the folder. A name already ending in the extension comes back unchanged.
TEST(DocumentRepairCore, DocumentPathReplacesTheLastFourCharacters) {
    const struct {
        const char* dropper;
        const char* extension;
        const char* document;
    } cases[] = {
        {R"(C:\Docs\Budget.exe)", ".doc", R"(C:\Docs\Budget.doc)"},
        {R"(C:\Docs\Budget.exe)", ".xls", R"(C:\Docs\Budget.xls)"},
        {R"(C:\Docs\Letter.doc.exe)", ".doc", R"(C:\Docs\Letter.doc.doc)"},
        {R"(C:\Docs\abcdef)", ".doc", R"(C:\Docs\ab.doc)"},
        {R"(C:\Docs\abcde)", ".doc", R"(C:\Docs\a.doc)"},
        {R"(C:\Docs\Budget.scr)", ".doc", R"(C:\Docs\Budget.doc)"},
        {R"(C:\Docs\x.doc)", ".doc", R"(C:\Docs\x.doc)"},
        // Names of four characters or fewer keep their folder: the extension is appended.
        {R"(C:\D\abcd)", ".doc", R"(C:\D\abcd.doc)"},
        {R"(C:\D\abc)", ".doc", R"(C:\D\abc.doc)"},
        {R"(C:\D\a.e)", ".xls", R"(C:\D\a.e.xls)"},
        {R"(C:\abc)", ".doc", R"(C:\abc.doc)"},
        {"C:/D/abc", ".doc", "C:/D/abc.doc"},
        {"abc", ".doc", "abc.doc"},
        {"abcde", ".doc", "a.doc"},
    };
    for (const auto& c : cases) EXPECT_EQ(DocumentPath(c.dropper, c.extension), c.document) << c.dropper;
}

// The folder keeps its trailing separator of either kind, so a file name can be appended directly.
// A bare name gives ".".
TEST(DocumentRepairCore, FolderOfPathKeepsItsSeparator) {
    EXPECT_EQ(FolderOfPath(R"(C:\Docs\a.exe)"), R"(C:\Docs\)");
    EXPECT_EQ(FolderOfPath(R"(C:\a.exe)"), R"(C:\)");
    EXPECT_EQ(FolderOfPath("C:/D/a.exe"), "C:/D/");
    EXPECT_EQ(FolderOfPath("a.exe"), ".");
}

TEST(DocumentRepairCore, HexByteTextIsUpperCaseTwoDigitsJoinedBySpaces) {
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{0x00}, "00"},
        {{0x0A}, "0A"},
        {{0x64, 0x6F, 0x63}, "64 6F 63"},
        {{0xFF, 0x00, 0xAB, 0x10}, "FF 00 AB 10"},
    };
    for (const auto& c : cases) EXPECT_EQ(HexByteText(c.bytes.data(), c.bytes.size()), c.text);
}

// The count is the number of single spaces plus one, so a double space, a trailing space or empty
// text each adds an empty piece: "64  6F" counts 3 and "" counts 1.
TEST(DocumentRepairCore, HexTextNamesOneBytePerPieceBetweenSingleSpaces) {
    const struct {
        const char* text;
        std::size_t count;
    } cases[] = {{"64", 1}, {"64 6F 63", 3}, {"64  6F", 3}, {"64 ", 2}, {"", 1}};
    for (const auto& c : cases) EXPECT_EQ(HexTextByteCount(c.text), c.count) << '"' << c.text << '"';
}
