#include "base/sha256_win32.h"

#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "base/system_library_win32.h"

namespace {

// Declared by the headers only for Windows XP and later, which this build does not target.
constexpr DWORD kProvRsaAes = 24;                               // PROV_RSA_AES
constexpr ALG_ID kSha256 = ALG_CLASS_HASH | ALG_TYPE_ANY | 12;  // CALG_SHA_256

}  // namespace

struct Sha256Hash::Api {
    decltype(&::CryptAcquireContextW) acquire = nullptr;
    decltype(&::CryptReleaseContext) release = nullptr;
    decltype(&::CryptCreateHash) createHash = nullptr;
    decltype(&::CryptHashData) hashData = nullptr;
    decltype(&::CryptGetHashParam) getHashParam = nullptr;
    decltype(&::CryptDestroyHash) destroyHash = nullptr;
    bool loaded = false;
    // advapi32 from the system folder (ovanscan does not import it), held for the process's life.
    UniqueModule module = LoadSystemLibrary("advapi32.dll");

    template <typename F>
    static void Take(const UniqueModule& module, const char* name, F& function) {
        function = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module.get(), name)));
    }
    Api() {
        if (!module) return;
        Take(module, "CryptAcquireContextW", acquire);
        Take(module, "CryptReleaseContext", release);
        Take(module, "CryptCreateHash", createHash);
        Take(module, "CryptHashData", hashData);
        Take(module, "CryptGetHashParam", getHashParam);
        Take(module, "CryptDestroyHash", destroyHash);
        loaded = acquire && release && createHash && hashData && getHashParam && destroyHash;
    }
};

Sha256Hash::Sha256Hash() {
    // The functions' addresses never change while the process runs: found once.
    static const Api api;
    if (!api.loaded) return;
    api_ = &api;
    HCRYPTPROV provider = 0;
    if (!api.acquire(&provider, nullptr, nullptr, kProvRsaAes, CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) return;
    provider_ = provider;
    HCRYPTHASH hash = 0;
    if (api.createHash(provider, kSha256, 0, 0, &hash)) hash_ = hash;
}

Sha256Hash::~Sha256Hash() {
    if (hash_) (void)api_->destroyHash(HCRYPTHASH(hash_));    // nothing is left to do with it either way
    if (provider_) (void)api_->release(HCRYPTPROV(provider_), 0);  // as above
}

void Sha256Hash::Add(const void* bytes, std::size_t size) {
    if (!hash_ || failed_) return;
    const BYTE* at = static_cast<const BYTE*>(bytes);
    constexpr std::size_t kPiece = 64 * 1024 * 1024;  // CryptHashData takes a DWORD length
    while (size > 0) {
        const std::size_t piece = size < kPiece ? size : kPiece;
        if (!api_->hashData(HCRYPTHASH(hash_), at, DWORD(piece), 0)) {
            failed_ = true;
            return;
        }
        at += piece;
        size -= piece;
    }
}

bool Sha256Hash::Finish(Sha256Digest& digest) {
    if (!hash_ || failed_) return false;
    Sha256Digest value{};
    DWORD length = DWORD(value.size());
    failed_ = true;  // the hash is finished: nothing more can be added
    if (!api_->getHashParam(HCRYPTHASH(hash_), HP_HASHVAL, value.data(), &length, 0) || length != value.size())
        return false;
    digest = value;
    return true;
}

bool Sha256Available() { return Sha256Hash().Started(); }
