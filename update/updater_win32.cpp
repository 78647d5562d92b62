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
constexpr wchar_t kBroken[] = L"HVX.EVD.broken";
constexpr wchar_t kHighest[] = L"HVX.VER";
constexpr wchar_t kKeys[] = L"HVX.KEY";
constexpr wchar_t kSource[] = L"HVX.UPD";
constexpr wchar_t kTemporaryPrefix[] = L"HVX";
// Declared by the headers only for Windows XP and later, which this build does not target.
constexpr DWORD kProvRsaAes = 24;                                          // PROV_RSA_AES
constexpr ALG_ID kSha256 = ALG_CLASS_HASH | ALG_TYPE_ANY | 12;             // CALG_SHA_256
constexpr std::size_t kSmallFileLimit = 1024 * 1024;  // a .sig, HVX.KEY, HVX.VER or HVX.UPD is never larger
constexpr std::size_t kCopyChunk = 1024 * 1024;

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
    (void)::DeleteFileW(ExtendedPath(path).c_str());  // a temporary file left over is removed at the next update
}

// `bytes` into a new temporary file in `folder`, flushed; `temporary` names it. False with
// `reason` (and no file left) when any step fails.
bool WriteTemporary(const std::wstring& folder, const std::string& bytes, std::wstring& temporary, std::string& reason) {
    UniqueFile file = CreateTemporaryFile(folder, kTemporaryPrefix, temporary);
    if (!file) return reason = "no file can be written in the program's folder: " + ErrorText(::GetLastError()), false;
    DWORD written = 0;
    const bool ok = (bytes.empty() || ::WriteFile(file.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr)) &&
                    written == bytes.size() && ::FlushFileBuffers(file.get());
    const DWORD error = ::GetLastError();
    file.reset();
    if (ok) return true;
    reason = ErrorText(error);
    Remove(temporary);
    temporary.clear();
    return false;
}

// Writes `bytes` as `folder + name`: a temporary file, flushed, renamed over the old one.
bool WriteAtomically(const std::wstring& folder, const std::wstring& name, const std::string& bytes, std::string& reason) {
    std::wstring temporary;
    if (!WriteTemporary(folder, bytes, temporary, reason)) return false;
    if (Replace(temporary, folder + name)) return true;
    reason = ErrorText(::GetLastError());
    Remove(temporary);
    return false;
}

