/*
 * Reads and writes the small text formats of an update: base64, PEM public keys, the key=value
 * signature file, the version file and the source file. Public keys come out of PEM blocks through
 * a minimal DER reader that accepts only an RSA SubjectPublicKeyInfo. They can then be turned into
 * a little-endian key blob in the CryptoAPI layout. TrustedKeys joins the built-in keys with those
 * of HVX.KEY and refuses the short ones from the file. Bad input yields an empty optional, an
 * empty list or a reason, not an exception.
 */
#include "update/update_files.h"

#include <algorithm>
#include <cstdint>

namespace update {

namespace {

// The standard base64 alphabet: the index of each character is its 6-bit value, the reverse of
// Base64Value.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for any character outside the alphabet, including '=' and whitespace, which
// DecodeBase64 handles before calling.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A reader of the few DER elements a SubjectPublicKeyInfo of RSA holds.
class Der {
public:
    // A view between two pointers into bytes owned elsewhere; Next moves the start past each
    // element it reads, so elements are taken in order.
    explicit Der(const std::vector<std::uint8_t>& bytes) : data_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    Der(const std::uint8_t* data, const std::uint8_t* end) : data_(data), end_(end) {}

    // The contents of the next element if its tag is `tag`; false otherwise.
    bool Next(std::uint8_t tag, Der& contents) {
        // Needs a tag byte and a length byte. Below 0x80 that byte is the length; otherwise its
        // low seven bits count the big-endian length bytes that follow, at most four. For example,
        // 82 01 0A gives 266.
        if (end_ - data_ < 2 || data_[0] != tag) return false;
        const std::uint8_t* p = data_ + 1;
        std::size_t length = *p++;
        if (length & 0x80) {
            const std::size_t count = length & 0x7F;
            if (count == 0 || count > 4 || std::size_t(end_ - p) < count) return false;
            length = 0;
            for (std::size_t i = 0; i < count; ++i) length = (length << 8) | *p++;
        }
        // The contents must fit in what is left, so a length that claims more than the rest fails
        // instead of reading past the buffer.
        if (std::size_t(end_ - p) < length) return false;
        contents = Der(p, p + length);
        data_ = p + length;
        return true;
    }
    bool AtEnd() const { return data_ == end_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return std::size_t(end_ - data_); }

private:
    const std::uint8_t* data_;
    const std::uint8_t* end_;
};

// A positive INTEGER's bytes without leading zeros; empty when it is zero, negative or absent.
std::vector<std::uint8_t> PositiveInteger(Der& in) {
    // A set top bit means a negative number in DER and is refused. Leading zero bytes are dropped,
    // so 00 C3 .. gives C3 .., and a lone 00 gives an empty vector, which is read as absent.
    Der value(nullptr, nullptr);
    if (!in.Next(0x02, value) || value.size() == 0 || (value.data()[0] & 0x80)) return {};
    const std::uint8_t* p = value.data();
    const std::uint8_t* end = p + value.size();
    while (p != end && *p == 0) ++p;
    return std::vector<std::uint8_t>(p, end);
}

// Walks SEQUENCE { SEQUENCE { OID, .. }, BIT STRING } and accepts only an OID equal to
// kRsaEncryption; the parameters of the algorithm are not read.
std::optional<RsaPublicKey> ParseSubjectPublicKeyInfo(const std::vector<std::uint8_t>& der) {
    static const std::uint8_t kRsaEncryption[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
    Der whole(der), info(nullptr, nullptr), algorithm(nullptr, nullptr), oid(nullptr, nullptr);
    // Bytes after the outer sequence make the whole key invalid.
    if (!whole.Next(0x30, info) || !whole.AtEnd()) return std::nullopt;
    if (!info.Next(0x30, algorithm) || !algorithm.Next(0x06, oid)) return std::nullopt;
    if (oid.size() != sizeof kRsaEncryption ||
        !std::equal(oid.data(), oid.data() + oid.size(), kRsaEncryption))
        return std::nullopt;
    Der bits(nullptr, nullptr);
    // The BIT STRING must begin with zero unused bits; the rest is itself a DER SEQUENCE of
    // modulus and exponent, with nothing after it.
    if (!info.Next(0x03, bits) || bits.size() < 1 || bits.data()[0] != 0) return std::nullopt;
    Der keyBytes(bits.data() + 1, bits.data() + bits.size()), key(nullptr, nullptr);
    if (!keyBytes.Next(0x30, key) || !keyBytes.AtEnd()) return std::nullopt;
    RsaPublicKey result;
    result.modulus = PositiveInteger(key);
    result.exponent = PositiveInteger(key);
    if (result.modulus.empty() || result.exponent.empty() || !key.AtEnd()) return std::nullopt;
    return result;
}

bool ParseDecimal(std::string_view text, std::uint64_t& value) {
    // Eighteen digits stay below 10^18, far under the 64-bit maximum; leading zeros are accepted
    // here, unlike in ParseVersionFile.
    if (text.empty() || text.size() > 18) return false;  // no overflow, no sign, no spaces
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + std::uint64_t(c - '0');
    }
    return true;
}

}  // namespace

// Each byte after the first counts eight bits, and the first adds the position of its highest set
// bit. For example, 256 bytes starting with 0xC3 give 255*8+8 = 2048.
std::size_t RsaPublicKey::Bits() const {
    if (modulus.empty()) return 0;
    std::size_t bits = (modulus.size() - 1) * 8;
    for (std::uint8_t top = modulus[0]; top; top >>= 1) ++bits;
    return bits;
}

// Each character adds six bits to buffer, and whenever eight are held the top byte is emitted.
// Whitespace is skipped anywhere, but any letter after a '=' fails. For example, "TWE=" gives 4D
// 61, and the 2 bits left over are dropped.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::uint32_t buffer = 0;
    int held = 0;
    bool padding = false;
    for (char c : text) {
        if (IsSpace(c)) continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        const int value = Base64Value(c);
        if (value < 0 || padding) return std::nullopt;
        buffer = (buffer << 6) | std::uint32_t(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(std::uint8_t(buffer >> held));
        }
    }
    if (held >= 6) return std::nullopt;  // a single character left over carries no byte
    return bytes;
}

