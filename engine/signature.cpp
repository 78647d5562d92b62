/*
 * Computes a file's signature from 24 sampled byte values: their decimal digits are joined into
 * one text, and its CRC-32 text is the signature. A source is read first through one head read
 * covering every position, and only when that fails through one read per sampled byte.
 */
#include "engine/signature.h"

#include "engine/crc32.h"

const std::uint32_t SamplePositions[kSampleCount] = {
    512,   1024,  2048,  3000,  4096,  5000,  6000,  7000,  8192,  9000,  10000, 11000,
    12288, 13000, 14000, 15000, 16384, 17000, 18000, 19000, 20480, 21000, 22000, 23000,
};

bool MatchesAnyFile(std::string_view signature) { return signature.empty() || signature == kSmallFileSignature; }

std::string SampleText(const std::uint8_t (&values)[kSampleCount]) {
    std::string text;
    text.reserve(kSampleCount * 3);
    // Values are written without leading zeros or separators, so 0, 7 and 255 give "07255".
    for (std::uint8_t v : values) {
        if (v >= 100) text += char('0' + v / 100);
        if (v >= 10) text += char('0' + (v / 10) % 10);
        text += char('0' + v % 10);
    }
    return text;
}

void SampleValuesFromHead(const std::uint8_t* head, std::size_t length, std::uint8_t (&values)[kSampleCount]) {
    for (int i = 0; i < kSampleCount; ++i) {
        const std::size_t offset = SamplePositions[i] - 1;
        // A 600-byte file keeps only position 512's byte; the other 23 read as 0.
        values[i] = offset < length ? head[offset] : 0;
    }
}

std::string SignatureFromValues(const std::uint8_t (&values)[kSampleCount]) {
    static const clsGetCRC32 crc;
    return crc.StringChecksum(SampleText(values));
}

std::string SignatureFromHead(const std::uint8_t* head, std::size_t length) {
    std::uint8_t values[kSampleCount];
    SampleValuesFromHead(head, length, values);
    return SignatureFromValues(values);
}

std::string SignatureFromSource(SampleSource& source) {
    // On the stack: this runs once for every file a scan examines.
    std::uint8_t head[kSampleSpan];
    std::size_t length = 0;
    if (source.ReadHead(head, kSampleSpan, length)) return SignatureFromHead(head, length);

    std::uint8_t values[kSampleCount];
    for (int i = 0; i < kSampleCount; ++i) {
        // Any one failed byte read yields the empty signature.
        if (!source.ReadByteAt(SamplePositions[i] - 1, values[i])) return std::string();
    }
    return SignatureFromValues(values);
}
