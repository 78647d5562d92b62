#include "engine/exact_line.h"

#include "engine/crc32.h"

#include <cstring>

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

namespace {

// Eight characters at a time: bit 7 of each byte of a mask marks a character of a kind. Bytes are
// read in memory order (the targets and the native hosts are little-endian), the first character
// in the lowest byte.
constexpr std::uint64_t Repeated(unsigned char c) { return 0x0101010101010101ull * c; }
constexpr std::uint64_t kTopBits = Repeated(0x80);

std::uint64_t EightAt(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Bit 7 set in each byte of `word` from `low` to `high` (both below 0x80). No byte carries into
// the next: each is at most 0x7F before it is added to.
std::uint64_t InRange(std::uint64_t word, unsigned char low, unsigned char high) {
    const std::uint64_t seven = word & Repeated(0x7F);
    const std::uint64_t atLeastLow = seven + Repeated(static_cast<unsigned char>(0x80 - low));
    const std::uint64_t aboveHigh = seven + Repeated(static_cast<unsigned char>(0x80 - high - 1));
    return atLeastLow & ~aboveHigh & ~word & kTopBits;
}

// How many bytes from the lowest one are marked in `mask` (0 to 8).
unsigned LeadingMarked(std::uint64_t mask) {
    const std::uint64_t unmarked = ~mask & kTopBits;
    if (unmarked == 0) return 8;
#if defined(__GNUC__)
    return unsigned(__builtin_ctzll(unmarked)) / 8;
#else
    unsigned n = 0;
    while (!(unmarked >> (8 * n + 7) & 1)) ++n;
    return n;
#endif
}

// The value of the first `n` (1 to 8) decimal digits of `word`.
std::uint64_t DecimalOf(std::uint64_t word, unsigned n) {
    // The digits moved up to the top bytes, zeros below them; a borrow of the subtraction can only
    // start behind the digits, in the bytes shifted out.
    std::uint64_t v = (word - Repeated('0')) << (8 * (8 - n));
    v = v * 10 + (v >> 8);  // pairs of digits
    v = ((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32)) +
         ((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))) >> 32;
    return v;
}

// The value of the first `n` (1 to 8) upper-case hexadecimal digits of `word`.
std::uint32_t HexOf(std::uint64_t word, unsigned n) {
    // '0' to '9' give their low four bits, 'A' to 'F' (bit 6 set) theirs plus nine.
    std::uint64_t v = ((word & Repeated(0x0F)) + ((word >> 6) & Repeated(0x01)) * 9) << (8 * (8 - n));
    v = ((v << 4) | (v >> 8)) & 0x00FF00FF00FF00FFull;  // two digits a byte, in every other byte
    v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
    v = (v | (v >> 16)) & 0xFFFFFFFFull;
    // The first two digits are in the lowest byte: the most significant one.
    const std::uint32_t bytes = std::uint32_t(v);
    return (bytes >> 24) | ((bytes >> 8) & 0xFF00u) | ((bytes << 8) & 0xFF0000u) | (bytes << 24);
}

constexpr std::uint64_t kPowersOfTen[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// ReadExactFieldsAt eight characters at a time, where at least 32 characters follow `at`; false
// also where it can't tell (a size of more than sixteen digits): the caller then reads them one by
// one.
bool ReadExactFieldsQuickly(std::string_view text, std::size_t at, ExactFacts& facts, std::size_t& third,
                            std::size_t& end) {
    const char* const p = text.data() + at;
    const std::uint64_t first = EightAt(p);
    unsigned digits = LeadingMarked(InRange(first, '0', '9'));
    if (digits == 0 || (p[0] == '0' && digits > 1)) return false;
    std::uint64_t size = DecimalOf(first, digits);
    if (digits == 8) {
        const std::uint64_t second = EightAt(p + 8);
        const unsigned more = LeadingMarked(InRange(second, '0', '9'));
        if (more == 8) return false;
        if (more > 0) size = size * kPowersOfTen[more] + DecimalOf(second, more);
        digits += more;
    }
    if (p[digits] != ';') return false;
    const char* const crcText = p + digits + 1;
    const std::uint64_t crcWord = EightAt(crcText);
    const unsigned hexDigits = LeadingMarked(InRange(crcWord, '0', '9') | InRange(crcWord, 'A', 'F'));
    if (hexDigits == 0 || (crcText[0] == '0' && hexDigits > 1)) return false;
    const char after = crcText[hexDigits];
    if (after != ';' && !(after == '\r' && crcText[hexDigits + 1] == '\n')) return false;
    facts.size = size;
    facts.crc = HexOf(crcWord, hexDigits);
    third = at + digits;
    end = third + 1 + hexDigits;
    return true;
}

}  // namespace

bool ReadExactFieldsAt(std::string_view text, std::size_t at, ExactFacts& facts, std::size_t& third,
                       std::size_t& end) {
    // Sixteen digits of size, ';', nine characters of CRC and a CR LF stay within 32 characters.
    if (at <= text.size() && text.size() - at >= 32) {
        if (ReadExactFieldsQuickly(text, at, facts, third, end)) return true;
    }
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
