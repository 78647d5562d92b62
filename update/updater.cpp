#include "update/updater.h"

#include <new>
#include <utility>

#include "update/update_files.h"

namespace update {

namespace {

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
    return text;
}

bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

SourceFiles FilesOfSource(const std::wstring& source) {
    SourceFiles files;
    if (source.empty()) return files;
    const std::wstring lower = Lower(source);
    files.web = lower.compare(0, 7, L"http://") == 0 || lower.compare(0, 8, L"https://") == 0;
    const wchar_t separator = files.web ? L'/' : L'\\';
    if (EndsWith(lower, files.web ? L"/hvx.evd" : L"\\hvx.evd")) {
        files.database = source;
    } else {
        files.database = source;
        if (files.database.back() != separator && !(!files.web && files.database.back() == L'/'))
            files.database += separator;
        files.database += L"HVX.EVD";
    }
    files.signature = files.database + L".sig";
    return files;
}

std::wstring SourceBesideProgram(const std::wstring& programFolder, const std::wstring& source) {
    if (source.empty() || FilesOfSource(source).web) return source;
    const bool drive = source.size() > 1 && source[1] == L':';  // "D:\x", and "D:x" as the system means it
    const bool rooted = source[0] == L'\\' || source[0] == L'/';
    return drive || rooted ? source : programFolder + source;
}

std::size_t CountDatabaseEntries(std::string_view text) {
    std::size_t entries = 0, start = text.find("\r\n");  // the title line is never read
    while (start != std::string_view::npos) {
        start += 2;
        const std::size_t end = text.find("\r\n", start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.find(';') != std::string_view::npos) ++entries;
        start = end;
    }
    return entries;
}

namespace {

std::string OlderText(std::uint64_t offered, std::uint64_t installed, std::uint64_t highest) {
    const std::string start = "the source offers version " + std::to_string(offered) + ", older than ";
    if (offered < installed) return start + "the installed version " + std::to_string(installed) + ": refused";
    return start + "version " + std::to_string(highest) + " installed before (HVX.VER): refused";
}

}  // namespace

UpdateOutcome RunUpdate(UpdateSystem& system, bool force) {
    UpdateOutcome outcome;
    const auto fail = [&](const std::string& why) {
        system.Discard();
        outcome.status = UpdateStatus::Failed;
        outcome.message = why;
        outcome.database.reset();
        return std::move(outcome);
    };
    const auto upToDate = [&](std::uint64_t version) {
        system.Discard();
        outcome.status = UpdateStatus::UpToDate;
        outcome.version = version;
        outcome.message = "already up to date (version " + std::to_string(version) + ")";
        outcome.database.reset();
        return std::move(outcome);
    };

    outcome.version = system.InstalledVersion();  // what stays when the lock is not had
    std::string reason;
    // Everything below runs under the lock: another update (the window's, ovanscan's) has ended
    // or not begun, and what it left behind can go.
    if (!system.Lock(reason)) return fail("another update is running: " + reason);
    system.RemoveLeftovers();

    const std::uint64_t installed = system.InstalledVersion();
    const std::uint64_t highest = system.HighestVersion();
    outcome.version = installed;
    // A version found installed but not yet remembered (a database copied in with its .sig): the
    // floor holds through HVX.EVD.sig meanwhile, so a failure here loses nothing.
    if (installed > highest) (void)system.RecordHighestVersion(installed, reason);

    std::string signatureText;
    if (!system.FetchSignature(kMostSignatureBytes, signatureText, reason))
        return fail("the signature file HVX.EVD.sig could not be fetched: " + reason);
    std::string why;
    const std::optional<SignatureFile> offered = ParseSignatureFile(signatureText, &why);
    if (!offered) return fail("the source's HVX.EVD.sig is damaged: " + why);
    if (offered->signature.empty()) return fail("the source's HVX.EVD.sig carries no signature");
    if (offered->version == installed) return upToDate(installed);
    if (offered->version < installed || offered->version < highest)
        return fail(OlderText(offered->version, installed, highest));

    std::string bytes;
    if (!system.FetchDatabase(kMostDatabaseBytes, bytes, reason)) return fail("HVX.EVD could not be fetched: " + reason);
    if (!system.Verify(SignedMessagePrefix(offered->version), bytes, offered->signature, reason))
        return fail("the signature of the new database does not check: " + reason);

    try {
        outcome.database = std::make_unique<VirusDatabase>();
        outcome.database->Load(std::move(bytes));
    } catch (const std::bad_alloc&) {
        return fail("the new database does not fit in memory");
    }
    const std::size_t entries = outcome.database->size();
    if (entries == 0) return fail("the new database holds no signatures");

    // The files may have changed since the start (a copy by hand, the installer): what is there
    // now decides, so an older database never replaces a newer one.
    const std::uint64_t installedNow = system.InstalledVersion();
    const std::uint64_t highestNow = system.HighestVersion();
    if (offered->version == installedNow) return upToDate(installedNow);
    if (offered->version < installedNow || offered->version < highestNow)
        return fail(OlderText(offered->version, installedNow, highestNow));
    // The file on disk, never the database a program holds in memory, tells whether there is
    // something worth keeping as the backup.
    const std::size_t before = system.InstalledEntries();
    if (!force && entries * 2 < before)
        return fail("the new database removes more than half of the " + std::to_string(before) + " signatures (" +
                    std::to_string(entries) + " left): use --force to accept it");

    const std::string notInstalled = "the new database could not be installed: ";
    if (!system.PrepareSignature(signatureText, reason)) return fail(notInstalled + reason);
    if (offered->version > highestNow && !system.RecordHighestVersion(offered->version, reason))
        return fail(notInstalled + reason);
    if (before > 0) {
        if (!system.BackUp(reason)) return fail(notInstalled + reason);
    } else if (system.DatabaseExists()) {
        // A database that gives no entry never replaces a good backup, and is kept itself.
        if (!system.KeepBroken(reason)) return fail(notInstalled + reason);
    }
    if (!system.PutDatabase(reason)) return fail(notInstalled + reason);
    if (!system.PutSignature(reason)) {
        UpdateOutcome replaced =
            fail("HVX.EVD was replaced, but HVX.EVD.sig could not be: " + reason +
                 " (the new database is in place under the old version, and the next update installs it again)");
        replaced.databaseReplaced = true;
        return replaced;
    }
    outcome.status = UpdateStatus::Updated;
    outcome.version = offered->version;
    outcome.entries = entries;
    outcome.message = "updated to version " + std::to_string(offered->version) + ": " + std::to_string(entries) +
                      (entries == 1 ? " signature" : " signatures");
    return outcome;
}

}  // namespace update
