// The quarantine store over an in-memory file system: files in and back out byte for byte, at
// every size around the chunk, under names outside any code page and in deep folders; what the
// stored files look like to the signature; every failure leaves the original where it was and no
// store file behind; damaged, cut-short and foreign files in the store.
#include "remedies/quarantine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/crc32.h"
#include "engine/signature.h"

namespace {

// The store folder every test uses; InReadOnlyStore, Delete and StoreFiles compare a file's parent
// with this exact string.
const std::wstring kStore = L"C:\\Program\\Quarantine";

using Bytes = std::vector<std::uint8_t>;

// Fills the CRC table and streams the whole buffer through one CrcStream. It gives the judged CRC
// that Add compares with the file's bytes.
std::uint32_t Crc32Of(const std::vector<std::uint8_t>& bytes) {
    const clsGetCRC32 table;
    CrcStream crc(table);
    crc.Update(bytes.data(), bytes.size());
    return crc.Value();
}

// Byte i is seed + 7i + i/512, wrapped to 8 bits. With seed 1, byte 0 is 1, byte 1 is 8 and byte
// 512 is 2; another seed gives other content of the same size.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(seed + i * 7 + (i >> 9));
    return bytes;
}

// Empty for a path with no backslash, which is where MakeFolders gives up with NotFound.
std::wstring ParentOf(const std::wstring& path) {
    const std::size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Files and folders in memory, with the failures a real disk has on request.
class MemoryFiles final : public QuarantineFileSystem {
public:
    // File contents by full path; a successful Add moves the original out of here and puts a store
    // file in.
    std::map<std::wstring, Bytes> files;
    // Only "C:" exists at first; every other folder must be inserted by a test or made through
    // MakeFolders.
    std::set<std::wstring> folders{L"C:"};

    // OpenRead and OpenOriginal of these paths fail with InUse; a missing path still gives
    // NotFound first.
    std::set<std::wstring> locked;       // OpenRead: in use
    // Delete, and MarkForDeletion(true) on an original, give AccessDenied for these.
    std::set<std::wstring> undeletable;  // Delete: access denied
    // Reported only through MarkedReadOnly; CreateNew, Rename and Delete ignore it, so the store
    // must ask for it itself.
    std::set<std::wstring> readOnlyFolders;  // marked read-only, whatever they allow
    // Makes CreateNew and Rename into kStore, Delete inside it and MakeFolders of kStore fail with
    // AccessDenied. A kStore that already exists still counts as made.
    bool storeReadOnly = false;          // nothing can be made or renamed in the store folder
    // Bytes that all writers together may still write. A Write larger than what is left fails
    // whole and writes none of it.
    std::uint64_t spaceLeft = ~std::uint64_t(0);
    // Finish fails as DiskFull even after every Write succeeded.
    bool failFlush = false;
    bool failRename = false;
    // Applied in Finish to the middle byte, so each Write succeeds and only a read-back after
    // finishing differs.
    bool corruptWrites = false;          // one byte of every written file changes on its way to the disk
    // The biggest size any Read asked for, over every reader and original since the object was
    // made; never reset.
    std::size_t largestRead = 0;
    // Counted before the lookup, so a missing or locked store file counts too. Reads through
    // OpenOriginal are not counted.
    int storeFileOpens = 0;                          // OpenRead of a .qtn file
    // CreateNew stamps a new tick and Rename carries the source's tick. List reports it, which
    // lets the store tell a replaced store file from an unchanged one.
    std::map<std::wstring, std::uint64_t> modified;  // last write, by a tick per change
    std::uint64_t tick = 0;
    // Now adds 10000000 per call and returns the new value, so after an Add, clock is the value of
    // the last Now call.
    std::uint64_t clock = 132000000000000000ull;
    // Random is a 64-bit linear congruential step from this seed, so each run draws the same
    // sequence.
    std::uint64_t nextRandom = 0x1234;

    // Reads a file's bytes front to back through a reference, so the map entry must outlive the
    // reader. Read always returns true.
    class Reader final : public QuarantineReader {
    public:
        Reader(MemoryFiles& fs, const Bytes& bytes) : fs_(fs), bytes_(bytes) {}
        std::uint64_t Size() override { return bytes_.size(); }
        bool Read(void* buffer, std::size_t size, std::size_t& got) override {
            fs_.largestRead = std::max(fs_.largestRead, size);
            // Clamped to what is left, so at the end got is 0, which is how the caller sees the
            // end.
            got = std::min(size, bytes_.size() - at_);
            if (got) std::memcpy(buffer, bytes_.data() + at_, got);
            at_ += got;
            return true;
        }

    private:
        MemoryFiles& fs_;
        const Bytes& bytes_;
        std::size_t at_ = 0;
    };

    // Appends to the file's bytes in place. What was written before a failed Write stays in the
    // file, so a half-written store file really exists for the store to clean up.
    class Writer final : public QuarantineWriter {
    public:
        Writer(MemoryFiles& fs, Bytes& bytes) : fs_(fs), bytes_(bytes) {}
        QuarantineError Write(const void* data, std::size_t size) override {
            if (size > fs_.spaceLeft) return QuarantineError::DiskFull;
            fs_.spaceLeft -= size;
            const auto* p = static_cast<const std::uint8_t*>(data);
            bytes_.insert(bytes_.end(), p, p + size);
            return QuarantineError::None;
        }
        // A refused flush returns before the corruption, so only a flushed file is changed.
        QuarantineError Finish() override {
            if (fs_.failFlush) return QuarantineError::DiskFull;
            if (fs_.corruptWrites && !bytes_.empty()) bytes_[bytes_.size() / 2] ^= 0x10;
            return QuarantineError::None;
        }

    private:
        MemoryFiles& fs_;
        Bytes& bytes_;
    };

    // NotFound is checked before InUse, so a path that is both missing and locked gives NotFound.
    std::unique_ptr<QuarantineReader> OpenRead(const std::wstring& path, QuarantineError& error) override {
        // The size test keeps compare inside strings shorter than the extension.
        if (path.size() > 4 && path.compare(path.size() - 4, 4, L".qtn") == 0) ++storeFileOpens;
        const auto found = files.find(path);
        error = found == files.end() ? QuarantineError::NotFound : locked.count(path) ? QuarantineError::InUse
                                                                                      : QuarantineError::None;
        if (error != QuarantineError::None) return nullptr;
        return std::make_unique<Reader>(*this, found->second);
    }
    // The file being quarantined: read through the Reader, deleted when closed if marked, as a
    // handle opened with delete access is.
    class Original final : public QuarantineOriginal {
    public:
        // Reads through a Reader over the map's own vector. std::map never moves an element when
        // other keys are inserted or erased, so the reference holds until this path is erased.
        Original(MemoryFiles& fs, std::wstring path) : fs_(fs), path_(std::move(path)), reader_(fs, fs.files[path_]) {}
        // The file goes only if still marked when the handle closes, as with delete-on-close; a
        // refused or withdrawn mark leaves it. Closing also ends its entry in openOriginals.
        ~Original() override {
            if (marked_) fs_.files.erase(path_);
            fs_.openOriginals.erase(path_);
        }
        std::uint64_t Size() override { return reader_.Size(); }
        bool Read(void* buffer, std::size_t size, std::size_t& got) override { return reader_.Read(buffer, size, got); }
        // A path with no recorded facts gives default-constructed facts.
        QuarantineFileFacts Facts() override {
            const auto found = fs_.facts.find(path_);
            return found == fs_.facts.end() ? QuarantineFileFacts() : found->second;
        }
        // Only turning the mark on can fail; turning it off always clears it.
        QuarantineError MarkForDeletion(bool on) override {
            if (on && fs_.undeletable.count(path_)) return QuarantineError::AccessDenied;
            marked_ = on;
            return QuarantineError::None;
        }
        // A path without a stored identity gives a default one. The return is the identity's known
        // flag, so one stored with known false also reports failure.
        bool Identity(FileIdentity& identity) override {
            const auto found = fs_.identities.find(path_);
            identity = found == fs_.identities.end() ? FileIdentity() : found->second;
            return identity.known;
        }

    private:
        MemoryFiles& fs_;
        std::wstring path_;
        Reader reader_;
        bool marked_ = false;
    };

    // Written by SetFacts, read by Original::Facts and moved by Rename along with the file.
    std::map<std::wstring, QuarantineFileFacts> facts;  // of the files, as SetFacts left them
    // Filled by tests; the fake itself never changes it.
    std::map<std::wstring, FileIdentity> identities;    // what identifies each file, as its open tells
    // Paths with an Original alive; empty again once every such handle is destroyed.
    std::set<std::wstring> openOriginals;               // open through OpenOriginal: nobody writes them

    // Same lookups and errors as OpenRead, but not counted as a store-file open. The path stays in
    // openOriginals until the returned handle is destroyed.
    std::unique_ptr<QuarantineOriginal> OpenOriginal(const std::wstring& path, QuarantineError& error) override {
        const auto found = files.find(path);
        error = found == files.end() ? QuarantineError::NotFound : locked.count(path) ? QuarantineError::InUse
                                                                                      : QuarantineError::None;
        if (error != QuarantineError::None) return nullptr;
        openOriginals.insert(path);
        return std::make_unique<Original>(*this, path);
    }
    // Only an existing file takes facts, and they replace any earlier facts whole.
    QuarantineError SetFacts(const std::wstring& path, const QuarantineFileFacts& given) override {
        if (!files.count(path)) return QuarantineError::NotFound;
        facts[path] = given;
        return QuarantineError::None;
    }
    // True for a file or a folder of the name, so Restore's check covers both.
    bool Exists(const std::wstring& path) override { return files.count(path) > 0 || folders.count(path) > 0; }
    // Refusals come in this order: read-only store, missing parent folder, then any file or folder
    // of the name. A created file exists at once, empty and with a new tick, before any byte is
    // written.
    std::unique_ptr<QuarantineWriter> CreateNew(const std::wstring& path, QuarantineError& error) override {
        error = QuarantineError::None;
        if (InReadOnlyStore(path)) error = QuarantineError::AccessDenied;
        else if (!folders.count(ParentOf(path))) error = QuarantineError::NotFound;
        else if (files.count(path) || folders.count(path)) error = QuarantineError::Exists;
        if (error != QuarantineError::None) return nullptr;
        modified[path] = ++tick;
        return std::make_unique<Writer>(*this, files[path]);
    }
    // Never replaces a file at the destination. The bytes, the tick and any facts move to the new
    // name, and the old name is gone.
    QuarantineError Rename(const std::wstring& from, const std::wstring& to) override {
        if (failRename || InReadOnlyStore(to)) return QuarantineError::AccessDenied;
        if (files.count(to)) return QuarantineError::Exists;
        const auto found = files.find(from);
        if (found == files.end()) return QuarantineError::NotFound;
        Bytes bytes = std::move(found->second);
        files.erase(found);
        files[to] = std::move(bytes);
        modified[to] = modified[from];
        if (facts.count(from)) {
            facts[to] = facts[from];
            facts.erase(from);
        }
        return QuarantineError::None;
    }
    // Only files are deleted, so a folder path gives NotFound. Any file directly in a read-only
    // kStore is refused, the index included.
    QuarantineError Delete(const std::wstring& path) override {
        if (undeletable.count(path) || (storeReadOnly && ParentOf(path) == kStore)) return QuarantineError::AccessDenied;
        return files.erase(path) ? QuarantineError::None : QuarantineError::NotFound;
    }
    // Makes parents first by recursion: from {"C:"}, "C:\\Program\\Quarantine" makes "C:\\Program"
    // and then itself. A file in the way gives AccessDenied, and a chain that reaches no existing
    // folder gives NotFound with nothing inserted.
    QuarantineError MakeFolders(const std::wstring& folder) override {
        if (folders.count(folder)) return QuarantineError::None;
        if (files.count(folder) || (storeReadOnly && folder == kStore)) return QuarantineError::AccessDenied;
        const std::wstring parent = ParentOf(folder);
        if (parent.empty()) return QuarantineError::NotFound;
        const QuarantineError error = MakeFolders(parent);
        if (error == QuarantineError::None) folders.insert(folder);
        return error;
    }
    bool MarkedReadOnly(const std::wstring& folder) override { return readOnlyFolders.count(folder) > 0; }
    // Lists only files directly in the folder, in the map's path order, each with its name
    // relative to the folder, its size and its last-write tick. Folders are never listed.
    std::vector<QuarantineListing> List(const std::wstring& folder) override {
        std::vector<QuarantineListing> listed;
        for (const auto& f : files)
            if (ParentOf(f.first) == folder)
                listed.push_back({f.first.substr(folder.size() + 1), f.second.size(), modified[f.first]});
        return listed;
    }
    std::uint64_t Now() override { return clock += 10000000; }
    std::uint64_t Random() override { return nextRandom = nextRandom * 6364136223846793005ull + 1442695040888963407ull; }

    // Every file directly in kStore except the index, leftovers and foreign names included, so an
    // empty result means no store file of any kind.
    std::vector<std::wstring> StoreFiles() const {
        std::vector<std::wstring> names;
        for (const auto& f : files) {
            const bool index = f.first == kStore + L"\\" + QuarantineStore::kIndexName;
            if (ParentOf(f.first) == kStore && !index) names.push_back(f.first);
        }
        return names;
    }

private:
    bool InReadOnlyStore(const std::wstring& path) const { return storeReadOnly && ParentOf(path) == kStore; }
};

// Bytes of a store file's content region, for checks of what the store keeps.
const Bytes& OnlyStoreFile(const MemoryFiles& fs) {
    // Expects exactly one. With none it returns a static empty buffer, so the caller still gets a
    // reference to read.
    const std::vector<std::wstring> names = fs.StoreFiles();
    EXPECT_EQ(names.size(), 1u);
    static const Bytes none;
    return names.empty() ? none : fs.files.at(names[0]);
}

// True when needle occurs as one run of bytes anywhere in haystack.
bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

}  // namespace

