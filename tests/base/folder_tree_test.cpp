// WalkFolderTree: the order of its visits, and that a visit saying stop ends the whole walk at
// once, at whatever depth it comes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/folder_tree.h"

namespace {

// root\ holds a\ (with a1\ and a2\, a1\ holding deep\) and b\.
const std::map<std::wstring, std::vector<std::wstring>> kTree = {
    {L"R\\", {L"a", L"b"}},          {L"R\\a\\", {L"a1", L"a2"}}, {L"R\\a\\a1\\", {L"deep"}},
    {L"R\\a\\a1\\deep\\", {}},       {L"R\\a\\a2\\", {}},         {L"R\\b\\", {}},
};

// The folders visited when the visit of `stopAt` (empty: none) says stop.
std::vector<std::wstring> Visited(const std::wstring& stopAt, bool& completed) {
    std::vector<std::wstring> visited;
    completed = WalkFolderTree(L"R\\", [&](const std::wstring& folder, std::vector<std::wstring>& subfolders) {
        visited.push_back(folder);
        if (folder == stopAt) return false;
        const auto found = kTree.find(folder);
        if (found != kTree.end()) subfolders = found->second;
        return true;
    });
    return visited;
}

}  // namespace

TEST(WalkFolderTree, VisitsAFolderBeforeItsSubfoldersDepthFirst) {
    bool completed = false;
    EXPECT_EQ(Visited(L"", completed),
              (std::vector<std::wstring>{L"R\\", L"R\\a\\", L"R\\a\\a1\\", L"R\\a\\a1\\deep\\", L"R\\a\\a2\\", L"R\\b\\"}));
    EXPECT_TRUE(completed);
}

TEST(WalkFolderTree, AVisitThatSaysStopEndsTheWalkAtOnceAtAnyDepth) {
    const struct {
        std::wstring stopAt;
        std::vector<std::wstring> visited;
    } cases[] = {
        {L"R\\", {L"R\\"}},
        {L"R\\a\\", {L"R\\", L"R\\a\\"}},
        {L"R\\a\\a1\\deep\\", {L"R\\", L"R\\a\\", L"R\\a\\a1\\", L"R\\a\\a1\\deep\\"}},  // the deepest: no way back up
        {L"R\\a\\a2\\", {L"R\\", L"R\\a\\", L"R\\a\\a1\\", L"R\\a\\a1\\deep\\", L"R\\a\\a2\\"}},
        {L"R\\b\\", {L"R\\", L"R\\a\\", L"R\\a\\a1\\", L"R\\a\\a1\\deep\\", L"R\\a\\a2\\", L"R\\b\\"}},
    };
    for (const auto& c : cases) {
        bool completed = true;
        EXPECT_EQ(Visited(c.stopAt, completed), c.visited) << "stop at depth of " << c.stopAt.size();
        EXPECT_FALSE(completed);
    }
}
