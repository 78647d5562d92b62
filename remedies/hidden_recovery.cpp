/*
 * Walks a folder tree level by level through WalkFolderTree, running two searches on the injected
 * file system at each level: one gathers the subfolders to descend into, the other resets hidden
 * or system entries to normal plus archive. The stop flag is read by reference, so a change made
 * while letMessagesRun pumps messages is seen at the next entry, and RecoverLevel reports it back
 * through its return value.
 */
#include "remedies/hidden_recovery.h"

#include <vector>

#include "base/folder_tree.h"
#include "base/text.h"

namespace {

constexpr const char* kFrames[] = {"[-]", "[\\]", "[|]", "[/]"};

// Either bit is enough: 0x22 (hidden, archive) is reset, while 0x21 (read-only, archive) is left
// alone.
bool NeedsReset(std::uint32_t attributes) {
    return (attributes & (recovery::kHidden | recovery::kSystem)) != 0;
}

// One folder's entries; appends the subfolders to go on with. Returns false when the recovery was
// stopped.
bool RecoverLevel(RecoveryFileSystem& files, const RecoveryPath& folder, std::vector<RecoveryPath>& subfolders,
                  SpinnerLabel& label, const bool& stopRequested, const std::function<void()>& letMessagesRun) {
    bool stopped = false;
    files.Search(folder + L"*", [&](const RecoveryEntry& entry) {
        if (stopRequested) {
            stopped = true;
            return false;
        }
        const bool isFolder = (entry.attributes & recovery::kDirectory) != 0;
        // Only name surrogates count as links, so junctions and symbolic links are not descended
        // into, while folders with other reparse points are walked.
        const bool isLink =
            (entry.attributes & recovery::kReparsePoint) != 0 && (entry.reparseTag & recovery::kNameSurrogateTag) != 0;
        // Every folder but the folder itself (".") and its parent (".."): ".git" too.
        const bool selfOrParent = entry.name == L"." || entry.name == L"..";
        if (isFolder && !isLink && !entry.name.empty() && !selfOrParent) subfolders.push_back(entry.name);
        return true;
    });
    if (stopped) return false;

    files.Search(folder + L"*.*", [&](const RecoveryEntry& entry) {
        // Messages run before the stop test, so a stop clicked during this pump ends the search at
        // this very entry.
        if (letMessagesRun) letMessagesRun();
        if (stopRequested) {
            stopped = true;
            return false;
        }
        const RecoveryPath path = folder + entry.name;
        std::uint32_t attributes = 0;
        // Attributes are read again by path rather than taken from the entry; an entry whose
        // attributes can't be read keeps them.
        if (files.GetAttributes(path, attributes) && NeedsReset(attributes))
            files.SetAttributes(path, recovery::kRecoveredAttributes);
        AdvanceSpinner(label);
        return true;
    });
    return !stopped;
}

}  // namespace

std::string NextSpinnerFrame(const std::string& caption) {
    constexpr std::size_t count = sizeof kFrames / sizeof kFrames[0];
    for (std::size_t i = 0; i < count; ++i) {
        // Example: "[/]" is index 3, and (3 + 1) % 4 gives index 0, "[-]".
        if (caption == kFrames[i]) return kFrames[(i + 1) % count];
    }
    return caption;
}

void AdvanceSpinner(SpinnerLabel& label) {
    const std::string caption = label.Caption();
    const std::string next = NextSpinnerFrame(caption);
    if (next != caption) label.SetCaption(next);
}

void RecoverHidden(RecoveryFileSystem& files, const RecoveryPath& folder, SpinnerLabel& label,
                   const bool& stopRequested, const std::function<void()>& letMessagesRun) {
    // Its own stack, not the machine's: a tree of any depth.
    (void)WalkFolderTree(AddBackslash(folder), [&](const RecoveryPath& level, std::vector<RecoveryPath>& subfolders) {
        return RecoverLevel(files, level, subfolders, label, stopRequested, letMessagesRun);
    });
}