TEST(QuarantineStore, EveryFileComesBackByteForByte) {
    constexpr std::size_t kChunk = QuarantineStore::kChunk;
    // Appends 24-character components until the path reaches 300. From the 7 characters of
    // "C:\\Data", 13 of them make 319, and "\\deep.exe" brings it to 328.
    const std::wstring deep = [] {
        std::wstring path = L"C:\\Data";
        while (path.size() < 300) path += L"\\folder-with-a-long-name";
        return path + L"\\deep.exe";
    }();
    const struct {
        std::wstring path;
        std::size_t size;
    } cases[] = {
        {L"C:\\Data\\empty.txt", 0},
        {L"C:\\Data\\one.bin", 1},
        {L"C:\\Data\\small.bat", 511},
        {L"C:\\Data\\a.exe", 512},
        {L"C:\\Data\\\x0416\x0443\x043A \x4E2D\x6587.exe", 23001},
        {deep, 5000},
        {L"C:\\Data\\chunk-1.bin", kChunk - 1},
        {L"C:\\Data\\chunk.bin", kChunk},
        {L"C:\\Data\\chunk+1.bin", kChunk + 1},
        {L"C:\\Data\\three chunks.bin", 3 * kChunk + 5},
    };
    MemoryFiles fs;
    std::uint8_t seed = 1;
    for (const auto& c : cases) {
        // Narrowed character by character and cut at 60 only to label a failure.
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()).substr(0, 60) + " " + std::to_string(c.size));
        // Each case starts from an empty disk, so the single store file the checks look at is this
        // case's.
        fs.files.clear();
        fs.folders = {L"C:"};
        ASSERT_EQ(fs.MakeFolders(ParentOf(c.path)), QuarantineError::None);
        // seed++ gives each case its own content.
        const Bytes original = Pattern(c.size, seed++);
        fs.files[c.path] = original;
        QuarantineStore store(fs, kStore);

        ASSERT_EQ(store.Add(c.path, "W32.TEST.A"), QuarantineFailure::None);
        EXPECT_FALSE(fs.files.count(c.path)) << "the original goes once the copy is verified";
        const Bytes& stored = OnlyStoreFile(fs);
        // Nothing of the original is recognisable, and the small-file signature is never the store's.
        ASSERT_GE(stored.size(), quarantine_format::kMinimumHeader + c.size);
        // The byte just before the signature's first sample position must not be zero.
        EXPECT_NE(stored[SamplePositions[0] - 1], 0);
        EXPECT_NE(SignatureFromHead(stored.data(), stored.size()), kSmallFileSignature);
        // Only files of 64 bytes and more are checked: neither their first nor their last 32 bytes
        // may appear in the store file as one run.
        if (c.size >= 64) {
            EXPECT_FALSE(Contains(stored, Bytes(original.begin(), original.begin() + 32)));
            EXPECT_FALSE(Contains(stored, Bytes(original.end() - 32, original.end())));
        }

        const std::vector<QuarantineEntry> entries = store.List();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_FALSE(entries[0].damaged);
        EXPECT_EQ(entries[0].record.originalPath, c.path);
        EXPECT_EQ(entries[0].record.virusName, "W32.TEST.A");
        EXPECT_EQ(entries[0].record.size, c.size);
        // The record's time is the last Now value, so the store reads the clock for the record and
        // not after it.
        EXPECT_EQ(entries[0].record.time, fs.clock);

        // The folders of the original are gone too: Restore makes them again.
        fs.folders = {L"C:", L"C:\\Program", kStore};
        // Only C:, C:\\Program and the store folder remain, so Restore must make the original's
        // folders again.
        ASSERT_EQ(store.Restore(entries[0], c.path), RestoreResult::Restored);
        ASSERT_TRUE(fs.files.count(c.path));
        EXPECT_TRUE(fs.files.at(c.path) == original) << "byte for byte";
        EXPECT_TRUE(fs.StoreFiles().empty()) << "the entry goes once the file is back";
        // largestRead is never reset, so the bound covers every case so far, the three-chunk file
        // included.
        EXPECT_LE(fs.largestRead, kChunk) << "memory bounded by one chunk";
    }
}

