// A SHA-256 digest and its text: 64 hexadecimal digits, written in upper case (as the CRC-32's
// text is), read in either case. Plain C++; the hashing itself is the system's
// (base/sha256_win32.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using Sha256Digest = std::array<std::uint8_t, 32>;

// The digest as 64 upper-case hexadecimal digits.
std::string Sha256Text(const Sha256Digest& digest);

// True when `text` is exactly 64 hexadecimal digits (upper or lower case); `digest` then holds them.
bool ParseSha256(std::string_view text, Sha256Digest& digest);
