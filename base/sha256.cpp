/*
 * Converts a SHA-256 digest to uppercase hexadecimal text, two digits per byte, and parses such
 * text of either case back.
 */
#include "base/sha256.h"

namespace {

// The value of a hexadecimal digit of either case; -1 for any other character.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string Sha256Text(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * digest.size());
    for (std::uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

bool ParseSha256(std::string_view text, Sha256Digest& digest) {
    if (text.size() != 2 * digest.size()) return false;
    // Parsed into a local copy, so text with a bad digit leaves `digest` as it was; the byte 0xAB
    // reads from "AB" or "ab" alike.
    Sha256Digest read{};
    for (std::size_t i = 0; i < read.size(); ++i) {
        const int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        read[i] = std::uint8_t(high << 4 | low);
    }
    digest = read;
    return true;
}