TEST(QuarantineStore, TwoAddsOfTheSameBytesDifferInTheStore) {
    MemoryFiles fs;
    fs.folders.insert(L"C:\\D");
    // Both files get the same 30000 bytes.
    fs.files[L"C:\\D\\a"] = fs.files[L"C:\\D\\b"] = Pattern(30000, 9);
    QuarantineStore store(fs, kStore);
    ASSERT_EQ(store.Add(L"C:\\D\\a", "X"), QuarantineFailure::None);
    ASSERT_EQ(store.Add(L"C:\\D\\b", "X"), QuarantineFailure::None);
    const std::vector<std::wstring> names = fs.StoreFiles();
    ASSERT_EQ(names.size(), 2u);
    const Bytes& a = fs.files.at(names[0]);
    const Bytes& b = fs.files.at(names[1]);
    // The head signatures of the two store files differ although the content is the same.
    EXPECT_NE(SignatureFromHead(a.data(), a.size()), SignatureFromHead(b.data(), b.size()))
        << "one signature made from a stored file matches no other";
    const std::vector<QuarantineEntry> entries = store.List();
    ASSERT_EQ(entries.size(), 2u);
    // The entries come back in the order of the Adds, while the fake lists files in path order.
    EXPECT_EQ(entries[0].record.originalPath, L"C:\\D\\a") << "in the order they were added";
    EXPECT_EQ(entries[1].record.originalPath, L"C:\\D\\b");
}

