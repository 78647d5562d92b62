#include "shell/browse_folder.h"

#include <objbase.h>
#include <shlobj.h>

#include <vector>

#include "ui/modal.h"

namespace shell {

std::string BrowseForFolder(HWND owner, const std::string& title) {
    BROWSEINFOA info{};
    info.hwndOwner = owner;
    info.pidlRoot = nullptr;        // the whole namespace, from the desktop
    info.pszDisplayName = nullptr;  // no display name wanted
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;  // 0x50
    info.lpfn = nullptr;
    LPITEMIDLIST item = nullptr;
    {
        const ui::ModalScope modal;  // nothing queued starts while it is open
        item = ::SHBrowseForFolderA(&info);
    }
    if (!item) return std::string();  // cancelled
    std::vector<char> path(MAX_PATH, '\0');
    const BOOL got = ::SHGetPathFromIDListA(item, path.data());
    ::CoTaskMemFree(item);
    if (!got) return std::string();  // an item without a file-system path
    return std::string(path.data());
}

}  // namespace shell
