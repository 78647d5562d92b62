#include "update/updater_win32.h"

#include <windows.h>
#include <wincrypt.h>

#include <new>
#include <vector>

#include "base/handles.h"
#include "base/long_path.h"
#include "base/system_library_win32.h"
#include "base/temp_file.h"
#include "update/built_in_key.h"
#include "update/download_win32.h"
#include "update/update_files.h"

namespace update {

namespace {

constexpr wchar_t kDatabase[] = L"HVX.EVD";
constexpr wchar_t kSignature[] = L"HVX.EVD.sig";
constexpr wchar_t kBackup[] = L"HVX.EVD.bak";
constexpr wchar_t kBackupSignature[] = L"HVX.EVD.bak.sig";
constexpr wchar_t kKeys[] = L"HVX.KEY";
constexpr wchar_t kSource[] = L"HVX.UPD";
// Declared by the headers only for Windows XP and later, which this build does not target.
constexpr DWORD kProvRsaAes = 24;                                          // PROV_RSA_AES
constexpr ALG_ID kSha256 = ALG_CLASS_HASH | ALG_TYPE_ANY | 12;             // CALG_SHA_256
constexpr std::size_t kSmallFileLimit = 1024 * 1024;  // a .sig, HVX.KEY or HVX.UPD is never larger

std::wstring FromUtf8(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length > 0 ? length : 0), L'\0');
    if (length > 0) (void)::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], length);
    return wide;
}

std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(std::size_t(length > 0 ? length : 0), '\0');
    if (length > 0) (void)::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &narrow[0], length, nullptr, nullptr);
    return narrow;
}