// A copy of `folder + from` under a new temporary name, flushed; `temporary` names it.
bool CopyToTemporary(const std::wstring& folder, const std::wstring& from, std::wstring& temporary, std::string& reason) {
    const UniqueFile source(::CreateFileW(ExtendedPath(folder + from).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!source) return reason = ErrorText(::GetLastError()), false;
    UniqueFile copy = CreateTemporaryFile(folder, kTemporaryPrefix, temporary);
    if (!copy) return reason = "no file can be written in the program's folder: " + ErrorText(::GetLastError()), false;
    std::string chunk(kCopyChunk, '\0');
    bool ok = true;
    for (;;) {
        DWORD got = 0, written = 0;
        if (!::ReadFile(source.get(), &chunk[0], DWORD(chunk.size()), &got, nullptr)) ok = false;
        if (!ok || got == 0) break;
        if (!::WriteFile(copy.get(), chunk.data(), got, &written, nullptr) || written != got) {
            ok = false;
            break;
        }
    }
    ok = ok && ::FlushFileBuffers(copy.get());
    const DWORD error = ::GetLastError();
    copy.reset();
    if (ok) return true;
    reason = ErrorText(error);
    Remove(temporary);
    temporary.clear();
    return false;
}

// A copy of `from` as `to`: written under a temporary name, flushed, renamed into place.
bool CopyAtomically(const std::wstring& folder, const std::wstring& from, const std::wstring& to, std::string& reason) {
    std::wstring temporary;
    if (!CopyToTemporary(folder, from, temporary, reason)) return false;
    if (Replace(temporary, folder + to)) return true;
    reason = ErrorText(::GetLastError());
    Remove(temporary);
    return false;
}

// The entries a database text gives, counted as loading counts them.
std::size_t EntriesOf(const std::wstring& path) {
    Fetch fetch;
    std::string bytes, reason;
    if (!FetchFile(false, path, fetch, bytes, reason)) return 0;
    return CountDatabaseEntries(bytes);
}

std::uint64_t VersionOfSignatureFile(const std::wstring& path) {
    const std::optional<SignatureFile> file = ParseSignatureFile(ReadSmallFile(path));
    return file ? file->version : 0;
}

// The temporary files of updates are "HVX" and eight hexadecimal digits, ".tmp"; the report's
// ("hvx...") and the allow list's are others and never taken.
bool IsUpdateTemporaryName(const wchar_t* name) {
    const std::wstring text(name);
    if (text.size() != 3 + 8 + 4 || text.compare(0, 3, kTemporaryPrefix) != 0) return false;
    for (std::size_t i = 3; i < 11; ++i)
        if (!((text[i] >= L'0' && text[i] <= L'9') || (text[i] >= L'A' && text[i] <= L'F'))) return false;
    return (text[11] == L'.') && (text[12] | 0x20) == L't' && (text[13] | 0x20) == L'm' && (text[14] | 0x20) == L'p';
}

void RemoveUpdateLeftovers(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    const UniqueFind find(::FindFirstFileW(ExtendedPath(folder + L"HVX*.tmp").c_str(), &found));
    if (!find) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsUpdateTemporaryName(found.cFileName))
            Remove(folder + found.cFileName);  // one still open elsewhere stays, for the next time
    } while (::FindNextFileW(find.get(), &found));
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
        : request_(request), files_(FilesOfSource(request.source)), lock_(request.folder) {}
    ~RealSystem() override { Discard(); }

    bool Lock(std::string& reason) override {
        // Another update ends within its own time limit; a margin covers its checks and renames.
        const DWORD patience = request_.totalMilliseconds + 5 * 60000;
        if (lock_.Take(patience, request_.waiting)) return true;
        return reason = "it did not end within " + std::to_string(patience / 60000) + " minutes", false;
    }
    void RemoveLeftovers() override { RemoveUpdateLeftovers(request_.folder); }
    bool FetchSignature(std::uint64_t most, std::string& text, std::string& reason) override {
        Fetch fetch = BaseFetch();
        fetch.limit = std::size_t(most);
        return FetchFile(files_.web, files_.signature, fetch, text, reason);
    }
    bool FetchDatabase(std::uint64_t most, std::string& bytes, std::string& reason) override {
        UniqueFile file = CreateTemporaryFile(request_.folder, kTemporaryPrefix, temporary_);
        if (!file) return reason = "no file can be written in the program's folder: " + ErrorText(::GetLastError()), false;
        Fetch fetch = BaseFetch();
        fetch.limit = std::size_t(most);
        fetch.progress = request_.progress;
        fetch.copy = file.get();
        if (!FetchFile(files_.web, files_.database, fetch, bytes, reason)) return false;
        if (!::FlushFileBuffers(file.get()))
            return reason = "the temporary file could not be written: " + ErrorText(::GetLastError()), false;
        return true;
    }
    bool Verify(const std::string& prefix, const std::string& bytes, const std::vector<std::uint8_t>& signature,
                std::string& reason) override {
        std::string refused;
        const std::vector<RsaPublicKey> keys =
            TrustedKeys(BuiltInPublicKeyText(), ReadSmallFile(request_.folder + kKeys), refused);
        if (VerifySignature(keys, prefix, bytes, signature, reason)) return true;
        if (!refused.empty()) reason += " (" + refused + ")";
        return false;
    }
    std::uint64_t InstalledVersion() override { return update::InstalledVersion(request_.folder); }
    std::uint64_t HighestVersion() override { return update::HighestVersion(request_.folder); }
    bool RecordHighestVersion(std::uint64_t version, std::string& reason) override {
        if (WriteAtomically(request_.folder, kHighest, VersionFileText(version), reason)) return true;
        return reason = "HVX.VER could not be written: " + reason, false;
    }
    std::size_t InstalledEntries() override { return EntriesOf(request_.folder + kDatabase); }
    bool DatabaseExists() override { return Exists(request_.folder + kDatabase); }
    bool PrepareSignature(const std::string& signatureText, std::string& reason) override {
        if (WriteTemporary(request_.folder, signatureText, signatureTemporary_, reason)) return true;
        return reason = "HVX.EVD.sig could not be written: " + reason, false;
    }
    bool BackUp(std::string& reason) override {
        const std::wstring& folder = request_.folder;
        if (!CopyAtomically(folder, kDatabase, kBackup, reason))
            return reason = "the backup HVX.EVD.bak could not be written: " + reason, false;
        if (Exists(folder + kSignature)) {
            if (!CopyAtomically(folder, kSignature, kBackupSignature, reason))
                return reason = "the backup HVX.EVD.bak.sig could not be written: " + reason, false;
        } else if (Exists(folder + kBackupSignature) && !::DeleteFileW(ExtendedPath(folder + kBackupSignature).c_str())) {
            // The old backup's version would be taken for the new backup's.
            return reason = "the old HVX.EVD.bak.sig could not be removed: " + ErrorText(::GetLastError()), false;
        }
        return true;
    }
    bool KeepBroken(std::string& reason) override {
        if (CopyAtomically(request_.folder, kDatabase, kBroken, reason)) return true;
        return reason = "HVX.EVD.broken could not be written: " + reason, false;
    }
    bool PutDatabase(std::string& reason) override {
        if (!Replace(temporary_, request_.folder + kDatabase))
            return reason = "HVX.EVD could not be replaced: " + ErrorText(::GetLastError()), false;
        temporary_.clear();
        return true;
    }
    bool PutSignature(std::string& reason) override {
        if (!Replace(signatureTemporary_, request_.folder + kSignature))
            return reason = ErrorText(::GetLastError()), false;
        signatureTemporary_.clear();
        return true;
    }
    void Discard() override {
        if (!temporary_.empty()) Remove(temporary_);
        if (!signatureTemporary_.empty()) Remove(signatureTemporary_);
        temporary_.clear();
        signatureTemporary_.clear();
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
    UpdateLock lock_;
    std::wstring temporary_, signatureTemporary_;
};

}  // namespace

