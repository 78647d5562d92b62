// The text of a SHA-256: 64 hexadecimal digits, written in upper case, read in either case.
#include <gtest/gtest.h>

#include "base/sha256.h"

TEST(Sha256Text, WrittenUpperReadEitherCase) {
    Sha256Digest digest{};
    ASSERT_TRUE(ParseSha256("ba7816bf8f01cfea414140de5dae2223B00361A396177A9CB410FF61F20015AD", digest));
    EXPECT_EQ(digest[0], 0xBA);
    EXPECT_EQ(digest[31], 0xAD);
    EXPECT_EQ(Sha256Text(digest), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    const Sha256Digest before = digest;
    for (const char* bad : {"", "BA7816BF", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015a",
                            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015adz",
                            "xa7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}) {
        EXPECT_FALSE(ParseSha256(bad, digest)) << bad;
        EXPECT_EQ(digest, before) << bad;  // left as it was
    }
}