// Packs up to three bytes into a 24-bit number and writes four characters, padding with '=' when
// the last group has one or two bytes; 4D 61 gives "TWE=".
std::string EncodeBase64(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t(bytes[i]) << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        text += kAlphabet[(n >> 18) & 63];
        text += kAlphabet[(n >> 12) & 63];
        text += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return text;
}

// Splits on LF and trims each line, so CRLF files work. Blank lines are skipped and unknown keys
// are ignored. version= must appear exactly once. A repeated signature= replaces the earlier one,
// and without any signature= the signature stays empty. The first problem stops parsing and is
// written to error if it is given.
std::optional<SignatureFile> ParseSignatureFile(std::string_view text, std::string* error) {
    const auto fail = [&](const std::string& why) -> std::optional<SignatureFile> {
        if (error) *error = why;
        return std::nullopt;
    };
    SignatureFile file;
    bool hasVersion = false;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        line = Trim(line);
        if (line.empty()) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return fail("line " + std::to_string(lineNumber) + " is not key=value");
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        if (key == "version") {
            if (hasVersion) return fail("version= is given twice");
            if (!ParseDecimal(value, file.version)) return fail("version= is not a whole number");
            hasVersion = true;
        } else if (key == "signature") {
            std::optional<std::vector<std::uint8_t>> bytes = DecodeBase64(value);
            if (!bytes || bytes->empty()) return fail("signature= is not base64");
            file.signature = std::move(*bytes);
        }
    }
    if (!hasVersion) return fail("it has no version= line");
    return file;
}

// Writes the lines ParseSignatureFile reads, ending each in CRLF; an empty signature writes no
// signature= line.
std::string SignatureFileText(const SignatureFile& file) {
    std::string text = "version=" + std::to_string(file.version) + "\r\n";
    if (!file.signature.empty()) text += "signature=" + EncodeBase64(file.signature) + "\r\n";
    return text;
}

// A fixed header and the version, each line ending in LF rather than CRLF; version 7 gives
// "HVX.EVD\nversion=7\n".
std::string SignedMessagePrefix(std::uint64_t version) {
    return "HVX.EVD\nversion=" + std::to_string(version) + "\n";
}

