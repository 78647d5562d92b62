// frmChecksum inside the test process: layout, and the values shown for dropped or set paths.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "checksum/frmChecksum.h"
#include "engine/signature.h"
#include "tests/support/temp_dir.h"
#include "ui/dpi.h"

namespace {

// Delivers a drop of these paths the way the shell does: a DROPFILES block in a global handle.
void Drop(HWND window, const std::vector<std::string>& paths) {
    // The block holds the header, each path with its own NUL, then one more NUL that ends the
    // list, which GMEM_ZEROINIT supplies. For {"a", "bc"} that is sizeof(DROPFILES) + 1 + 2 + 3
    // bytes.
    std::size_t size = sizeof(DROPFILES) + 1;
    for (const auto& p : paths) size += p.size() + 1;
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* header = static_cast<DROPFILES*>(::GlobalLock(block));
    // pFiles is the offset of the first name from the header's start, and fWide FALSE marks the
    // names as ANSI, matching the char copies below.
    header->pFiles = sizeof(DROPFILES);
    header->fWide = FALSE;
    char* names = reinterpret_cast<char*>(header) + sizeof(DROPFILES);
    for (const auto& p : paths) {
        std::memcpy(names, p.c_str(), p.size() + 1);
        names += p.size() + 1;
    }
    ::GlobalUnlock(block);
    ::SendMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
}

// Byte i is the low eight bits of i * 31 + seed, so seed 3 starts 3, 34, 65, and byte 9 is 282 mod
// 256 = 26. Different seeds give contents that differ from the first byte on.
std::vector<std::uint8_t> Pattern(std::size_t n, int seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t(i * 31 + std::size_t(seed));
    return v;
}

// GetWindowRect gives screen coordinates, and MapWindowPoints from the desktop (nullptr) turns the
// RECT's two corners into the parent's client coordinates, where the twips layout is measured.
RECT ClientRectOf(HWND child, HWND parent) {
    RECT r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Each test gets a fresh temporary folder, a created form and a CRC engine for expected values. A
// failed Create stops the test before any control is read.
class ChecksumWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(form.Create());  // not shown: showing costs Wine seconds without a window manager
    }
    std::string Crc() const { return form.txtCRC32.Text(); }
    std::string Sig() const { return form.txtSTRING.Text(); }

    TempDir dir;
    frmChecksum form;
    clsGetCRC32 crc;
};

}  // namespace

