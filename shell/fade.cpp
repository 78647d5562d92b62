/*
 * Produces the opacity steps of a fade, five apart, from fixed starting levels.
 */
#include "shell/fade.h"

namespace shell {

std::vector<int> FadeLevels(bool toTransparent) {
    std::vector<int> levels;
    if (toTransparent) {
        int level = 255;
        do {
            level -= 5;
            levels.push_back(level);
        } while (level >= 192);
    } else {
        int level = 192;
        do {
            level += 5;
            // After 252 the step gives 257: clamped to 255, which also ends the loop.
            if (level > 255) level = 255;
            levels.push_back(level);
        } while (level < 255);
    }
    return levels;
}

}  // namespace shell
