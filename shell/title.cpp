#include "shell/title.h"

#include <chrono>
#include <cmath>
#include <random>

namespace shell {

const std::array<char, 51> TitleAlphabet = {
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q',
    'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'I',
    'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'};

long long RoundHalfEven(double value) {
    const double below = std::floor(value);
    const double fraction = value - below;
    auto whole = static_cast<long long>(below);
    if (fraction > 0.5) return whole + 1;
    if (fraction < 0.5) return whole;
    return (whole % 2 == 0) ? whole : whole + 1;
}

char TitleLetter(double r) {
    long long index = RoundHalfEven(r * 50.0);
    // A draw outside [0, 1) is the caller's fault; keep the index inside the alphabet anyway.
    if (index < 0) index = 0;
    if (index > 50) index = 50;
    return TitleAlphabet[std::size_t(index)];
}

std::string RandomTitleFrom(const std::function<double()>& uniform) {
    std::string title;
    for (int i = 0; i < 8; ++i) title += TitleLetter(uniform());
    return title;
}

std::string RandomTitle() {
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq seed{std::uint32_t(now), std::uint32_t(std::uint64_t(now) >> 32)};
    std::mt19937 generator(seed);
    return RandomTitleFrom([&] { return UniformFrom(generator); });
}

std::string DecoratedTitle() {
    // H, A circumflex, pound sign for the L, V, E circumflex, multiplication sign for the X.
    return "H\xC2\xA3V\xCA\xD7";
}

}  // namespace shell