TEST(QuarantineStore, RestoreNeverOverwrites) {
    MemoryFiles fs;
    fs.folders.insert(L"C:\\D");
    const Bytes original = Pattern(4000, 3);
    fs.files[L"C:\\D\\x.exe"] = original;
    QuarantineStore store(fs, kStore);
    ASSERT_EQ(store.Add(L"C:\\D\\x.exe", "X"), QuarantineFailure::None);
    const Bytes newer = Pattern(10, 77);
    fs.files[L"C:\\D\\x.exe"] = newer;  // a file of the same name came back meanwhile

    const QuarantineEntry entry = store.List().at(0);
    EXPECT_EQ(store.Restore(entry, L"C:\\D\\x.exe"), RestoreResult::TargetExists);
    EXPECT_TRUE(fs.files.at(L"C:\\D\\x.exe") == newer);
    EXPECT_EQ(fs.StoreFiles().size(), 1u) << "the entry stays";
    // A folder of the target name blocks a restore just as a file does.
    fs.folders.insert(L"C:\\D\\x.exe.d");
    EXPECT_EQ(store.Restore(entry, L"C:\\D\\x.exe.d"), RestoreResult::TargetExists) << "a folder of the name";

    // "C:\\Other" does not exist, so Restore makes it, leaves the newer file alone and removes the
    // entry.
    ASSERT_EQ(store.Restore(entry, L"C:\\Other\\x (restored).exe"), RestoreResult::Restored);
    EXPECT_TRUE(fs.files.at(L"C:\\Other\\x (restored).exe") == original);
    EXPECT_TRUE(fs.files.at(L"C:\\D\\x.exe") == newer);
    EXPECT_TRUE(fs.StoreFiles().empty());
}

TEST(QuarantineStore, AFailureLeavesTheOriginalAndNoStoreFile) {
    const std::wstring path = L"C:\\D\\x.exe";
    const struct {
        const char* what;
        void (*arrange)(MemoryFiles&);
        QuarantineFailure expected;
    } cases[] = {
        {"locked", [](MemoryFiles& fs) { fs.locked.insert(L"C:\\D\\x.exe"); }, QuarantineFailure::Unreadable},
        {"store not writable", [](MemoryFiles& fs) { fs.storeReadOnly = true; }, QuarantineFailure::StoreNotWritable},
        {"store folder exists read-only",
         [](MemoryFiles& fs) {
             // The store folder already exists, so MakeFolders accepts it and the refusal has to
             // come from CreateNew.
             fs.folders.insert(L"C:\\Program");
             fs.folders.insert(kStore);
             fs.storeReadOnly = true;
         },
         QuarantineFailure::StoreNotWritable},
        {"store folder marked read-only",
         [](MemoryFiles& fs) {
             // Only MarkedReadOnly reports this folder; every write into it would succeed.
             fs.folders.insert(L"C:\\Program");
             fs.folders.insert(kStore);
             fs.readOnlyFolders.insert(kStore);
         },
         QuarantineFailure::StoreNotWritable},
        {"a file where the store folder should be",
         [](MemoryFiles& fs) {
             // A file at the store's path makes MakeFolders give AccessDenied.
             fs.folders.insert(L"C:\\Program");
             fs.files[kStore] = Bytes(3, 1);
         },
         QuarantineFailure::StoreNotWritable},
        {"disk full in the header", [](MemoryFiles& fs) { fs.spaceLeft = 100; }, QuarantineFailure::DiskFull},
        {"disk full in the content", [](MemoryFiles& fs) { fs.spaceLeft = 600000; }, QuarantineFailure::DiskFull},
        {"disk full at the trailer", [](MemoryFiles& fs) { fs.spaceLeft = 512 + 1500000 + 4; }, QuarantineFailure::DiskFull},
        {"flush refused", [](MemoryFiles& fs) { fs.failFlush = true; }, QuarantineFailure::DiskFull},
        {"the copy reads back differently", [](MemoryFiles& fs) { fs.corruptWrites = true; },
         QuarantineFailure::NotVerified},
        {"rename refused", [](MemoryFiles& fs) { fs.failRename = true; }, QuarantineFailure::StoreNotWritable},
        {"original can't be deleted", [](MemoryFiles& fs) { fs.undeletable.insert(L"C:\\D\\x.exe"); },
         QuarantineFailure::NotRemovable},
    };
    // The same 1500000-byte original for every case; each case builds a fresh disk.
    const Bytes original = Pattern(1500000, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFiles fs;
        fs.folders.insert(L"C:\\D");
        fs.files[path] = original;
        c.arrange(fs);
        QuarantineStore store(fs, kStore);
        EXPECT_EQ(store.Add(path, "X"), c.expected);
        // In every case the original keeps all its bytes, and StoreFiles, which also sees
        // temporary files, must be empty.
        ASSERT_TRUE(fs.files.count(path));
        EXPECT_TRUE(fs.files.at(path) == original);
        EXPECT_TRUE(fs.StoreFiles().empty()) << "no copy and no half-written file left";
    }
    MemoryFiles fs;
    // A missing original fails as Unreadable before the store folder is made.
    EXPECT_EQ(QuarantineStore(fs, kStore).Add(L"C:\\D\\gone.exe", "X"), QuarantineFailure::Unreadable);
    EXPECT_FALSE(fs.folders.count(kStore)) << "nothing made for a file that isn't there";
}

TEST(QuarantineStore, DamagedForeignAndCutShortFilesAreListedAsDamaged) {
    MemoryFiles fs;
    fs.folders.insert(L"C:\\D");
    QuarantineStore store(fs, kStore);
    Bytes good;
    for (const wchar_t* name : {L"a", L"b"}) {
        fs.files[std::wstring(L"C:\\D\\") + name] = Pattern(3000, 1);
        ASSERT_EQ(store.Add(std::wstring(L"C:\\D\\") + name, "X"), QuarantineFailure::None);
    }
    // Two good entries are made. The first one's bytes serve as a template and its file is
    // removed; the second stays as the one intact entry.
    const std::vector<std::wstring> names = fs.StoreFiles();
    good = fs.files.at(names[0]);
    fs.files.erase(names[0]);
    const std::wstring intact = names[1];

    QuarantineRecord longRecord;
    longRecord.originalPath = L"C:\\" + std::wstring(5000, L'x');
    longRecord.virusName = "LONG";
    // A 5003-character path and the name "LONG" give a header of 512 + 2·5003 + 4 + 4 = 10526
    // bytes, cut here to 4100.
    Bytes claimsMore = quarantine_format::Header(longRecord, 1);  // a valid header longer than a first read
    claimsMore.resize(4100);

    // A copy of the template with the low bit of one byte flipped.
    auto changed = [&](std::size_t at) {
        Bytes b = good;
        b[at] ^= 1;
        return b;
    };
    const struct {
        const wchar_t* name;
        Bytes bytes;
        bool damaged;
    } cases[] = {
        {L"readme.txt", Bytes{'h', 'i'}, true},                        // foreign
        {L"0000000000000001.qtn", Bytes(), true},                       // empty
        {L"0000000000000002.qtn", Bytes(good.begin(), good.end() - 1), true},  // cut short
        {L"0000000000000003.qtn", Bytes(good.begin(), good.begin() + 40), true},
        {L"0000000000000004.qtn", changed(520), true},                  // in the path
        {L"0000000000000005.qtn", changed(12), true},                   // the header's length
        {L"0000000000000006.qtn", Bytes(5000, 0), true},
        {L"0000000000000007.qtn", claimsMore, true},
        // An add that never finished (a .tmp file) is cleaned up, not listed: see LeftoversOfACrashedAdd.
        {L"0000000000000009.qtn", changed(good.size() - 100), false},  // in the content: seen on restore
        {L"000000000000000A.qtn", changed(good.size() - 2), false},    // in the trailer
    };
    // Written straight into the store folder, past Add.
    for (const auto& c : cases) fs.files[kStore + L"\\" + c.name] = c.bytes;

    const std::vector<QuarantineEntry> entries = store.List();
    // Every case is listed, damaged or not, plus the intact entry.
    ASSERT_EQ(entries.size(), std::size(cases) + 1);
    EXPECT_EQ(kStore + L"\\" + entries[0].file, intact) << "complete entries first";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const QuarantineEntry& e) { return e.file == c.name; });
        ASSERT_NE(found, entries.end());
        EXPECT_EQ(found->damaged, c.damaged);
        // Nothing is written for a damaged store file, and it stays in the store.
        EXPECT_EQ(store.Restore(*found, L"C:\\R\\out"), RestoreResult::Damaged);
        EXPECT_FALSE(fs.files.count(L"C:\\R\\out"));
        EXPECT_TRUE(fs.files.count(kStore + L"\\" + c.name));
    }
    // Delete takes any of them for good.
    for (const QuarantineEntry& e : entries) EXPECT_EQ(store.Remove(e), QuarantineError::None);
    EXPECT_TRUE(fs.StoreFiles().empty());
}

