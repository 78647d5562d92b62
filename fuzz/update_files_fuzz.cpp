// The update's small files: HVX.EVD.sig, HVX.KEY (PEM keys) and HVX.UPD. Whatever the bytes,
// parsing never crashes, a sound .sig writes back to what reads the same, and every key found
// makes a blob of the size its modulus asks for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/update_files.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto file = update::ParseSignatureFile(text)) {
        const auto again = update::ParseSignatureFile(update::SignatureFileText(*file));
        Require(again && again->version == file->version && again->signature == file->signature);
    }

    std::size_t damaged = 0;
    for (const update::RsaPublicKey& key : update::ParsePublicKeys(text, &damaged)) {
        Require(!key.modulus.empty() && key.modulus[0] != 0 && !key.exponent.empty() && key.exponent[0] != 0);
        const auto blob = update::PublicKeyBlob(key);
        Require(blob.empty() == (key.exponent.size() > 4));
        Require(blob.empty() || blob.size() == 20 + key.modulus.size());
    }

    const std::string source = update::ParseSourceFile(text);
    Require(source.find_first_of("\r\n") == std::string::npos);

    if (const auto bytes = update::DecodeBase64(text)) Require(update::DecodeBase64(update::EncodeBase64(*bytes)) == *bytes);
    // HVX.VER: what reads as a version is exactly the text written for it.
    if (const auto version = update::ParseVersionFile(text)) Require(update::VersionFileText(*version) == text);
    return 0;
}
