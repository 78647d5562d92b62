// The program's disguise among the running applications: a title of eight random letters, or a
// fixed decorated form of the old product name. Plain C++, no windows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace shell {

// "a" to "z", then "A" to "Z" without "H": 51 letters, index 0 to 50.
extern const std::array<char, 51> TitleAlphabet;

// The nearest whole number; an exact half goes to the even neighbour (0.5 -> 0, 1.5 -> 2).
long long RoundHalfEven(double value);

// The letter for a uniform draw r from [0, 1): TitleAlphabet at RoundHalfEven(r * 50). So "a" and
// "Z" get half the share of every other letter.
char TitleLetter(double r);

// Eight letters, each from one draw of `uniform` (values from 0 up to but excluding 1).
std::string RandomTitleFrom(const std::function<double()>& uniform);

// Eight letters from a generator seeded from the clock on every call.
std::string RandomTitle();

// HALVEX in look-alike characters of the Windows-1252 code page.
std::string DecoratedTitle();

// A uniform double from [0, 1) out of 53 random bits of a 32-bit generator (two draws).
template <typename Generator>
double UniformFrom(Generator& g) {
    const std::uint64_t high = std::uint64_t(g()) >> 5;  // 27 bits
    const std::uint64_t low = std::uint64_t(g()) >> 6;   // 26 bits
    return double((high << 26) | low) / 9007199254740992.0;  // 2^53
}

}  // namespace shell
