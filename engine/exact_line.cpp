#include "engine/exact_line.h"

#include "engine/crc32.h"

bool ParseExactFields(std::string_view size, std::string_view crc, ExactFacts& facts) {
    if (size.empty() || size.size() > 20 || (size.size() > 1 && size[0] == '0')) return false;
    std::uint64_t value = 0;
    for (char c : size) {
        if (c < '0' || c > '9') return false;
        const unsigned digit = unsigned(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return false;  // beyond 2^64 - 1
        value = value * 10 + digit;
    }
    if (crc.empty() || crc.size() > 8 || (crc.size() > 1 && crc[0] == '0')) return false;
    std::uint32_t sum = 0;
    for (char c : crc) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = unsigned(c - '0');
        else if (c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
        else return false;  // lower case is not how the CRC's text is written
        sum = (sum << 4) | digit;
    }
    facts.size = value;
    facts.crc = sum;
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
