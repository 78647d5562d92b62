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

UpdateOutcome RunUpdate(UpdateSystem& system, bool force) {
    UpdateOutcome outcome;
    const std::uint64_t installed = system.InstalledVersion();
    outcome.version = installed;
    const auto fail = [&](const std::string& why) {
        system.Discard();
        outcome.status = UpdateStatus::Failed;
        outcome.message = why;
        outcome.database.reset();
        return std::move(outcome);
    };

    std::string signatureText, reason;
    if (!system.FetchSignature(signatureText, reason))
        return fail("the signature file HVX.EVD.sig could not be fetched: " + reason);
    std::string why;
    const std::optional<SignatureFile> offered = ParseSignatureFile(signatureText, &why);
    if (!offered) return fail("the source's HVX.EVD.sig is damaged: " + why);
    if (offered->signature.empty()) return fail("the source's HVX.EVD.sig carries no signature");
    if (offered->version == installed) {
        outcome.status = UpdateStatus::UpToDate;
        outcome.message = "already up to date (version " + std::to_string(installed) + ")";
        return outcome;
    }
    if (offered->version < installed)
        return fail("the source offers version " + std::to_string(offered->version) + ", older than the installed version " +
                    std::to_string(installed) + ": refused");

    std::string bytes;
    if (!system.FetchDatabase(bytes, reason)) return fail("HVX.EVD could not be fetched: " + reason);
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
    const std::size_t before = system.InstalledEntries();
    if (!force && entries * 2 < before)
        return fail("the new database removes more than half of the " + std::to_string(before) + " signatures (" +
                    std::to_string(entries) + " left): use --force to accept it");

    if (!system.Install(signatureText, reason)) return fail("the new database could not be installed: " + reason);
    outcome.status = UpdateStatus::Updated;
    outcome.version = offered->version;
    outcome.entries = entries;
    outcome.message = "updated to version " + std::to_string(offered->version) + ": " + std::to_string(entries) +
                      (entries == 1 ? " signature" : " signatures");
    return outcome;
}

}  // namespace update