UpdateLock::UpdateLock(const std::wstring& folder) {
    // One name per folder, whatever case the path was given in.
    std::uint32_t hash = 2166136261u;
    for (wchar_t c : folder) {
        const wchar_t upper = (c >= L'a' && c <= L'z') ? wchar_t(c - L'a' + L'A') : c;
        hash = (hash ^ std::uint32_t(upper)) * 16777619u;
    }
    std::string name = "Local\\HalvexOvanAntimalware.Update.";
    for (int shift = 28; shift >= 0; shift -= 4) name += "0123456789ABCDEF"[(hash >> shift) & 0xF];
    mutex_.reset(::CreateMutexA(nullptr, FALSE, name.c_str()));
}

UpdateLock::~UpdateLock() {
    if (held_) (void)::ReleaseMutex(mutex_.get());  // closing the handle releases it anyway
}

bool UpdateLock::Take(std::uint32_t milliseconds, const std::function<void()>& busy) {
    if (!mutex_ || held_) return held_;
    DWORD result = ::WaitForSingleObject(mutex_.get(), 0);
    if (result == WAIT_TIMEOUT && milliseconds > 0) {
        if (busy) busy();
        result = ::WaitForSingleObject(mutex_.get(), milliseconds);
    }
    // An abandoned mutex: its update was killed, and the lock is this one's now.
    held_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    return held_;
}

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

std::wstring ResolvedSource(const std::wstring& folder, const std::wstring& source) {
    const std::wstring meant = SourceBesideProgram(folder, source);
    if (meant.empty() || FilesOfSource(meant).web) return meant;
    std::wstring full(32768, L'\0');
    const DWORD length = ::GetFullPathNameW(meant.c_str(), DWORD(full.size()), &full[0], nullptr);
    if (length == 0 || length >= full.size()) return meant;
    full.resize(length);
    return full;
}

bool RememberSource(const std::wstring& folder, const std::wstring& source) {
    std::string ignored;
    return WriteAtomically(folder, kSource, SourceFileText(ToUtf8(source)), ignored);
}

std::uint64_t InstalledVersion(const std::wstring& folder) { return VersionOfSignatureFile(folder + kSignature); }

std::uint64_t HighestVersion(const std::wstring& folder) {
    return ParseVersionFile(ReadSmallFile(folder + kHighest)).value_or(0);
}

void TidyAtStart(const std::wstring& folder) {
    UpdateLock lock(folder);
    if (!lock.Take(0)) return;  // an update runs: its files are its own, and it tidies itself
    RemoveUpdateLeftovers(folder);
    const std::uint64_t installed = InstalledVersion(folder);
    std::string ignored;
    // Not written: the floor holds through HVX.EVD.sig until the next try.
    if (installed > HighestVersion(folder)) (void)WriteAtomically(folder, kHighest, VersionFileText(installed), ignored);
}

bool RestoreFromBackup(const std::wstring& folder) {
    if (!Exists(folder + kBackup) || EntriesOf(folder + kBackup) == 0) return false;
    UpdateLock lock(folder);
    (void)lock.Take(0);  // an update that runs has its own checks; start-up can't wait for it
    std::string reason;
    // The version about to be replaced stays the floor: the backup's older one is no way back.
    const std::uint64_t installed = InstalledVersion(folder);
    if (installed > HighestVersion(folder) && !WriteAtomically(folder, kHighest, VersionFileText(installed), reason))
        return false;
    std::wstring temporary;
    if (!CopyToTemporary(folder, kBackup, temporary, reason)) return false;
    // What is replaced is kept, so nothing written into it by hand is lost.
    if (Exists(folder + kDatabase) && !CopyAtomically(folder, kDatabase, kBroken, reason)) {
        Remove(temporary);
        return false;
    }
    if (!Replace(temporary, folder + kDatabase)) {
        Remove(temporary);
        return false;
    }
    // The restored database's version, so that the version it replaced is offered again.
    if (!Exists(folder + kBackupSignature) || !CopyAtomically(folder, kBackupSignature, kSignature, reason))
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
