// The signature that begins every OLE2 compound file (Word and Excel documents among them).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kOle2SignatureSize = 8;
inline constexpr std::uint8_t kOle2Signature[kOle2SignatureSize] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
