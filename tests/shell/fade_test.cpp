// The levels of the "Transparent" fade.
#include <gtest/gtest.h>

#include <vector>

#include "shell/fade.h"

// Checks both fade sequences level by level. The fade to transparent runs from 250 down to 190 in
// steps of 5. The fade to opaque runs from 197 up by 5, with the last step held at 255. Each has
// thirteen levels.
TEST(Fade, ToTransparentEndsAt190InThirteenSteps) {
    std::vector<int> expected;
    for (int level = 250; level >= 190; level -= 5) expected.push_back(level);
    EXPECT_EQ(shell::FadeLevels(true), expected);
    EXPECT_EQ(expected.size(), 13u);
}

TEST(Fade, ToOpaqueEndsExactlyAt255InThirteenSteps) {
    std::vector<int> expected;
    for (int level = 197; level <= 252; level += 5) expected.push_back(level);
    expected.push_back(255);  // 257 is held at 255
    EXPECT_EQ(shell::FadeLevels(false), expected);
    EXPECT_EQ(expected.size(), 13u);
}
