#include "scan/walker.h"

#include "base/folder_tree.h"
#include "base/text.h"
#include "engine/verdict.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr char kAllFiles[] = "*.*";
constexpr std::size_t kExtensionPatternLength = 5;  // "*.EXE" of "*.EXE - Application"
constexpr char kFamilyLoops[] = "TH.DROP.LOOPS.A.1";
constexpr char kFamilyVbDu[] = "TH.DROP.VB.DU.1";

// Patterns and fixed texts are ASCII: widened character by character.
std::wstring Ascii(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// "." (the folder itself) and ".." (its parent): the only names the walk passes over.
bool IsSelfOrParent(const std::wstring& name) { return name == L"." || name == L".."; }
// The walked file's whole content, reached through the file system only when the verdict asks.
class LazyWholeFile final : public WholeFileSource {
public:
    LazyWholeFile(WalkFileSystem& files, const std::wstring& path) : files_(files), path_(path) {}
    bool Size(std::uint64_t& size) override { return Reach() && file_->Size(size); }
    bool Crc32(std::uint32_t& crc) override {
        if (!Reach() || !file_->Crc32(crc)) return false;
        summed_ = true;
        crc_ = crc;
        return true;
    }
    bool Sha256(Sha256Digest& digest) override { return Reach() && file_->Sha256(digest); }
    void WantSha256() override {
        wantSha256_ = true;
        if (file_) file_->WantSha256();
    }
    // The CRC-32, when the verdict had it read.
    bool KnownCrc(std::uint32_t& crc) const {
        crc = crc_;
        return summed_;
    }

private:
    bool Reach() {
        if (!asked_) {
            asked_ = true;
            file_ = files_.WholeFile(path_);
            if (file_ && wantSha256_) file_->WantSha256();
        }
        return file_ != nullptr;
    }
    WalkFileSystem& files_;
    const std::wstring& path_;
    std::unique_ptr<WholeFileSource> file_;
    bool asked_ = false, wantSha256_ = false;
    bool summed_ = false;
    std::uint32_t crc_ = 0;
};

// A folder the walk descends into: any but "." and ".." (".git" too), and no link.
bool IsWalkedFolder(const WalkEntry& entry) {
    return entry.folder && !entry.link && !IsSelfOrParent(TrimAtNull(entry.name));
}

// A file entry the walk never opens: a link to another place, or a cloud placeholder. Neither is
// counted among the files to examine.
bool IsUnopenedFile(const WalkEntry& entry) { return !entry.folder && (entry.link || entry.placeholder); }

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

bool ProgressValue(std::int32_t scanned, std::int32_t total, int& value) {
    if (total == 0) return false;
    // Stored as a double before it is rounded: the 32-bit build computes on the x87 unit, whose
    // wider registers would otherwise carry the quotient on with more bits than a double has.
    const volatile double percent = double(scanned) * 100.0 / double(total);
    // The double times 100 is exact in the 64-bit mantissa of long double (53 + 7 bits), so the
    // first rounding goes by the double's exact value and only a true half goes to even.
    static_assert(std::numeric_limits<long double>::digits >= 60, "x * 100 must be exact");
    const long double hundredths = std::nearbyint(static_cast<long double>(percent) * 100.0L);
    if (!(std::fabs(hundredths) < 1e17L)) {  // beyond any count of files; keeps the cast defined
        value = hundredths < 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
        return true;
    }
    const long long h = static_cast<long long>(hundredths);
    long long whole = h / 100;
    const long long rest = h % 100;  // same sign as h
    if (rest > 50 || (rest == 50 && whole % 2 != 0)) ++whole;
    if (rest < -50 || (rest == -50 && whole % 2 != 0)) --whole;
    if (whole > std::numeric_limits<int>::max()) whole = std::numeric_limits<int>::max();
    if (whole < std::numeric_limits<int>::min()) whole = std::numeric_limits<int>::min();
    value = int(whole);
    return true;
}

void FileWalker::CountFiles() {
    state_.FilesScanned = 0;
    state_.FilesInfected = 0;
    state_.FilesRepaired = 0;
    state_.TotalFiles = 0;
    state_.FilesNotExamined = 0;
    state_.FoldersNotExamined = 0;
    // The backslash is added to the UTF-16 text: in a double-byte code page the last byte of a
    // name can be 0x5C without being a separator.
    const std::wstring wideRoot = AddBackslash(view_.TargetText());
    state_.ScanDisplayPrefix = files_.Narrow(wideRoot) + "...\\";
    if (view_.AllFilesSelected()) {
        state_.ScanPattern = kAllFiles;
        CountFolder(wideRoot);
    } else {
        countOnlyPattern_ = true;
        state_.ExtensionPattern = view_.ExtensionEntryText().substr(0, kExtensionPatternLength);
        state_.ScanPattern = state_.ExtensionPattern;
        CountFolder(wideRoot);
        countOnlyPattern_ = false;
    }
}

void FileWalker::CountFolder(const std::wstring& folder) {
    (void)WalkFolderTree(folder, [this](const std::wstring& level, std::vector<std::wstring>& subfolders) {
        CountFolderLevel(level, subfolders);
        return true;  // the count is never stopped
    });
}

void FileWalker::CountFolderLevel(const std::wstring& folder, std::vector<std::wstring>& subfolders) {
    if (std::unique_ptr<FolderListing> listing = files_.List(folder + Ascii(kAllFiles))) {
        WalkEntry entry;
        while (listing->Next(entry)) {
            view_.LetMessagesRun();
            if (entry.folder) {
                if (IsWalkedFolder(entry)) subfolders.push_back(TrimAtNull(entry.name));
            } else if (!countOnlyPattern_ && !IsUnopenedFile(entry)) {
                ++state_.TotalFiles;
            }
        }
    }  // the listing is closed before the walk goes deeper
    if (countOnlyPattern_) CountPatternFiles(folder);
}

void FileWalker::CountPatternFiles(const std::wstring& folder) {
    std::unique_ptr<FolderListing> listing = files_.List(folder + Ascii(state_.ExtensionPattern));
    if (!listing) return;
    WalkEntry entry;
    while (listing->Next(entry)) {
        if (!IsUnopenedFile(entry)) ++state_.TotalFiles;
    }
}

void FileWalker::ScanFolder(const std::wstring& folder) {
    const std::wstring root = AddBackslash(folder);
    // The caption's prefix in UTF-16 when it is the target's own (a name the code page can't spell
    // stays whole), else as the count left it.
    displayPrefix_ = root + L"...\\";
    if (files_.Narrow(displayPrefix_) != state_.ScanDisplayPrefix) displayPrefix_ = files_.Widen(state_.ScanDisplayPrefix);
    (void)WalkFolderTree(root, [this](const std::wstring& level, std::vector<std::wstring>& subfolders) {
        // Stop is only noticed at an entry; testing it before a folder as well spares the listings
        // of folders that would be opened before the next entry is met, and changes nothing else.
        return !state_.StopRequested && ScanFolderLevel(level, subfolders);
    });
}

bool FileWalker::ScanFolderLevel(const std::wstring& folder, std::vector<std::wstring>& subfolders) {
    // With "*.*" the listing of the files is the listing of the subfolders as well ("*.*" matches
    // every name, as "*" does): one listing per folder serves both passes. The subfolders are
    // still entered only after every file of the folder, and none once the walk is stopped.
    const bool oneListing = state_.ScanPattern == kAllFiles;
    std::uint32_t error = 0;
    if (!oneListing) {
        if (std::unique_ptr<FolderListing> listing = files_.TryList(folder + L'*', error)) {
            WalkEntry entry;
            while (listing->Next(entry)) {
                if (IsWalkedFolder(entry)) subfolders.push_back(TrimAtNull(entry.name));
            }
        } else if (error != 0) {
            NotExamined(folder, error);
            return true;  // the pattern's listing would fail the same way
        }
    }

    if (std::unique_ptr<FolderListing> listing = files_.TryList(folder + Ascii(state_.ScanPattern), error)) {
        WalkEntry entry;
        while (listing->Next(entry)) {
            if (state_.StopRequested) return false;
            if (oneListing && IsWalkedFolder(entry)) subfolders.push_back(TrimAtNull(entry.name));
            if (IsUnopenedFile(entry)) {
                if (entry.placeholder && !entry.link) ++state_.FilesNotExamined;
                continue;
            }
            const std::wstring name = TrimAtNull(entry.name);
            const std::wstring path = folder + name;
            std::string signature;
            if (!files_.ExamineFile(path, entry, signature)) continue;  // a folder, "." or ".."
            view_.ShowCurrentFile(displayPrefix_ + name);
            LazyWholeFile whole(files_, path);
            const FileVerdict verdict = JudgeFile(signature, whole, database_, allowed_);
            FileIdentity identity;
            if (verdict.infected && files_.ExaminedIdentity(path, identity)) identity.crcKnown = whole.KnownCrc(identity.crc);
            files_.EndExamination();
            view_.FileJudged(path);
            if (verdict.infected) HandleHit(path, verdict.virusName, verdict.matchesAnyFile, identity);
            ++state_.FilesScanned;
            UpdateProgress();
            view_.LetMessagesRun();
        }
    } else if (error != 0) {
        NotExamined(folder, error);
    }
    return true;
}

void FileWalker::NotExamined(const std::wstring& folder, std::uint32_t error) {
    ++state_.FoldersNotExamined;
    view_.FolderNotExamined(folder, error);
}

void FileWalker::HandleHit(const std::wstring& path, const std::string& name, bool matchesAnyFile,
                           const FileIdentity& identity) {
    view_.EndProcessByFile(path);
    view_.AddJudgedResultRow(name, path, matchesAnyFile, identity);
    state_.ReportBody += "    Virus Found\t\t\t: " + files_.Narrow(path) + "\r\n";
    if (view_.WarningSoundTicked()) WarningBeep();

    const std::string upper = UpperAscii(name);
    const char* family = upper == kFamilyLoops ? "kspoold" : upper == kFamilyVbDu ? "fluburung" : nullptr;
    if (!family) return;
    ++state_.FilesInfected;
    if (!view_.RepairDataTicked()) return;
    std::wstring repaired = path;
    view_.RepairDocument(repaired, family);
    ++state_.FilesRepaired;
    state_.ReportBody += "    Repaired\t\t\t: " + files_.Narrow(repaired) + "\r\n";
}

void FileWalker::UpdateProgress() {
    int value = 0;
    if (ProgressValue(state_.FilesScanned, state_.TotalFiles, value)) view_.SetProgressValue(value);
}

void FileWalker::WarningBeep() {
    for (std::uint32_t frequency = 1000; frequency <= 2000; frequency += 100) view_.Beep(frequency, 1);
}
