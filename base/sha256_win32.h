// SHA-256 by the system's CryptoAPI: the "RSA and AES" provider of advapi32, found at run time,
// since the 32-bit programs import nothing the oldest Windows lacks and that Windows has no such
// provider (it came with Windows XP SP3). Windows build only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/sha256.h"

// One SHA-256 over bytes handed in pieces. Owns its provider and hash; move-free.
class Sha256Hash {
public:
    // Starts the hash; Started() is false when this Windows has no SHA-256.
    Sha256Hash();
    ~Sha256Hash();
    Sha256Hash(const Sha256Hash&) = delete;
    Sha256Hash& operator=(const Sha256Hash&) = delete;

    bool Started() const { return hash_ != 0; }
    // Hashes the next bytes. A failure is kept: Finish then gives no digest.
    void Add(const void* bytes, std::size_t size);
    // The digest of everything added; false when the hash never started or a piece failed. Ends
    // the hash: nothing more can be added.
    bool Finish(Sha256Digest& digest);

private:
    struct Api;
    const Api* api_ = nullptr;
    std::uintptr_t provider_ = 0, hash_ = 0;  // HCRYPTPROV, HCRYPTHASH
    bool failed_ = false;
};

// True when this Windows computes SHA-256 (the provider can be acquired and makes the hash).
bool Sha256Available();
