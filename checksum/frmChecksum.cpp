#include "checksum/frmChecksum.h"

#include <commdlg.h>
#include <shellapi.h>

#include <vector>

#include "engine/signature.h"
#include "ui/dpi.h"
#include "ui/resources.h"

namespace {
// Client area 5835 x 1230 twips; fixed single border, no minimize or maximize box.
constexpr int kClientWidthTwips = 5835;
constexpr int kClientHeightTwips = 1230;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
}  // namespace

bool frmChecksum::Create() {
    ClassInfo cls{"SumProbeChecksum"};
    cls.icon = ui::ProgramIcon();
    cls.iconSmall = ui::ProgramIconSmall();
    if (!ui::Window::Create(cls, "Sum Probe", kStyle, WS_EX_ACCEPTFILES, ui::TwipsToPixels(kClientWidthTwips),
                            ui::TwipsToPixels(kClientHeightTwips)))
        return false;
    CenterOnScreen();
    return true;
}

void frmChecksum::OnCreate() {
    font_ = ui::MakeFont("Tahoma", 8.25);
    boldFont_ = ui::MakeFont("Tahoma", 8.25, true);
    HWND self = hwnd();

    txtLocation.Create(self, IdLocation, ui::FromTwips(120, 120, 4935, 285), true);
    cmdOpen.Create(self, IdOpen, "...", ui::FromTwips(5160, 120, 615, 255));
    lblEmpty[0].Create(self, IdLabel0, "CRC32:", ui::FromTwips(120, 480, 735, 255), font_.get());
    txtCRC32.Create(self, IdCRC32, ui::FromTwips(1080, 480, 1695, 285), true, true);
    lblEmpty[1].Create(self, IdLabel0 + 1, "STRING:", ui::FromTwips(120, 840, 735, 255), font_.get());
    txtSTRING.Create(self, IdSTRING, ui::FromTwips(1080, 840, 1695, 285), true, true);
    // Labels show "&&" as one ampersand.
    lblEmpty[2].Create(self, IdLabel0 + 2, "Drag && Drop file here!", ui::FromTwips(4080, 840, 0, 0), font_.get(),
                       true);

    txtLocation.SetFont(font_.get());
    cmdOpen.SetFont(font_.get());
    txtCRC32.SetFont(boldFont_.get());
    txtSTRING.SetFont(boldFont_.get());
}

void frmChecksum::OnCommand(int id, int code, HWND /*control*/) {
    if (id == IdOpen && code == BN_CLICKED) cmdOpen_Click();
    if (id == IdLocation && code == EN_CHANGE) txtLocation_Change();
}

void frmChecksum::cmdOpen_Click() {
    char fileName[MAX_PATH] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd();
    ofn.lpstrFile = fileName;
    ofn.nMaxFile = MAX_PATH;
    // No filter and no title of our own; a typed name need not exist (it then shows two empty
    // boxes), so neither OFN_FILEMUSTEXIST nor OFN_PATHMUSTEXIST.
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!::GetOpenFileNameA(&ofn)) return;  // cancelled (or failed): path and values stay as they are
    txtLocation.SetText(fileName);
}

void frmChecksum::OnDropFiles(HDROP drop) {
    const UINT count = ::DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = ::DragQueryFileA(drop, i, nullptr, 0);
        std::vector<char> path(length + 1);
        if (::DragQueryFileA(drop, i, path.data(), length + 1) == 0) continue;  // an unreadable item: skipped
        txtLocation.SetText(path.data());
    }
    ::DragFinish(drop);
}

// The only place where values are computed, so both boxes always belong to the path on view.
void frmChecksum::txtLocation_Change() {
    const std::string path = txtLocation.Text();
    txtCRC32.SetText(crc_.FileChecksum(path));
    txtSTRING.SetText(FileSignature(path));
}

void frmChecksum::OnDestroy() { ::PostQuitMessage(0); }
