// Visiting a tree of folders depth-first without recursing on the machine stack, so that a tree of
// any depth (Windows allows paths of about 32,000 characters, thousands of levels) can't overflow
// the stack. Memory grows with the depth only by the names still to be visited on each level.
// Plain C++: no Windows headers.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Calls `visit(folder, subfolders)` for `root` and then for every subfolder it names, depth-first:
// a folder before its subfolders, the subfolders in the order `visit` listed them. `folder` ends in
// "\"; `visit` appends the names (no "\") of the subfolders to descend into. A `visit` that returns
// false ends the whole walk, and so does WalkFolderTree, returning false.
template <typename Visit>
bool WalkFolderTree(const std::wstring& root, Visit&& visit) {
    struct Level {
        std::size_t length;                   // of the folder's path
        std::vector<std::wstring> subfolders;
        std::size_t next = 0;
    };
    std::wstring path = root;
    std::vector<Level> levels;
    levels.push_back(Level{path.size(), {}});
    if (!visit(static_cast<const std::wstring&>(path), levels.back().subfolders)) return false;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.subfolders.size()) {
            levels.pop_back();
            continue;
        }
        path.resize(level.length);
        path += level.subfolders[level.next];
        path += L'\\';
        std::wstring().swap(level.subfolders[level.next]);  // visited: its name is not kept meanwhile
        ++level.next;
        levels.push_back(Level{path.size(), {}});
        if (!visit(static_cast<const std::wstring&>(path), levels.back().subfolders)) return false;
    }
    return true;
}