TEST(QuarantineStore, RestoreFailuresLeaveTheEntryAndNoPartialFile) {
    const struct {
        const char* what;
        void (*arrange)(MemoryFiles&);
        RestoreResult expected;
        bool entryKept;
    } cases[] = {
        {"disk full", [](MemoryFiles& fs) { fs.spaceLeft = 1000; }, RestoreResult::DiskFull, true},
        {"the restored file reads back differently", [](MemoryFiles& fs) { fs.corruptWrites = true; },
         RestoreResult::NotVerified, true},
        {"a file in the way of the folder", [](MemoryFiles& fs) { fs.files[L"C:\\R"] = Bytes(1, 1); },
         RestoreResult::TargetNotWritable, true},
        {"the store file can't be deleted", [](MemoryFiles& fs) { fs.storeReadOnly = true; }, RestoreResult::EntryKept,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFiles fs;
        fs.folders.insert(L"C:\\D");
        const Bytes original = Pattern(5000, 8);
        fs.files[L"C:\\D\\x"] = original;
        QuarantineStore store(fs, kStore);
        ASSERT_EQ(store.Add(L"C:\\D\\x", "X"), QuarantineFailure::None);
        const QuarantineEntry entry = store.List().at(0);
        // The failure is arranged only after Add, so only Restore meets it. A file at "C:\\R"
        // stops the target folder from being made, and a read-only store refuses the store file's
        // deletion after the file is written.
        c.arrange(fs);
        EXPECT_EQ(store.Restore(entry, L"C:\\R\\x"), c.expected);
        EXPECT_EQ(fs.StoreFiles().size(), c.entryKept ? 1u : 0u);
        // Only EntryKept leaves a restored file; every other failure leaves none at the target.
        if (c.expected == RestoreResult::EntryKept) {
            EXPECT_TRUE(fs.files.at(L"C:\\R\\x") == original);
        } else {
            EXPECT_FALSE(fs.files.count(L"C:\\R\\x"));
        }
    }
}

// The list keeps the records in an index: a second list opens no store file; a store file that
// changed, a new one and a damaged index are read afresh.
TEST(QuarantineStore, TheIndexSparesOpeningUnchangedFiles) {
    MemoryFiles fs;
    fs.folders.insert(L"C:\\D");
    QuarantineStore store(fs, kStore);
    for (int i = 0; i < 5; ++i) {
        const std::wstring path = L"C:\\D\\f" + std::to_wstring(i);
        fs.files[path] = Pattern(1000 + i, std::uint8_t(i));
        ASSERT_EQ(store.Add(path, "N" + std::to_string(i)), QuarantineFailure::None);
    }
    // 700 bytes of 1 with a .qtn name, which the store cannot read as a header; it lists as
    // damaged, after the sound entries.
    fs.files[kStore + L"\\junk.qtn"] = Bytes(700, 1);
    auto summary = [](const std::vector<QuarantineEntry>& entries) {
        std::vector<std::string> lines;
        for (const QuarantineEntry& e : entries)
            lines.push_back(e.damaged ? "damaged" : e.record.virusName + " " + std::to_string(e.record.size));
        return lines;
    };
    const std::vector<std::string> expected = {"N0 1000", "N1 1001", "N2 1002", "N3 1003", "N4 1004", "damaged"};
    const std::wstring index = kStore + L"\\" + QuarantineStore::kIndexName;

    fs.storeFileOpens = 0;
    EXPECT_EQ(summary(store.List()), expected);
    // The first list opens the five store files and the junk one, and writes the index.
    EXPECT_EQ(fs.storeFileOpens, 6) << "the first list reads every header";
    ASSERT_TRUE(fs.files.count(index));
    fs.storeFileOpens = 0;
    // A new store object over the same disk takes everything from the index.
    EXPECT_EQ(summary(QuarantineStore(fs, kStore).List()), expected);
    EXPECT_EQ(fs.storeFileOpens, 0) << "unchanged files are taken from the index";
    // Nor does the index carry the signature of every small file, however few its lines.
    EXPECT_NE(SignatureFromHead(fs.files[index].data(), fs.files[index].size()), kSmallFileSignature);
    // Without the index, a store over a missing folder lists nothing, and the first store builds
    // its list again.
    fs.files.erase(index);
    EXPECT_TRUE(QuarantineStore(fs, L"C:\\Empty").List().empty());
    ASSERT_EQ(store.List().size(), 6u);

    // A store file replaced by another of the same name: its last write tells.
    const std::wstring first = kStore + L"\\" + store.List()[0].file;
    // Replaced by 10 bytes with a newer tick: only this file is opened again, and it now lists as
    // damaged after the others.
    fs.files[first] = Bytes(10, 2);
    fs.modified[first] = ++fs.tick;
    fs.storeFileOpens = 0;
    EXPECT_EQ(summary(store.List()), (std::vector<std::string>{"N1 1001", "N2 1002", "N3 1003", "N4 1004", "damaged", "damaged"}));
    EXPECT_EQ(fs.storeFileOpens, 1);

    // A damaged or foreign index is no index: every header is read, and it is written anew.
    for (std::size_t at : {std::size_t(3), std::size_t(520), fs.files[index].size() - 1}) {
        SCOPED_TRACE(at);
        // Bit 0x40 is flipped at byte 3, at 520 and at the last byte. Each time the next List
        // opens all six store files and writes a fresh index that the List after it uses.
        fs.files[index][at] ^= 0x40;
        fs.storeFileOpens = 0;
        EXPECT_EQ(store.List().size(), 6u);
        EXPECT_EQ(fs.storeFileOpens, 6);
        fs.storeFileOpens = 0;
        EXPECT_EQ(store.List().size(), 6u);
        EXPECT_EQ(fs.storeFileOpens, 0);
    }
    // An index cut to 10 bytes is ignored likewise.
    fs.files[index].resize(10);
    EXPECT_EQ(store.List().size(), 6u);

    // A store file another program holds for a moment is listed as in use, not as damaged, and
    // not remembered so; listed from the index it restores as in use.
    const std::wstring held = kStore + L"\\" + store.List()[0].file;
    // The lock is only seen by an open. Served from the index, the list is unchanged and still
    // ends with a damaged entry.
    fs.locked.insert(held);
    EXPECT_TRUE(store.List().back().damaged);
    // Restore has to open the store file and reports InUse.
    EXPECT_EQ(store.Restore(store.List()[0], L"C:\\R\\held"), RestoreResult::InUse);
    // With the index gone, every header is read: the held file lists as in use, not as damaged.
    fs.files.erase(index);
    const std::vector<QuarantineEntry> whileHeld = store.List();
    EXPECT_EQ(std::count_if(whileHeld.begin(), whileHeld.end(), [](const QuarantineEntry& e) { return e.inUse; }), 1);
    for (const QuarantineEntry& e : whileHeld) EXPECT_EQ(e.inUse, kStore + L"\\" + e.file == held);
    // Once released it lists as sound again in first place, so the in-use state was not kept in
    // the index.
    fs.locked.clear();
    EXPECT_FALSE(store.List()[0].damaged);
    EXPECT_EQ(kStore + L"\\" + store.List()[0].file, held);

    // Entries that went leave the index; none of it is ever listed.
    for (const QuarantineEntry& e : store.List()) ASSERT_EQ(store.Remove(e), QuarantineError::None);
    // The index file itself remains but is never an entry.
    EXPECT_TRUE(store.List().empty());
    EXPECT_TRUE(fs.StoreFiles().empty());
}

TEST(QuarantineFormat, HeaderRoundTripWithLargeSizesAndAnyCharacters) {
    QuarantineRecord record;
    record.originalPath = L"\\\\server\\share\\\x00E9\x4E2D\xD83D\xDE00.exe";  // a pair of surrogates as Windows has them
    // Six bytes, a semicolon among them, stored exactly as given.
    record.virusName = std::string("N\xE4ME;", 6);
    record.size = (std::uint64_t(1) << 32) + 3;  // beyond 4 GiB
    record.time = 0x01DA000012345678ull;
    const Bytes header = quarantine_format::Header(record, 0xABCDEF);
    // The header is 512 fixed bytes, two bytes per path unit, the name's bytes and 4 more. Here 23
    // units give 512 + 46 + 6 + 4 = 568.
    EXPECT_EQ(header.size(), 512 + 2 * record.originalPath.size() + 6 + 4);
    // The fixed fields end at 76 (the original's attributes and times since format 2).
    EXPECT_EQ(std::count(header.begin() + 76, header.begin() + 512, 0), 0) << "the filler is never 0";
    QuarantineRecord back;
    std::uint64_t key = 0;
    std::size_t length = 0;
    // ReadHeader gives back the record, the key and the header's length.
    ASSERT_TRUE(quarantine_format::ReadHeader(header.data(), header.size(), back, key, length));
    EXPECT_EQ(length, header.size());
    EXPECT_EQ(key, 0xABCDEFu);
    EXPECT_EQ(back.size, record.size);
    EXPECT_EQ(back.time, record.time);
    EXPECT_EQ(back.virusName, record.virusName);
    // The whole path is compared only where wchar_t is 2 bytes. Elsewhere only the first 17 units
    // are compared: the 15 ASCII ones and the two characters before the surrogate pair.
    if (sizeof(wchar_t) == 2) {
        EXPECT_EQ(back.originalPath, record.originalPath);
    }
    EXPECT_EQ(back.originalPath.substr(0, 17), record.originalPath.substr(0, 17));
    // Any buffer shorter than the header is refused: none, 8, 60 and one byte short.
    for (std::size_t cut : {std::size_t(0), std::size_t(8), std::size_t(60), header.size() - 1})
        EXPECT_FALSE(quarantine_format::ReadHeader(header.data(), cut, back, key, length)) << cut;
}

TEST(QuarantineStore, NotQuarantinedTextCountsEachReason) {
    std::int32_t none[kQuarantineFailureKinds] = {};
    // All zero gives no text at all.
    EXPECT_EQ(NotQuarantinedText(none), "");
    // One file takes the singular wording.
    std::int32_t one[kQuarantineFailureKinds] = {0, 1, 0, 0, 0, 0};
    EXPECT_EQ(NotQuarantinedText(one),
              "1 file could not be moved to the quarantine and stayed where it was, still listed:\r\n"
              "\r\n1: in use, missing or access denied");
    // Slot 0 is never counted: 2 + 1 + 1 + 3 give 7, the 5 in slot 0 shows nowhere, and the zero
    // in slot 4 gives no line.
    std::int32_t several[kQuarantineFailureKinds] = {5, 2, 1, 1, 0, 3};
    EXPECT_EQ(NotQuarantinedText(several),
              "7 files could not be moved to the quarantine and stayed where they were, still listed:\r\n"
              "\r\n2: in use, missing or access denied\r\n1: the Quarantine folder cannot be written"
              "\r\n1: the disk is full\r\n3: the original could not be deleted");
    // Seven initialisers mean kQuarantineFailureKinds is at least seven; slot 6 has its own line.
    std::int32_t changed[kQuarantineFailureKinds] = {0, 0, 0, 0, 0, 0, 2};
    EXPECT_EQ(NotQuarantinedText(changed),
              "2 files could not be moved to the quarantine and stayed where they were, still listed:\r\n"
              "\r\n2: changed since it was found: scan it again");
}

// Only the file that was judged goes into the store: another file put at its path, or the same
// file with other content, stays as it is and leaves nothing in the store.
TEST(QuarantineStore, OnlyTheFileThatWasJudgedIsMoved) {
    // The identity the file had when judged: volume, index, size and last write.
    FileIdentity judged;
    judged.known = true;
    judged.volume = 7;
    judged.index = 42;
    judged.size = 3000;
    judged.lastWrite = 1000;
    const struct {
        const char* what;
        bool judgedKnown;
        bool crcOfTheContent;  // the judged CRC is that of the bytes at the path
        bool identityKnown;    // the open tells what identifies the file
        std::uint64_t indexNow;
        QuarantineFailure result;
    } cases[] = {
        {"the file that was judged", true, true, true, 42, QuarantineFailure::None},
        {"another file at its path", true, true, true, 43, QuarantineFailure::Changed},
        {"the same file with other content", true, false, true, 42, QuarantineFailure::Changed},
        {"a file the open can't identify", true, true, false, 42, QuarantineFailure::Changed},
        {"a row that nothing identified", false, false, false, 43, QuarantineFailure::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFiles fs;
        fs.folders.insert(L"C:\\D");
        const std::wstring path = L"C:\\D\\x.exe";
        fs.files[path] = Pattern(3000, 9);
        // What the open tells now, differing from the judged identity only in index and known.
        FileIdentity now = judged;
        now.index = c.indexNow;
        now.known = c.identityKnown;
        // Only a known identity is stored; otherwise Identity reports none.
        if (c.identityKnown) fs.identities[path] = now;
        // A row with nothing judged carries a default identity and no CRC, and Add then moves the
        // file without comparing.
        FileIdentity row = c.judgedKnown ? judged : FileIdentity();
        row.crcKnown = c.judgedKnown;
        // The row's CRC is the content's own or one bit off.
        row.crc = c.crcOfTheContent ? Crc32Of(fs.files[path]) : Crc32Of(fs.files[path]) ^ 1u;
        QuarantineStore store(fs, kStore);
        // With a judged row, Add needs a known identity with the same index and a matching CRC;
        // any difference gives Changed.
        EXPECT_EQ(store.Add(path, "W32.X", row), c.result);
        const bool moved = c.result == QuarantineFailure::None;
        EXPECT_EQ(fs.files.count(path), moved ? 0u : 1u);
        if (!moved) {
            EXPECT_EQ(fs.files[path], Pattern(3000, 9)) << "untouched";
        }
        EXPECT_EQ(fs.StoreFiles().size(), moved ? 1u : 0u);
    }
}

namespace {

// A store file of `fs` rewritten with another record path (the content and key kept), as a
// crafted or foreign store file would name it; `format` 1 drops the facts as the older store did.
void RewriteRecord(MemoryFiles& fs, const std::wstring& storeFile, const std::wstring& path, std::uint32_t format = 2) {
    Bytes& bytes = fs.files.at(storeFile);
    QuarantineRecord record;
    std::uint64_t key = 0;
    std::size_t length = 0;
    // length is the old header's length, so the bytes after it are kept as they are.
    ASSERT_TRUE(quarantine_format::ReadHeader(bytes.data(), bytes.size(), record, key, length));
    record.originalPath = path;
    // Rebuilt with the same key; format 1 leaves the facts out.
    Bytes rewritten = quarantine_format::Header(record, key, format);
    rewritten.insert(rewritten.end(), bytes.begin() + std::ptrdiff_t(length), bytes.end());
    bytes = rewritten;
    // A new tick makes List read this file again instead of serving the index's old record.
    fs.modified[storeFile] = ++fs.tick;
}

}  // namespace

// The original's attributes and three times go into the store and come back with the file; a
// store file of the older format (without them) still lists and restores.
TEST(QuarantineStore, AttributesAndTimesComeBackAndOldStoreFilesStillRestore) {
    MemoryFiles fs;
    fs.folders.insert(L"C:\\D");
    const Bytes original = Pattern(3000, 5);
    fs.files[L"C:\\D\\x.exe"] = original;
    QuarantineFileFacts facts;
    facts.known = true;
    facts.attributes = 0x1 | 0x2 | 0x20;  // read-only, hidden, archive
    facts.created = 130000000000000000ull;
    facts.accessed = 131000000000000000ull;
    facts.written = 130500000000000000ull;
    // Facts recorded for the original before Add reads them through its handle.
    fs.facts[L"C:\\D\\x.exe"] = facts;
    QuarantineStore store(fs, kStore);
    ASSERT_EQ(store.Add(L"C:\\D\\x.exe", "X"), QuarantineFailure::None);
    EXPECT_FALSE(fs.files.count(L"C:\\D\\x.exe"));
    for (int pass = 0; pass < 2; ++pass) {  // read from the header, then from the index
        const QuarantineEntry entry = store.List().at(0);
        EXPECT_TRUE(entry.record.facts.known);
        EXPECT_EQ(entry.record.facts.attributes, facts.attributes);
        EXPECT_EQ(entry.record.facts.created, facts.created);
        EXPECT_EQ(entry.record.facts.accessed, facts.accessed);
        EXPECT_EQ(entry.record.facts.written, facts.written);
    }
    // Restore writes the file and puts the attributes and times back through SetFacts.
    ASSERT_EQ(store.Restore(store.List().at(0), L"C:\\D\\x.exe"), RestoreResult::Restored);
    EXPECT_TRUE(fs.files.at(L"C:\\D\\x.exe") == original);
    const QuarantineFileFacts back = fs.facts.at(L"C:\\D\\x.exe");
    EXPECT_EQ(back.attributes, facts.attributes);
    EXPECT_EQ(back.created, facts.created);
    EXPECT_EQ(back.accessed, facts.accessed);
    EXPECT_EQ(back.written, facts.written);
    EXPECT_EQ(fs.files.size(), 2u) << "no temporary file left beside it, nothing but the index left in the store";
    EXPECT_TRUE(fs.StoreFiles().empty());

    // Format 1.
    ASSERT_EQ(store.Add(L"C:\\D\\x.exe", "X"), QuarantineFailure::None);
    RewriteRecord(fs, fs.StoreFiles().at(0), L"C:\\D\\x.exe", 1);
    fs.facts.clear();
    const QuarantineEntry old = store.List().at(0);
    // An old-format record is not damaged; its facts are only unknown.
    ASSERT_FALSE(old.damaged);
    EXPECT_FALSE(old.record.facts.known);
    ASSERT_EQ(store.Restore(old, L"C:\\D\\x.exe"), RestoreResult::Restored);
    EXPECT_TRUE(fs.files.at(L"C:\\D\\x.exe") == original);
    EXPECT_FALSE(fs.facts.count(L"C:\\D\\x.exe")) << "nothing made up for an old record";
}

// A record whose path is not one to write to is listed as damaged and restored only where the
// user picks; the same when the listed path is not the one the store file names (the index said
// otherwise).
TEST(QuarantineStore, UnsoundPathsRestoreOnlyWhereTheUserPicks) {
    // Sound paths are a drive-absolute or share path naming a file. The unsound ones have no drive
    // or a drive without a backslash, "." or "..", an embedded NUL kept by the length 15, a
    // doubled or trailing backslash, a device prefix, a share with no file, a colon after the
    // drive, or nothing at all.
    const struct {
        std::wstring path;
        bool sound;
    } cases[] = {
        {L"C:\\D\\x.exe", true},
        {L"\\\\server\\share\\x.exe", true},
        {L"D\\x.exe", false},
        {L"C:x.exe", false},
        {L"C:\\D\\..\\Windows\\x.exe", false},
        {L"C:\\D\\.\\x.exe", false},
        {L"C:\\D\\..", false},
        {std::wstring(L"C:\\D\\x.exe\0.txt", 15), false},
        {L"C:\\D\\\\x.exe", false},
        {L"C:\\D\\x.exe\\", false},
        {L"\\\\?\\C:\\D\\x.exe", false},
        {L"\\\\.\\C:\\x.exe", false},
        {L"\\\\server\\share", false},
        {L"C:\\D\\x:stream", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.path.begin(), c.path.end())));
        EXPECT_EQ(IsSoundOriginalPath(c.path), c.sound);
        MemoryFiles fs;
        fs.folders.insert(L"C:\\D");
        fs.folders.insert(L"C:\\Picked");
        const Bytes original = Pattern(2000, 3);
        fs.files[L"C:\\D\\x.exe"] = original;
        QuarantineStore store(fs, kStore);
        ASSERT_EQ(store.Add(L"C:\\D\\x.exe", "X"), QuarantineFailure::None);
        // The store file now names c.path, while its content and key are unchanged.
        RewriteRecord(fs, fs.StoreFiles().at(0), c.path);
        const QuarantineEntry entry = store.List().at(0);
        // A bad path alone does not mark the entry damaged; pathDamaged flags it.
        EXPECT_FALSE(entry.damaged);
        EXPECT_EQ(entry.pathDamaged, !c.sound);
        EXPECT_EQ(entry.record.originalPath, c.path);
        if (!c.sound) {
            EXPECT_EQ(store.Restore(entry, c.path), RestoreResult::PathDamaged);
            EXPECT_EQ(fs.files.size(), 2u) << "nothing written anywhere: the store file and the index";
        }
        // Every entry, sound or not, restores to a folder the user picked.
        ASSERT_EQ(store.Restore(entry, L"C:\\Picked\\x.exe"), RestoreResult::Restored);
        EXPECT_TRUE(fs.files.at(L"C:\\Picked\\x.exe") == original);
    }

    // The listed record differs from the store file's own (as a crafted index would have it).
    MemoryFiles fs;
    fs.folders.insert(L"C:\\D");
    fs.files[L"C:\\D\\x.exe"] = Pattern(2000, 3);
    QuarantineStore store(fs, kStore);
    ASSERT_EQ(store.Add(L"C:\\D\\x.exe", "X"), QuarantineFailure::None);
    QuarantineEntry entry = store.List().at(0);
    // The entry is changed in memory only. Restore compares it with the store file's own record
    // and refuses.
    entry.record.originalPath = L"C:\\Windows\\x.exe";
    EXPECT_EQ(store.Restore(entry, L"C:\\Windows\\x.exe"), RestoreResult::PathDamaged);
    EXPECT_FALSE(fs.files.count(L"C:\\Windows\\x.exe"));
}

