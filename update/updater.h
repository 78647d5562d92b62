// What an update does, step by step, over the system it is handed (the real one in
// update/updater_win32.h, a recorded one in the tests): take the update lock, tidy what a killed
// update left, fetch the source's signature file, compare versions with the installed one and
// with the highest ever installed (HVX.VER), fetch the database, check the signature, load it,
// compare the counts, install. Any refusal or failure before the database is renamed into place
// leaves it as it was. Plain C++.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/database.h"

namespace update {

// A database and its signature file are far smaller than these; a larger one is refused at once
// (from the announced length) or as soon as the bytes read pass it.
constexpr std::uint64_t kMostDatabaseBytes = 512ull * 1024 * 1024;
constexpr std::uint64_t kMostSignatureBytes = 1024 * 1024;

class UpdateSystem {
public:
    virtual ~UpdateSystem() = default;
    // Takes the update lock of the program's folder, waiting while another update holds it; it is
    // held until the system goes. False (with `reason`) when it could not be had.
    virtual bool Lock(std::string& reason) = 0;
    // Removes the temporary files (HVX*.tmp) a killed update left beside the program.
    virtual void RemoveLeftovers() = 0;
    // The source's HVX.EVD.sig as text, at most `most` bytes.
    virtual bool FetchSignature(std::uint64_t most, std::string& text, std::string& reason) = 0;
    // The source's HVX.EVD, at most `most` bytes, into a temporary file beside the installed one
    // and into `bytes`.
    virtual bool FetchDatabase(std::uint64_t most, std::string& bytes, std::string& reason) = 0;
    // True when `signature` is a valid signature of prefix + bytes by one of the trusted keys.
    virtual bool Verify(const std::string& prefix, const std::string& bytes, const std::vector<std::uint8_t>& signature,
                        std::string& reason) = 0;
    // The version of the installed database (its HVX.EVD.sig; 0 without a sound one).
    virtual std::uint64_t InstalledVersion() = 0;
    // The highest version ever installed (HVX.VER; 0 when it is missing or damaged).
    virtual std::uint64_t HighestVersion() = 0;
    // Writes HVX.VER with `version`.
    virtual bool RecordHighestVersion(std::uint64_t version, std::string& reason) = 0;
    // The entries the HVX.EVD on disk gives (0 when it is missing or gives none).
    virtual std::size_t InstalledEntries() = 0;
    // True when there is an HVX.EVD on disk (whatever it holds).
    virtual bool DatabaseExists() = 0;
    // Writes `signatureText` to a temporary file (flushed), renamed into place by PutSignature.
    virtual bool PrepareSignature(const std::string& signatureText, std::string& reason) = 0;
    // Copies HVX.EVD to HVX.EVD.bak and its HVX.EVD.sig to HVX.EVD.bak.sig (without one, the old
    // HVX.EVD.bak.sig goes), each flushed before it is renamed into place.
    virtual bool BackUp(std::string& reason) = 0;
    // Keeps the HVX.EVD about to be replaced as HVX.EVD.broken.
    virtual bool KeepBroken(std::string& reason) = 0;
    // Renames the fetched file into place as HVX.EVD.
    virtual bool PutDatabase(std::string& reason) = 0;
    // Renames the prepared signature file into place as HVX.EVD.sig.
    virtual bool PutSignature(std::string& reason) = 0;
    // Removes the temporary files of this update (after a refusal or failure).
    virtual void Discard() = 0;
};

enum class UpdateStatus { Updated, UpToDate, Failed };

struct UpdateOutcome {
    UpdateStatus status = UpdateStatus::Failed;
    std::string message;  // one line: what happened, or why nothing was changed
    std::uint64_t version = 0;   // the installed version after the run
    std::size_t entries = 0;     // with Updated: the signatures of the new database
    // Failed after HVX.EVD was replaced (its HVX.EVD.sig could not be): the file on disk changed.
    bool databaseReplaced = false;
    // With Updated: the new database, loaded from the very bytes that were checked and installed.
    std::unique_ptr<VirusDatabase> database;
};

// `force`: accept a database that removes more than half of the installed entries.
UpdateOutcome RunUpdate(UpdateSystem& system, bool force);

// Sources: a web address (http:// or https://) or a folder. The addresses of the two files.
struct SourceFiles {
    bool web = false;
    std::wstring database, signature;
};
// Empty `database` when `source` is empty. A web address that names HVX.EVD itself is taken as
// it is; any other is the folder of the two files.
SourceFiles FilesOfSource(const std::wstring& source);

// A remembered (or typed) source as meant: a web address or a full path as it is, a relative
// folder beside the program (`programFolder`, with its trailing backslash).
std::wstring SourceBesideProgram(const std::wstring& programFolder, const std::wstring& source);

// The entries a database text gives, counted by the rules of VirusDatabase::Load without
// keeping them.
std::size_t CountDatabaseEntries(std::string_view text);

}  // namespace update
