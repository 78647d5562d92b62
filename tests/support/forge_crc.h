// What a forger does to keep a file's CRC-32: four bytes chosen so that a changed file has the
// CRC-32 of the original.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The CRC-32 of `bytes` as exact lines take it (0 for none).
std::uint32_t Crc32Of(const std::vector<std::uint8_t>& bytes);

// Sets the four bytes at `at` so that the CRC-32 of `bytes` becomes `target`: the CRC is affine in
// the message's bits, so the 32 bits there are solved for over GF(2). Four bytes in a row always
// reach every value.
void ForceCrc32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t target);
