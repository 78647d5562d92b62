// The small files of database updates, read and written as plain text: HVX.EVD.sig (the maker's
// detached signature and the database's version), HVX.KEY (public keys in PEM) and HVX.UPD (the
// remembered source). Parsing only: the signature itself is checked by the system's CryptoAPI
// (update/verify_win32.h). Plain C++, no windows.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// HVX.EVD.sig: ASCII text, one key=value per line (CR LF or LF), unknown keys passed over.
//   version=N        decimal, the database's version (required)
//   signature=B64    RSA PKCS#1 v1.5 signature (big-endian bytes, base64) over SignedMessage
struct SignatureFile {
    std::uint64_t version = 0;
    std::vector<std::uint8_t> signature;  // empty when the file carries none
};

// The file's values; nullopt (and `error` says why) when it has no sound version= line, or a
// line that is neither empty nor key=value, or a signature= that is not base64.
std::optional<SignatureFile> ParseSignatureFile(std::string_view text, std::string* error = nullptr);
std::string SignatureFileText(const SignatureFile& file);

// What the signature covers: this prefix, then the database's bytes as they are.
std::string SignedMessagePrefix(std::uint64_t version);

// An RSA public key: modulus and public exponent as big-endian bytes without leading zeros.
struct RsaPublicKey {
    std::vector<std::uint8_t> modulus;
    std::vector<std::uint8_t> exponent;
    std::size_t Bits() const;
};

// The "-----BEGIN PUBLIC KEY-----" blocks of a PEM text (SubjectPublicKeyInfo of rsaEncryption),
// in order. Text around them is passed over; a block that is not a sound RSA key is left out and
// counted in `damaged`.
std::vector<RsaPublicKey> ParsePublicKeys(std::string_view text, std::size_t* damaged = nullptr);

// The key as CryptoAPI's PUBLICKEYBLOB for CryptImportKey (BLOBHEADER, RSAPUBKEY, modulus in
// little-endian order); empty when the exponent needs more than 32 bits.
std::vector<std::uint8_t> PublicKeyBlob(const RsaPublicKey& key);

// The keys a signature may be made with: the built-in ones, then those of HVX.KEY. Keys of
// HVX.KEY shorter than kLeastKeyBits are left out; `refused` then names each (empty when none
// was), for the reason of a signature that does not check.
constexpr std::size_t kLeastKeyBits = 2048;
std::vector<RsaPublicKey> TrustedKeys(std::string_view builtIn, std::string_view keyFile, std::string& refused);

// HVX.VER beside the program: the highest database version ever installed there, one line
// "version=N" (N decimal, unsigned 64-bit) and CR LF. nullopt when the text is anything else.
std::optional<std::uint64_t> ParseVersionFile(std::string_view text);
std::string VersionFileText(std::uint64_t version);

// HVX.UPD: the source on its first line (a web address or a folder), spaces and line end
// trimmed; empty when there is none.
std::string ParseSourceFile(std::string_view text);
std::string SourceFileText(const std::string& source);

// Base64 (RFC 4648, padding optional, white space passed over); nullopt on any other character.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);
std::string EncodeBase64(const std::vector<std::uint8_t>& bytes);

}  // namespace update
