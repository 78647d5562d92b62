// SHA-256 by the system's CryptoAPI: the published test vectors, whole and in pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sha256_win32.h"

namespace {

// Each piece goes to a separate Add before one Finish. A failed Finish returns "no digest", which
// shows in the mismatch, and a second Finish on the same hash must fail.
std::string HashText(const std::vector<std::string>& pieces) {
    Sha256Hash hash;
    EXPECT_TRUE(hash.Started());
    for (const std::string& piece : pieces) hash.Add(piece.data(), piece.size());
    Sha256Digest digest{};
    if (!hash.Finish(digest)) return "no digest";
    Sha256Digest again{};
    EXPECT_FALSE(hash.Finish(again));  // a finished hash gives nothing more
    return Sha256Text(digest);
}

}  // namespace

TEST(Sha256Hash, PublishedVectorsWholeAndInPieces) {
    // The 56-byte message pads to two blocks. Splitting it at 55 bytes, or splitting "abc" with an
    // empty piece between, must give the digest of the whole, so Add must carry bytes from one
    // call to the next.
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string million(1000000, 'a');
    const struct {
        std::vector<std::string> pieces;
        const char* digest;
    } cases[] = {
        {{}, "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {{""}, "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {{"abc"}, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {{"a", "", "bc"}, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {{twoBlocks}, "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
        {{twoBlocks.substr(0, 55), twoBlocks.substr(55)}, "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
        {{million}, "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
    };
    for (const auto& c : cases) EXPECT_EQ(HashText(c.pieces), c.digest) << c.pieces.size() << " pieces";
    // The system hash must also be reported as available once the vectors above have passed.
    EXPECT_TRUE(Sha256Available());
}
