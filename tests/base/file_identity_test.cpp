// SameJudgedFile: which differences make the file at a path another file than the one judged.
#include <gtest/gtest.h>

#include "base/file_identity.h"

namespace {

// A judged identity with every optional part known, including change time and CRC. Each case can
// then alter a single field and see whether SameJudgedFile notices. Each call builds a fresh
// value, so a case only ever changes `now`.
FileIdentity Judged() {
    FileIdentity identity;
    identity.known = true;
    identity.volume = 0x1234ABCD;
    identity.index = 0x0001000200030004ull;
    identity.size = 70000;
    identity.lastWrite = 133000000000000000ull;
    identity.changeKnown = true;
    identity.changed = 133000000000000500ull;
    identity.crcKnown = true;
    identity.crc = 0xCAFEF00D;
    return identity;
}

}  // namespace

TEST(FileIdentity, AnyDifferenceThatBothSidesTellMakesAnotherFile) {
    const struct {
        const char* what;
        void (*change)(FileIdentity& now);
        bool same;
    } cases[] = {
        {"the very file", [](FileIdentity&) {}, true},
        {"another volume", [](FileIdentity& f) { f.volume ^= 1; }, false},
        {"another file put at the path", [](FileIdentity& f) { f.index += 1; }, false},
        {"grown", [](FileIdentity& f) { f.size += 1; }, false},
        {"written", [](FileIdentity& f) { f.lastWrite += 1; }, false},
        {"rewritten with its last-write time set back", [](FileIdentity& f) { f.changed += 1; }, false},
        {"other content", [](FileIdentity& f) { f.crc ^= 0x80000000u; }, false},
        {"no change time now: the rest decides", [](FileIdentity& f) { f.changeKnown = false; f.changed = 0; }, true},
        {"no CRC now: the rest decides", [](FileIdentity& f) { f.crcKnown = false; f.crc = 0; }, true},
        {"nothing can be told of the file now", [](FileIdentity& f) { f = FileIdentity(); }, false},
    };
    // Every case starts from an identical pair. The last case resets `now` to a default
    // FileIdentity, which is not known; against a known judged side, that counts as another file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileIdentity now = Judged();
        c.change(now);
        EXPECT_EQ(SameJudgedFile(Judged(), now), c.same);
    }
}

TEST(FileIdentity, WhatWasNeitherToldNorComputedIsNotCompared) {
    FileIdentity judged = Judged();
    judged.changeKnown = false;
    judged.crcKnown = false;
    FileIdentity now = Judged();
    now.changed += 99;
    now.crc += 99;
    EXPECT_TRUE(SameJudgedFile(judged, now));
    // With change time and CRC unknown on the judged side, only the rest is compared, and the file
    // index still is.
    now.index += 1;
    EXPECT_FALSE(SameJudgedFile(judged, now)) << "the file ID is always compared";
    // A row whose file could not be identified when it was judged has nothing to compare.
    EXPECT_TRUE(SameJudgedFile(FileIdentity(), now));
    // When neither side could be identified, there is nothing to compare, and the pair counts as
    // the same file.
    EXPECT_TRUE(SameJudgedFile(FileIdentity(), FileIdentity()));
}
