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

}  // namespace

bool ParseExactFields(std::string_view size, std::string_view crc, ExactFacts& facts) {
    if (size.empty() || size.size() > 20 || (size.size() > 1 && size[0] == '0')) return false;
    // Nineteen digits always fit in 64 bits; twenty only up to 2^64 - 1 itself. Every line of a
    // database is read through here, so the digits go without a division each.
    if (size.size() == 20 && size > std::string_view("18446744073709551615")) return false;
    std::uint64_t value = 0;
    for (char c : size) {
        const unsigned digit = unsigned(c) - unsigned('0');
        if (digit > 9) return false;
        value = value * 10 + digit;
    }
    if (crc.empty() || crc.size() > 8 || (crc.size() > 1 && crc[0] == '0')) return false;
    std::uint32_t sum = 0;
    unsigned bad = 0;
    for (char c : crc) {
        // Through a table: digits and letters come in no order a branch could guess.
        const unsigned digit = kHexDigit[static_cast<unsigned char>(c)];
        bad |= digit;
        sum = (sum << 4) | (digit & 0xF);
    }
    if (bad & 0x10) return false;  // lower case is not how the CRC's text is written
    facts.size = value;
    facts.crc = sum;
    return true;
}

bool ReadExactFieldsAt(std::string_view text, std::size_t at, ExactFacts& facts, std::size_t& third,
                       std::size_t& end) {
    const std::size_t size = text.size();
    // SIZE: up to nineteen digits here (twenty, which may be too many, go the slow way).
    std::size_t i = at;
    std::uint64_t value = 0;
    for (; i < size && i - at < 19; ++i) {
        const unsigned digit = unsigned(static_cast<unsigned char>(text[i])) - unsigned('0');
        if (digit > 9) break;
        value = value * 10 + digit;
    }
    if (i == at || (i - at > 1 && text[at] == '0') || i >= size || text[i] != ';') return false;
    third = i++;
    // CRC32: up to eight digits, then the end of the field.
    const std::size_t crcStart = i;
    std::uint32_t crc = 0;
    for (; i < size && i - crcStart < 8; ++i) {
        const unsigned digit = kHexDigit[static_cast<unsigned char>(text[i])];
        if (digit & 0x10) break;
        crc = (crc << 4) | digit;
    }
    if (i == crcStart || (i - crcStart > 1 && text[crcStart] == '0')) return false;
    if (i < size && text[i] != ';' && !(text[i] == '\r' && i + 1 < size && text[i + 1] == '\n')) return false;
    end = i;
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