// Each BEGIN marker is decoded up to the next END marker, and text outside the blocks is ignored.
// Blocks that are not valid base64 or not an RSA key are counted in damaged and skipped. A BEGIN
// without an END counts once and ends the search.
std::vector<RsaPublicKey> ParsePublicKeys(std::string_view text, std::size_t* damaged) {
    static constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----";
    static constexpr std::string_view kEnd = "-----END PUBLIC KEY-----";
    std::vector<RsaPublicKey> keys;
    if (damaged) *damaged = 0;
    for (std::size_t at = text.find(kBegin); at != std::string_view::npos; at = text.find(kBegin, at)) {
        at += kBegin.size();
        const std::size_t end = text.find(kEnd, at);
        if (end == std::string_view::npos) {
            if (damaged) ++*damaged;
            break;
        }
        const std::optional<std::vector<std::uint8_t>> der = DecodeBase64(text.substr(at, end - at));
        std::optional<RsaPublicKey> key;
        if (der) key = ParseSubjectPublicKeyInfo(*der);
        if (key) keys.push_back(std::move(*key));
        else if (damaged) ++*damaged;
        at = end + kEnd.size();
    }
    return keys;
}

std::vector<std::uint8_t> PublicKeyBlob(const RsaPublicKey& key) {
    // Returns empty for an exponent wider than 32 bits or a missing modulus.
    if (key.exponent.size() > 4 || key.modulus.empty()) return {};
    const std::size_t bits = key.Bits();
    // The bit length written is rounded up to whole bytes, so a 2047-bit modulus is recorded as
    // 2048.
    const std::size_t length = (bits + 7) / 8;
    std::vector<std::uint8_t> blob;
    const auto put32 = [&blob](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) blob.push_back(std::uint8_t(v >> (8 * i)));
    };
    // BLOBHEADER: PUBLICKEYBLOB, CUR_BLOB_VERSION, reserved, CALG_RSA_KEYX.
    blob.push_back(0x06);
    blob.push_back(0x02);
    blob.push_back(0);
    blob.push_back(0);
    put32(0x0000A400);
    // RSAPUBKEY: "RSA1", bit length, public exponent.
    put32(0x31415352);
    put32(std::uint32_t(length * 8));
    std::uint32_t exponent = 0;
    for (std::uint8_t b : key.exponent) exponent = (exponent << 8) | b;
    put32(exponent);
    // The fields are little-endian, so the modulus bytes are reversed from DER's big-endian order.
    blob.insert(blob.end(), key.modulus.rbegin(), key.modulus.rend());
    return blob;
}

std::vector<RsaPublicKey> TrustedKeys(std::string_view builtIn, std::string_view keyFile, std::string& refused) {
    // Built-in keys are taken whatever their size; keys from HVX.KEY follow them only if they have
    // at least kLeastKeyBits bits.
    std::vector<RsaPublicKey> keys = ParsePublicKeys(builtIn);
    refused.clear();
    // A damaged HVX.KEY adds none of its damaged blocks and stops nothing.
    std::size_t number = 0;
    for (RsaPublicKey& key : ParsePublicKeys(keyFile)) {
        // A refused key is named by its position among the readable keys of HVX.KEY, and each
        // reason is joined with "; ".
        ++number;
        if (key.Bits() >= kLeastKeyBits) {
            keys.push_back(std::move(key));
            continue;
        }
        refused += (refused.empty() ? "" : "; ") + std::string("key ") + std::to_string(number) + " of HVX.KEY has " +
                   std::to_string(key.Bits()) + " bits, fewer than " + std::to_string(kLeastKeyBits) + ": refused";
    }
    return keys;
}

std::optional<std::uint64_t> ParseVersionFile(std::string_view text) {
    static constexpr std::string_view kKey = "version=";
    // Accepts only the exact output of VersionFileText: "version=", digits without a leading zero
    // except "0" itself, and a final CRLF. For example, "version=12\r\n" gives 12, while
    // "version=012\r\n" or a missing CRLF gives nothing.
    if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") return std::nullopt;
    text.remove_suffix(2);
    if (text.substr(0, kKey.size()) != kKey) return std::nullopt;
    text.remove_prefix(kKey.size());
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = std::uint64_t(c - '0');
        // Twenty digits could exceed the maximum: 18446744073709551615 is accepted,
        // 18446744073709551616 is not.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;  // beyond 64 bits
        value = value * 10 + digit;
    }
    return value;
}

std::string VersionFileText(std::uint64_t version) { return "version=" + std::to_string(version) + "\r\n"; }

// Only the first line counts, cut at CR or LF and trimmed; an empty text gives an empty string.
std::string ParseSourceFile(std::string_view text) {
    const std::size_t end = text.find_first_of("\r\n");
    return std::string(Trim(text.substr(0, end)));
}

std::string SourceFileText(const std::string& source) { return source + "\r\n"; }

}  // namespace update