bool Exists(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(ExtendedPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A small file beside the program as text; empty when it is missing, unreadable or too large.
std::string ReadSmallFile(const std::wstring& path) {
    Fetch fetch;
    fetch.limit = kSmallFileLimit;
    std::string bytes, reason;
    return FetchFile(false, path, fetch, bytes, reason) ? bytes : std::string();
}

bool Replace(const std::wstring& from, const std::wstring& to) {
    return ::MoveFileExW(ExtendedPath(from).c_str(), ExtendedPath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

void Remove(const std::wstring& path) {
    (void)::DeleteFileW(ExtendedPath(path).c_str());  // a temporary file left over harms nothing
}

// Writes `bytes` as `folder + name`: a temporary file, flushed, renamed over the old one.
bool WriteAtomically(const std::wstring& folder, const std::wstring& name, const std::string& bytes, std::string& reason) {
    std::wstring temporary;
    UniqueFile file = CreateTemporaryFile(folder, L"HVX", temporary);
    if (!file) return reason = "no file can be written in the program's folder: " + ErrorText(::GetLastError()), false;
    DWORD written = 0;
    const bool ok = (bytes.empty() || ::WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr)) &&
                    written == bytes.size() && ::FlushFileBuffers(file.get());
    const DWORD error = ::GetLastError();
    file.reset();
    if (!ok || !Replace(temporary, folder + name)) {
        reason = ErrorText(ok ? ::GetLastError() : error);
        Remove(temporary);
        return false;
    }
    return true;
}

// A copy of `from` as `to`, written under a temporary name first.
bool CopyAtomically(const std::wstring& folder, const std::wstring& from, const std::wstring& to) {
    std::wstring temporary;
    UniqueFile file = CreateTemporaryFile(folder, L"HVX", temporary);
    if (!file) return false;
    file.reset();
    if (!::CopyFileW(ExtendedPath(folder + from).c_str(), ExtendedPath(temporary).c_str(), FALSE) ||
        !Replace(temporary, folder + to)) {
        Remove(temporary);
        return false;
    }
    return true;
}

// The entries a database text gives, counted as loading counts them.
std::size_t EntriesOf(const std::wstring& path) {
    Fetch fetch;
    std::string bytes, reason;
    if (!FetchFile(false, path, fetch, bytes, reason)) return 0;
    return CountDatabaseEntries(bytes);
}

// CryptoAPI of advapi32, loaded by name: the 32-bit programs import nothing the oldest Windows
// lacks, and the provider of SHA-256 may be missing there anyway.
struct CryptoApi {
    decltype(&::CryptAcquireContextW) acquire = nullptr;
    decltype(&::CryptReleaseContext) release = nullptr;
    decltype(&::CryptImportKey) importKey = nullptr;
    decltype(&::CryptDestroyKey) destroyKey = nullptr;
    decltype(&::CryptCreateHash) createHash = nullptr;
    decltype(&::CryptHashData) hashData = nullptr;
    decltype(&::CryptDestroyHash) destroyHash = nullptr;
    decltype(&::CryptVerifySignatureW) verify = nullptr;
    UniqueModule module;

    template <typename F>
    void Take(const char* name, F& function) {
        function = SystemFunction<F>(module, name);
    }
    bool Load() {
        module = LoadSystemLibrary("advapi32.dll");  // loaded already (the programs import it): only counted again
        Take("CryptAcquireContextW", acquire);
        Take("CryptReleaseContext", release);
        Take("CryptImportKey", importKey);
        Take("CryptDestroyKey", destroyKey);
        Take("CryptCreateHash", createHash);
        Take("CryptHashData", hashData);
        Take("CryptDestroyHash", destroyHash);
        Take("CryptVerifySignatureW", verify);
        return acquire && release && importKey && destroyKey && createHash && hashData && destroyHash && verify;
    }
};

bool HashInto(const CryptoApi& api, HCRYPTHASH hash, const std::string& bytes) {
    constexpr std::size_t kPiece = 64 * 1024 * 1024;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::size_t size = bytes.size() - at < kPiece ? bytes.size() - at : kPiece;
        if (!api.hashData(hash, reinterpret_cast<const BYTE*>(bytes.data() + at), DWORD(size), 0)) return false;
    }
    return true;
}

// True when `signature` (big-endian, as the maker's tool writes it) signs prefix + bytes with
// RSA PKCS#1 v1.5 and SHA-256 under one of `keys`.
bool VerifySignature(const std::vector<RsaPublicKey>& keys, const std::string& prefix, const std::string& bytes,
                     const std::vector<std::uint8_t>& signature, std::string& reason) {
    CryptoApi api;
    HCRYPTPROV provider = 0;
    if (!api.Load() || !api.acquire(&provider, nullptr, nullptr, kProvRsaAes, CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
        return reason = "this Windows has no SHA-256 signature check (the RSA and AES provider of Windows XP SP3 and "
                        "later): nothing was changed",
               false;
    // CryptoAPI takes the signature's bytes in little-endian order.
    const std::vector<BYTE> reversed(signature.rbegin(), signature.rend());
    bool good = false, hashed = true;
    for (const RsaPublicKey& key : keys) {
        const std::vector<std::uint8_t> blob = PublicKeyBlob(key);
        HCRYPTKEY imported = 0;
        if (blob.empty() || !api.importKey(provider, blob.data(), DWORD(blob.size()), 0, 0, &imported)) continue;
        HCRYPTHASH hash = 0;
        if (api.createHash(provider, kSha256, 0, 0, &hash)) {
            hashed = HashInto(api, hash, prefix) && HashInto(api, hash, bytes);
            good = hashed && api.verify(hash, reversed.data(), DWORD(reversed.size()), imported, nullptr, 0);
            (void)api.destroyHash(hash);  // nothing is left to do with it either way
        } else {
            hashed = false;
        }
        (void)api.destroyKey(imported);  // as above
        if (good || !hashed) break;
    }
    (void)api.release(provider, 0);  // as above
    if (good) return true;
    reason = hashed ? "the file was changed or not signed by a trusted key" : "SHA-256 is not available on this Windows";
    return false;
}

class RealSystem final : public UpdateSystem {
public:
    explicit RealSystem(const UpdateRequest& request)
        : request_(request), files_(FilesOfSource(request.source)) {}
    ~RealSystem() override { Discard(); }

    bool FetchSignature(std::string& text, std::string& reason) override {
        Fetch fetch = BaseFetch();
        fetch.limit = kSmallFileLimit;
        return FetchFile(files_.web, files_.signature, fetch, text, reason);
    }
    bool FetchDatabase(std::string& bytes, std::string& reason) override {
        UniqueFile file = CreateTemporaryFile(request_.folder, L"HVX", temporary_);
        if (!file) return reason = "no file can be written in the program's folder: " + ErrorText(::GetLastError()), false;
        Fetch fetch = BaseFetch();
        fetch.progress = request_.progress;
        fetch.copy = file.get();
        if (!FetchFile(files_.web, files_.database, fetch, bytes, reason)) return false;
        if (!::FlushFileBuffers(file.get()))
            return reason = "the temporary file could not be written: " + ErrorText(::GetLastError()), false;
        return true;
    }
    bool Verify(const std::string& prefix, const std::string& bytes, const std::vector<std::uint8_t>& signature,
                std::string& reason) override {
        std::vector<RsaPublicKey> keys = ParsePublicKeys(BuiltInPublicKeyText());
        // The organisation's own keys; a damaged HVX.KEY adds none and stops nothing.
        for (RsaPublicKey& key : ParsePublicKeys(ReadSmallFile(request_.folder + kKeys))) keys.push_back(std::move(key));
        return VerifySignature(keys, prefix, bytes, signature, reason);
    }
    std::uint64_t InstalledVersion() override { return update::InstalledVersion(request_.folder); }
    std::size_t InstalledEntries() override {
        if (installedEntries_ == static_cast<std::size_t>(-1))
            installedEntries_ = request_.installedEntries != static_cast<std::size_t>(-1)
                                    ? request_.installedEntries
                                    : EntriesOf(request_.folder + kDatabase);
        return installedEntries_;
    }
    bool Install(const std::string& signatureText, std::string& reason) override {
        const std::wstring& folder = request_.folder;
        // The database that works now becomes the backup; one that gives no entry never replaces
        // a good backup.
        if (InstalledEntries() > 0 && Exists(folder + kDatabase)) {
            if (!CopyAtomically(folder, kDatabase, kBackup))
                return reason = "the backup HVX.EVD.bak could not be written: " + ErrorText(::GetLastError()), false;
            if (Exists(folder + kSignature)) (void)CopyAtomically(folder, kSignature, kBackupSignature);  // a backup without its version is only older
            else Remove(folder + kBackupSignature);
        }
        if (!Replace(temporary_, folder + kDatabase))
            return reason = "HVX.EVD could not be replaced: " + ErrorText(::GetLastError()), false;
        temporary_.clear();
        // Written after the database: a cut between leaves the new database under the old
        // version, which the next update installs again.
        std::string ignored;
        (void)WriteAtomically(folder, kSignature, signatureText, ignored);
        return true;
    }
    void Discard() override {
        if (!temporary_.empty()) Remove(temporary_);
        temporary_.clear();
    }

private:
    Fetch BaseFetch() const {
        Fetch fetch;
        fetch.stallMilliseconds = request_.stallMilliseconds;
        fetch.totalMilliseconds = request_.totalMilliseconds;
        return fetch;
    }

    const UpdateRequest& request_;
    const SourceFiles files_;
    std::wstring temporary_;
    std::size_t installedEntries_ = static_cast<std::size_t>(-1);
};

}  // namespace

UpdateOutcome UpdateDatabase(const UpdateRequest& request) {
    if (request.source.empty()) {
        UpdateOutcome outcome;
        outcome.message = "no update source: give a web address or a folder";
        return outcome;
    }
    RealSystem system(request);
    return RunUpdate(system, request.force);
}

std::wstring RememberedSource(const std::wstring& folder) {
    return FromUtf8(ParseSourceFile(ReadSmallFile(folder + kSource)));
}

bool RememberSource(const std::wstring& folder, const std::wstring& source) {
    std::string ignored;
    return WriteAtomically(folder, kSource, SourceFileText(ToUtf8(source)), ignored);
}

std::uint64_t InstalledVersion(const std::wstring& folder) {
    const std::optional<SignatureFile> file = ParseSignatureFile(ReadSmallFile(folder + kSignature));
    return file ? file->version : 0;
}

bool RestoreFromBackup(const std::wstring& folder) {
    if (!Exists(folder + kBackup) || EntriesOf(folder + kBackup) == 0) return false;
    if (!CopyAtomically(folder, kBackup, kDatabase)) return false;
    // The restored database's version, so that the version it replaced is offered again.
    if (!Exists(folder + kBackupSignature) || !CopyAtomically(folder, kBackupSignature, kSignature))
        Remove(folder + kSignature);
    return true;
}

std::wstring ProgramFolderPath() {
    std::wstring name(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, &name[0], DWORD(name.size()));
    name.resize(length < name.size() ? length : 0);
    return name.substr(0, name.find_last_of(L'\\') + 1);
}

}  // namespace update