// What a crash in the middle of Add leaves (a temporary store file) is cleaned up by the next
// List: taken into the store when complete and its original is gone, deleted when the original is
// still in place or the copy is cut short, left alone while another program writes it.
TEST(QuarantineStore, LeftoversOfACrashedAddAreCleanedUp) {
    const struct {
        const char* what;
        bool originalKept, cutShort, held;
        bool listed, tmpLeft;
    } cases[] = {
        {"complete, original still there", true, false, false, false, false},
        {"complete, original gone", false, false, false, true, false},
        {"cut short (the original was not yet marked)", true, true, false, false, false},
        {"being written elsewhere", true, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFiles fs;
        fs.folders.insert(L"C:\\D");
        const Bytes original = Pattern(4000, 9);
        fs.files[L"C:\\D\\x"] = original;
        QuarantineStore store(fs, kStore);
        ASSERT_EQ(store.Add(L"C:\\D\\x", "X"), QuarantineFailure::None);
        const std::wstring stored = fs.StoreFiles().at(0);
        // The 4 characters of ".qtn" are replaced by the temporary extension.
        const std::wstring tmp = stored.substr(0, stored.size() - 4) + QuarantineStore::kTemporaryExtension;
        // Renamed through the fake directly, so the next List sees what a crash before the store's
        // own rename leaves.
        ASSERT_EQ(fs.Rename(stored, tmp), QuarantineError::None);
        if (c.cutShort) fs.files[tmp].resize(fs.files[tmp].size() - 100);
        if (c.originalKept) fs.files[L"C:\\D\\x"] = original;
        // Locked, so List cannot open it and leaves it in place.
        if (c.held) fs.locked.insert(tmp);
        const std::vector<QuarantineEntry> entries = store.List();
        EXPECT_EQ(entries.size(), c.listed ? 1u : 0u);
        EXPECT_EQ(fs.files.count(tmp), c.tmpLeft ? 1u : 0u);
        EXPECT_TRUE(fs.files.count(L"C:\\D\\x") || c.listed) << "one copy always remains";
        if (c.listed) {
            ASSERT_FALSE(entries[0].damaged);
            // A leftover taken into the store restores like any other entry.
            ASSERT_EQ(store.Restore(entries[0], L"C:\\D\\x"), RestoreResult::Restored);
            EXPECT_TRUE(fs.files.at(L"C:\\D\\x") == original);
        }
    }
}

// The original is read and deleted through the one handle: the file that goes is the one copied,
// and a refused delete leaves it and no store file.
TEST(QuarantineStore, TheOriginalGoesThroughTheHandleItWasReadWith) {
    MemoryFiles fs;
    fs.folders.insert(L"C:\\D");
    fs.files[L"C:\\D\\x"] = Pattern(1500, 1);
    QuarantineStore store(fs, kStore);
    ASSERT_EQ(store.Add(L"C:\\D\\x", "X"), QuarantineFailure::None);
    EXPECT_FALSE(fs.files.count(L"C:\\D\\x"));
    // Add has closed its handle on the original.
    EXPECT_TRUE(fs.openOriginals.empty());

    fs.files[L"C:\\D\\y"] = Pattern(1500, 2);
    fs.undeletable.insert(L"C:\\D\\y");
    // The delete is refused through the handle: y stays and the store still holds only x's file.
    EXPECT_EQ(store.Add(L"C:\\D\\y", "Y"), QuarantineFailure::NotRemovable);
    EXPECT_TRUE(fs.files.count(L"C:\\D\\y"));
    EXPECT_EQ(fs.StoreFiles().size(), 1u);

    fs.locked.insert(L"C:\\D\\y");
    // The lock makes the open fail, which Add reports as Unreadable.
    EXPECT_EQ(store.Add(L"C:\\D\\y", "Y"), QuarantineFailure::Unreadable) << "written by another program";
}
