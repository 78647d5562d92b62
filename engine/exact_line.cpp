#include "engine/exact_line.h"

#include "engine/crc32.h"

namespace {

// The value of each upper-case hexadecimal digit; 0x10 for every other character.
struct HexDigits {
    unsigned char value[256];
    constexpr HexDigits() : value() {
        for (unsigned c = 0; c < 256; ++c) value[c] = 0x10;
        for (unsigned c = '0'; c <= '9'; ++c) value[c] = static_cast<unsigned char>(c - '0');
        for (unsigned c = 'A'; c <= 'F'; ++c) value[c] = static_cast<unsigned char>(c - 'A' + 10);
    }
    unsigned operator[](unsigned char c) const { return value[c]; }
};
constexpr HexDigits kHexDigit;

// Reads up to `most` decimal digits of `text` from `at` into `value`; returns how many it read.
std::size_t ReadDecimal(std::string_view text, std::size_t at, std::size_t most, std::uint64_t& value) {
    std::size_t i = at;
    value = 0;
    for (; i < text.size() && i - at < most; ++i) {
        const unsigned digit = unsigned(static_cast<unsigned char>(text[i])) - unsigned('0');
        if (digit > 9) break;
        value = value * 10 + digit;
    }
    return i - at;
}

// Reads up to eight upper-case hexadecimal digits of `text` from `at` into `value` (through a
// table: digits and letters come in no order a branch could guess); returns how many it read.
std::size_t ReadHex(std::string_view text, std::size_t at, std::uint32_t& value) {
    std::size_t i = at;
    value = 0;
    for (; i < text.size() && i - at < 8; ++i) {
        const unsigned digit = kHexDigit[static_cast<unsigned char>(text[i])];
        if (digit & 0x10) break;
        value = (value << 4) | digit;
    }
    return i - at;
}

// A number's text of `count` digits from `at` has a leading zero only when it is "0" itself.
bool NoLeadingZero(std::string_view text, std::size_t at, std::size_t count) {
    return count == 1 || text[at] != '0';
}

}  // namespace

bool ParseExactFields(std::string_view size, std::string_view crc, ExactFacts& facts) {
    // Nineteen digits always fit in 64 bits; twenty only up to 2^64 - 1 itself.
    if (size.empty() || size.size() > 20 || !NoLeadingZero(size, 0, size.size()) ||
        (size.size() == 20 && size > std::string_view("18446744073709551615")))
        return false;
    std::uint64_t value = 0;
    std::uint32_t sum = 0;
    if (ReadDecimal(size, 0, 20, value) != size.size()) return false;
    // Lower case is not how the CRC's text is written.
    if (crc.empty() || crc.size() > 8 || !NoLeadingZero(crc, 0, crc.size()) || ReadHex(crc, 0, sum) != crc.size())
        return false;
    facts.size = value;
    facts.crc = sum;
    return true;
}

bool ReadExactFieldsAt(std::string_view text, std::size_t at, ExactFacts& facts, std::size_t& third,
                       std::size_t& end) {
    // SIZE: up to nineteen digits here (twenty, which may be too many, go the slow way).
    std::uint64_t value = 0;
    const std::size_t digits = ReadDecimal(text, at, 19, value);
    third = at + digits;
    if (digits == 0 || !NoLeadingZero(text, at, digits) || third >= text.size() || text[third] != ';') return false;
    // CRC32: up to eight digits, then the end of the field.
    std::uint32_t crc = 0;
    const std::size_t crcStart = third + 1;
    const std::size_t hexDigits = ReadHex(text, crcStart, crc);
    end = crcStart + hexDigits;
    if (hexDigits == 0 || !NoLeadingZero(text, crcStart, hexDigits)) return false;
    if (end < text.size() && text[end] != ';' && !(text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n'))
        return false;
    facts.size = value;
    facts.crc = crc;
    return true;
}

std::string DecimalText(std::uint64_t value) {
    char digits[24];
    std::size_t at = sizeof digits;
    do {
        digits[--at] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return std::string(digits + at, sizeof digits - at);
}

std::string ExactLineText(std::string_view name, std::string_view signature, const ExactFacts& facts) {
    std::string line;
    line.reserve(name.size() + signature.size() + 32);
    line.append(name).append(1, ';').append(signature).append(1, ';');
    line += DecimalText(facts.size);
    line += ';';
    line += SignatureText(facts.crc);
    return line;
}

bool MatchesFacts(WholeFileSource& file, const ExactFacts& facts) {
    std::uint64_t size = 0;
    if (!file.Size(size) || size != facts.size) return false;
    std::uint32_t crc = 0;
    return file.Crc32(crc) && crc == facts.crc;
}
