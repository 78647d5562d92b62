// What an update does, step by step, over the system it is handed (the real one in
// update/updater_win32.h, a recorded one in the tests): fetch the source's signature file, compare
// versions, fetch the database, check the signature, load it, compare the counts, install. Any
// refusal or failure leaves the installed database as it was. Plain C++.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/database.h"

namespace update {

class UpdateSystem {
public:
    virtual ~UpdateSystem() = default;
    // The source's HVX.EVD.sig as text.
    virtual bool FetchSignature(std::string& text, std::string& reason) = 0;
    // The source's HVX.EVD, into a temporary file beside the installed one and into `bytes`.
    virtual bool FetchDatabase(std::string& bytes, std::string& reason) = 0;
    // True when `signature` is a valid signature of prefix + bytes by one of the trusted keys.
    virtual bool Verify(const std::string& prefix, const std::string& bytes, const std::vector<std::uint8_t>& signature,
                        std::string& reason) = 0;
    // The version of the installed database (its HVX.EVD.sig; 0 without a sound one).
    virtual std::uint64_t InstalledVersion() = 0;
    // The number of entries of the installed database (0 when there is none).
    virtual std::size_t InstalledEntries() = 0;
    // Keeps the installed database as HVX.EVD.bak, then renames the fetched file into place and
    // writes `signatureText` as HVX.EVD.sig. False when the installed database is unchanged.
    virtual bool Install(const std::string& signatureText, std::string& reason) = 0;
    // Removes the fetched temporary file (after a refusal or failure).
    virtual void Discard() = 0;
};

enum class UpdateStatus { Updated, UpToDate, Failed };

struct UpdateOutcome {
    UpdateStatus status = UpdateStatus::Failed;
    std::string message;  // one line: what happened, or why nothing was changed
    std::uint64_t version = 0;   // the installed version after the run
    std::size_t entries = 0;     // with Updated: the signatures of the new database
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

// The entries a database text gives, counted by the rules of VirusDatabase::Load without
// keeping them.
std::size_t CountDatabaseEntries(std::string_view text);

}  // namespace update