TEST_F(ChecksumWindow, StartsEmptyWithTheSpecifiedFrame) {
    EXPECT_EQ(form.Caption(), "Sum Probe");
    EXPECT_EQ(form.txtLocation.Text(), "");
    EXPECT_EQ(Crc(), "");
    EXPECT_EQ(Sig(), "");

    // A caption and system menu, but no minimize, maximize or sizing frame. WS_EX_ACCEPTFILES is
    // what lets the WM_DROPFILES from Drop reach the form.
    const LONG style = ::GetWindowLongA(form.hwnd(), GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(::GetWindowLongA(form.hwnd(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);

    RECT client;
    ::GetClientRect(form.hwnd(), &client);
    EXPECT_EQ(client.right, ui::TwipsToPixels(5835));
    EXPECT_EQ(client.bottom, ui::TwipsToPixels(1230));
}

TEST_F(ChecksumWindow, ControlsSitWhereTheTwipsSay) {
    const struct {
        HWND control;
        int left, top, width, height;  // twips
    } cases[] = {
        {form.txtLocation.hwnd(), 120, 120, 4935, 285}, {form.cmdOpen.hwnd(), 5160, 120, 615, 255},
        {form.lblEmpty[0].hwnd(), 120, 480, 735, 255},  {form.txtCRC32.hwnd(), 1080, 480, 1695, 285},
        {form.lblEmpty[1].hwnd(), 120, 840, 735, 255},  {form.txtSTRING.hwnd(), 1080, 840, 1695, 285},
    };
    // Width and height are each converted as lone values, not as the difference of two converted
    // edges, so the controls must be sized with that same rounding.
    for (const auto& c : cases) {
        const RECT r = ClientRectOf(c.control, form.hwnd());
        EXPECT_EQ(r.left, ui::TwipsToPixels(c.left));
        EXPECT_EQ(r.top, ui::TwipsToPixels(c.top));
        EXPECT_EQ(r.right - r.left, ui::TwipsToPixels(c.width));
        EXPECT_EQ(r.bottom - r.top, ui::TwipsToPixels(c.height));
    }
    // The drop hint is sized to its text and shows one ampersand.
    const RECT hint = ClientRectOf(form.lblEmpty[2].hwnd(), form.hwnd());
    EXPECT_EQ(hint.left, ui::TwipsToPixels(4080));
    EXPECT_EQ(hint.top, ui::TwipsToPixels(840));
    // Only the left and top edges are fixed; the width must exceed 60 pixels and the right edge
    // must stay inside the client area.
    EXPECT_GT(hint.right - hint.left, 60);
    EXPECT_LE(hint.right, ui::TwipsToPixels(5835));
    // Without SS_NOPREFIX the static control shows "&&" as one ampersand, which is why the stored
    // text doubles it.
    EXPECT_EQ(form.lblEmpty[2].Text(), "Drag && Drop file here!");
    EXPECT_FALSE(::GetWindowLongA(form.lblEmpty[2].hwnd(), GWL_STYLE) & SS_NOPREFIX);

    EXPECT_EQ(form.cmdOpen.Text(), "...");
    EXPECT_EQ(form.lblEmpty[0].Text(), "CRC32:");
    EXPECT_EQ(form.lblEmpty[1].Text(), "STRING:");
    for (HWND box : {form.txtLocation.hwnd(), form.txtCRC32.hwnd(), form.txtSTRING.hwnd()})
        EXPECT_TRUE(::GetWindowLongA(box, GWL_STYLE) & ES_READONLY);
    for (HWND box : {form.txtCRC32.hwnd(), form.txtSTRING.hwnd()}) {
        EXPECT_TRUE(::GetWindowLongA(box, GWL_STYLE) & ES_CENTER);
        LOGFONTA lf{};
        ::GetObjectA(reinterpret_cast<HFONT>(::SendMessageA(box, WM_GETFONT, 0, 0)), sizeof lf, &lf);
        EXPECT_EQ(lf.lfWeight, FW_BOLD);
        EXPECT_STREQ(lf.lfFaceName, "Tahoma");
    }
}

TEST_F(ChecksumWindow, DroppedAndSetPathsShowTheirValues) {
    const auto big = Pattern(40000, 3);
    const std::string file = dir.Write("sample.bin", big);
    const std::string tiny = dir.Write("tiny.txt", std::string("hello"));
    const std::string empty = dir.Write("empty.bin", std::vector<std::uint8_t>{});
    const std::string hidden = dir.Write("hidden.bin", big);
    ::SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
    const std::string system = dir.Write("system.bin", big);
    ::SetFileAttributesA(system.c_str(), FILE_ATTRIBUTE_SYSTEM);
    const std::string bigSum = crc.StringChecksum(std::string(big.begin(), big.end()));
    const std::string bigSig = SignatureFromHead(big.data(), big.size());

    const struct {
        std::string path;
        std::string crc32, signature;
    } cases[] = {
        {file, bigSum, bigSig},
        {tiny, "3610A686", "17FFF7AB"},
        {empty, "", "17FFF7AB"},
        {hidden, "", bigSig},
        {system, "", bigSig},
        {dir.path(), "", ""},
        {dir / "missing.bin", "", ""},
    };
    // Each drop must overwrite both boxes, so an empty expectation also proves the previous case's
    // values were cleared.
    for (const auto& c : cases) {
        Drop(form.hwnd(), {c.path});
        EXPECT_EQ(form.txtLocation.Text(), c.path);
        EXPECT_EQ(Crc(), c.crc32) << c.path;
        EXPECT_EQ(Sig(), c.signature) << c.path;
    }
    // Setting the location alone recomputes: the values always belong to the path on view.
    form.txtLocation.SetText(file);
    EXPECT_EQ(Crc(), bigSum);
    EXPECT_EQ(Sig(), bigSig);
}

TEST_F(ChecksumWindow, SeveralFilesDroppedLeaveTheLastOnView) {
    const std::string a = dir.Write("a.bin", Pattern(30000, 1));
    const std::string b = dir.Write("b.bin", Pattern(30000, 2));
    Drop(form.hwnd(), {a, b});
    EXPECT_EQ(form.txtLocation.Text(), b);
    EXPECT_EQ(Crc(), crc.FileChecksum(b));
    EXPECT_EQ(Sig(), FileSignature(b));
    // Seeds 1 and 2 give different contents, so this shows the signature was not taken from a.
    EXPECT_NE(Sig(), FileSignature(a));
}

TEST_F(ChecksumWindow, FileHeldExclusivelyShowsTwoEmptyBoxes) {
    const std::string path = dir.Write("held.bin", Pattern(30000, 5));
    // Share mode 0 denies all sharing, so the form's own open fails while this handle lives; it is
    // closed only after both checks.
    HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Drop(form.hwnd(), {path});
    EXPECT_EQ(Crc(), "");
    EXPECT_EQ(Sig(), "");
    ::CloseHandle(held);
}
