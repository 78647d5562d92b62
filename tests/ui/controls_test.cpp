// The controls: the progress bar's drawing and value rules, the image button's greyscale look,
// tooltip and click, and the colours and containers the windows are built from.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/chameleon_button.h"
#include "ui/controls.h"
#include "ui/fast_label.h"
#include "ui/picture_box.h"
#include "ui/progress_bar.h"
#include "ui/window.h"

namespace {

// Shown, white top-level window that hosts the controls; it records the id of each BN_CLICKED
// command it gets, in order, for the click tests.
class Host : public ui::Window {
public:
    bool Make() {
        SetBackColor(RGB(255, 255, 255));
        if (!Create(ClassInfo{"ControlsTestHost"}, "host", WS_OVERLAPPEDWINDOW, 0, 400, 300)) return false;
        Show();
        return true;
    }
    std::vector<int> clicked;

protected:
    // Other notification codes from the controls are ignored, so `clicked` holds clicks only.
    void OnCommand(int id, int code, HWND) override {
        if (code == BN_CLICKED) clicked.push_back(id);
    }
};

// The bar as painted, pixel by pixel (0x00RRGGBB).
class Picture {
public:
    // Renders the bar through PaintTo into an off-screen 32-bit DIB the size of its client area
    // and copies the pixels out, so what is checked doesn't depend on the screen or on WM_PAINT.
    explicit Picture(const ui::XPProgressBar& bar) {
        RECT r;
        ::GetClientRect(bar.hwnd(), &r);
        width = r.right;
        height = r.bottom;
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = width;
        // A negative height makes the DIB top-down: row 0 is the top row, so At can index y *
        // width + x directly.
        bi.bmiHeader.biHeight = -height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC dc = ::CreateCompatibleDC(nullptr);
        HBITMAP bitmap = ::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = ::SelectObject(dc, bitmap);
        bar.PaintTo(dc);
        ::GdiFlush();
        pixels.assign(static_cast<std::uint32_t*>(bits), static_cast<std::uint32_t*>(bits) + width * height);
        ::SelectObject(dc, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(dc);
    }
    // Drops the top byte, leaving 0x00RRGGBB for comparisons.
    std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * width + x] & 0xFFFFFF; }
    // How often the colour changes along a row from x0 to x1.
    int ChangesAlongRow(int y, int x0, int x1) const {
        int changes = 0;
        // Compares each pixel with its left neighbour; for x0 = 10, x1 = 14 it checks 11/10, 12/11
        // and 13/12, so x1 itself is never read.
        for (int x = x0 + 1; x < x1; ++x) changes += At(x, y) != At(x - 1, y);
        return changes;
    }
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// A colour counts as grey when no two channels differ by 24 or more: 0x808890 passes (differences
// 8, 8, 16), 0x00A000 fails (160).
bool IsGreyish(std::uint32_t c) {
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return std::abs(r - g) < 24 && std::abs(g - b) < 24 && std::abs(r - b) < 24;
}

// Each test gets its own shown host; the ASSERT in SetUp ends a test whose host can't be created.
class Controls : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.Make()); }
    Host host;
};

}  // namespace

TEST_F(Controls, ProgressBarFillFollowsValueAndOrientation) {
    ui::XPProgressBar bar;
    ASSERT_TRUE(bar.Create(host.hwnd(), 10, ui::Bounds{10, 10, 210, 24}));
    const RECT trough = bar.Trough();
    const struct {
        int value, orientation;
        double share;  // of the trough's length that is filled
    } cases[] = {{0, 0, 0.0}, {50, 0, 0.5}, {100, 0, 1.0}, {150, 0, 1.0}, {-5, 0, 0.0}, {50, 1, 0.5}, {250, 1, 1.0}};
    for (const auto& c : cases) {
        bar.SetOrientation(c.orientation);
        bar.SetValue(c.value);
        EXPECT_EQ(bar.Value(), c.value) << "the value is kept as given";
        const RECT f = bar.FilledRect();
        if (c.orientation == 0) {
            EXPECT_EQ(f.left, trough.left);
            // One pixel of slack for rounding: a trough 200 pixels long at 50 expects a fill
            // between 99 and 101.
            EXPECT_NEAR(f.right - f.left, (trough.right - trough.left) * c.share, 1.0) << c.value;
            EXPECT_EQ(f.bottom - f.top, trough.bottom - trough.top);
        } else {
            EXPECT_EQ(f.bottom, trough.bottom) << "a vertical bar fills from the bottom";
            EXPECT_NEAR(f.bottom - f.top, (trough.bottom - trough.top) * c.share, 1.0) << c.value;
        }
    }
    // Other programs read the value like that of a standard progress bar.
    bar.SetOrientation(0);
    bar.SetValue(37);
    // Read through the standard PBM_GETPOS message rather than the class's own accessor.
    EXPECT_EQ(::SendMessageA(bar.hwnd(), PBM_GETPOS, 0, 0), 37);
}

TEST_F(Controls, ProgressBarScrollingStylesLookDifferent) {
    ui::XPProgressBar bar;
    ASSERT_TRUE(bar.Create(host.hwnd(), 10, ui::Bounds{10, 10, 210, 24}));
    bar.SetColor(RGB(0, 160, 0));
    bar.SetValue(80);
    const RECT f = bar.FilledRect();
    // The middle row of the fill, where gaps between blocks show.
    const int mid = (f.top + f.bottom) / 2;
    bar.SetScrolling(1);
    Picture smooth(bar);
    bar.SetScrolling(2);
    Picture blocks(bar);
    // Smooth: one colour along the fill's middle row; blocks: broken up by gaps.
    EXPECT_LE(smooth.ChangesAlongRow(mid, f.left, f.right), 1);
    // Ten or more changes means several blocks separated by gaps; smooth allows at most one
    // change, at the fill's edge.
    EXPECT_GE(blocks.ChangesAlongRow(mid, f.left, f.right), 10);
    // The fill carries the colour (green dominates), the rest of the trough doesn't.
    const std::uint32_t filled = smooth.At(f.left + 5, mid);
    // Green channel above red, as the RGB(0, 160, 0) fill colour should give.
    EXPECT_GT((filled >> 8) & 0xFF, (filled >> 16) & 0xFF);
    // Ten pixels past the fill's end, in the part of the trough that value 80 leaves empty.
    EXPECT_TRUE(IsGreyish(smooth.At(f.right + 10, mid)));
    // A hatch brush changes the fill too.
    bar.SetScrolling(1);
    bar.SetBrushStyle(5);
    Picture hatched(bar);
    // Same value and smooth style, so any difference in pixels comes from brush style 5.
    EXPECT_NE(hatched.pixels, smooth.pixels);
}

TEST_F(Controls, ProgressBarTextShowsThePercentage) {
    ui::XPProgressBar bar;
    ASSERT_TRUE(bar.Create(host.hwnd(), 10, ui::Bounds{10, 10, 210, 24}));
    bar.SetValue(40);
    Picture plain(bar);
    bar.SetShowText(true);
    Picture withText(bar);
    EXPECT_NE(plain.pixels, withText.pixels);
    bar.SetShowText(false);
    Picture again(bar);
    // Turning the text off gives back exactly the plain picture, so the text leaves nothing
    // behind.
    EXPECT_EQ(plain.pixels, again.pixels);
}

namespace {
int g_barPaints = 0;
WNDPROC g_barProcedure = nullptr;
// Subclasses the bar to count WM_PAINT; each message is forwarded to the previous procedure, which
// the test puts back at its end.
LRESULT CALLBACK CountBarPaints(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) ++g_barPaints;
    return ::CallWindowProcA(g_barProcedure, w, message, wParam, lParam);
}
}  // namespace

TEST_F(Controls, ProgressBarPaintsAtOnceUnlessDeferred) {
    ui::XPProgressBar bar;
    ASSERT_TRUE(bar.Create(host.hwnd(), 10, ui::Bounds{10, 10, 210, 24}));
    g_barProcedure = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(bar.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountBarPaints)));
    // Counts only the paints made while the change runs, as no message loop runs in between; 1
    // means the change was painted at once.
    auto paints = [&](auto&& change) {
        g_barPaints = 0;
        change();
        return g_barPaints;
    };
    EXPECT_EQ(paints([&] { bar.SetValue(10); }), 1) << "a change is painted at once";
    EXPECT_EQ(paints([&] { bar.SetValue(10); }), 0) << "the same value again changes nothing";
    {
        // While a deferral lives, changes are kept but not painted; HasUnpainted reports that
        // something waits.
        ui::XPProgressBar::PaintDeferral deferral(bar);
        EXPECT_EQ(paints([&] {
                      bar.SetValue(20);
                      bar.SetShowText(true);
                      bar.SetScrolling(2);
                  }),
                  0);
        EXPECT_EQ(::SendMessageA(bar.hwnd(), PBM_GETPOS, 0, 0), 20) << "the value is read back at once";
        EXPECT_TRUE(bar.HasUnpainted());
        // PaintPending paints once and clears what was waiting, so a second call finds nothing.
        EXPECT_EQ(paints([&] { bar.PaintPending(); }), 1);
        EXPECT_EQ(paints([&] { bar.PaintPending(); }), 0) << "nothing left to paint";
        EXPECT_EQ(paints([&] {
                      // Ending the inner deferral paints nothing, as the outer one is still alive.
                      ui::XPProgressBar::PaintDeferral inner(bar);
                      bar.SetValue(30);
                  }),
                  0)
            << "an inner deferral leaves the painting to the outer one";
        // Pictures come from PaintTo, not WM_PAINT, so they show value 31 even while painting is
        // held back.
        Picture before(bar);
        EXPECT_EQ(paints([&] { bar.SetValue(31); }), 0);
        Picture after(bar);
        EXPECT_NE(before.pixels, after.pixels) << "what a paint draws follows the value";
        // Reset so that only the paint made as the outer deferral ends is counted below.
        g_barPaints = 0;
    }
    EXPECT_EQ(g_barPaints, 1) << "the last deferral paints what was held back";
    EXPECT_FALSE(bar.HasUnpainted());
    EXPECT_EQ(paints([&] {
                  ui::XPProgressBar::PaintDeferral unchanged(bar);
              }),
              0)
        << "a deferral without a change paints nothing";
    ::SetWindowLongPtrA(bar.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_barProcedure));
}

TEST_F(Controls, ImageButtonGreyscaleTooltipAndClick) {
    ui::ChameleonButton button;
    // Without a picture the button still takes a tooltip, a greyscale switch and clicks.
    ASSERT_TRUE(button.CreateImage(host.hwnd(), 20, 32512 /* no such resource */, 32, ui::Bounds{10, 50, 100, 40}));
    // Without a picture the button still works.
    button.SetToolTip("Virus Scanner");
    EXPECT_EQ(button.ToolTipText(), "Virus Scanner");
    EXPECT_FALSE(button.UseGreyscale());
    button.SetGreyscale(true);
    EXPECT_TRUE(button.UseGreyscale());
    // Click is expected to reach the host as BN_CLICKED with the button's id 20.
    button.Click();
    EXPECT_EQ(host.clicked, std::vector<int>{20});
    button.Enable(false);
    button.Click();
    // Disabled, a second Click adds nothing, so the list still holds the single id 20.
    EXPECT_EQ(host.clicked.size(), 1u) << "a disabled button takes no click";
}

TEST_F(Controls, GreyscaleCopyKeepsShapeAndDropsColour) {
    // A red square icon with a transparent border, made here.
    const int size = 16;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = size;
    bi.bmiHeader.biHeight = -size;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP color = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* px = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
            // Opaque red inside columns and rows 4 to 11 (alpha 0xFF); everything else is fully
            // transparent, alpha 0.
            px[y * size + x] = inside ? 0xFFE01010 : 0x00000000;
        }
    HBITMAP mask = ::CreateBitmap(size, size, 1, 1, nullptr);
    // fIcon TRUE with hotspot 0,0; CreateIconIndirect copies both bitmaps, so they can be deleted
    // right after.
    ICONINFO info{TRUE, 0, 0, mask, color};
    ui::Icon icon(::CreateIconIndirect(&info));
    ::DeleteObject(color);
    ::DeleteObject(mask);
    ASSERT_TRUE(icon);
    ui::Icon grey = ui::GreyscaleCopy(icon.get());
    ASSERT_TRUE(grey);
    ICONINFO got{};
    ASSERT_TRUE(::GetIconInfo(grey.get(), &got));
    std::vector<std::uint32_t> out(size * size);
    ::GetDIBits(screen, got.hbmColor, 0, size, out.data(), &bi, DIB_RGB_COLORS);
    ::DeleteObject(got.hbmColor);
    ::DeleteObject(got.hbmMask);
    ::ReleaseDC(nullptr, screen);
    // Pixel (8, 8) lies inside the opaque square; out[0] is the transparent corner (0, 0).
    const std::uint32_t centre = out[8 * size + 8];
    EXPECT_EQ((centre >> 24) & 0xFF, 0xFFu) << "opaque stays opaque";
    // Equal red, green and blue mean grey; a non-zero value below shows the red became a visible
    // grey, not black.
    EXPECT_EQ((centre >> 16) & 0xFF, centre & 0xFF);
    EXPECT_EQ((centre >> 8) & 0xFF, centre & 0xFF);
    EXPECT_NE(centre & 0xFF, 0u);
    EXPECT_EQ((out[0] >> 24) & 0xFF, 0u) << "transparent stays transparent";
}

TEST_F(Controls, ColoursAndContainers) {
    ui::PictureBox box;
    ASSERT_TRUE(box.Create(host.hwnd(), 30, ui::Bounds{0, 100, 300, 150}, RGB(255, 255, 255)));
    ui::Label title;
    // Bounds with zero width and height: the test expects the label to grow to fit its text, wider
    // than 20 pixels.
    ASSERT_TRUE(title.Create(box.hwnd(), 31, "Scan Options", ui::Bounds{8, 0, 0, 0}, nullptr, true));
    title.SetTextColor(RGB(128, 64, 0));
    COLORREF c = 0;
    ASSERT_TRUE(title.TextColor(c));
    EXPECT_EQ(c, RGB(128, 64, 0));
    RECT r;
    ::GetWindowRect(title.hwnd(), &r);
    EXPECT_GT(r.right - r.left, 20) << "auto-sized to its text";

    // The box asks its own colours of the controls it holds.
    HDC dc = ::GetDC(title.hwnd());
    // Asks the box as the label would ask its parent; the box puts the label's text colour and its
    // own back colour on the DC and returns a brush of that back colour.
    auto brush = reinterpret_cast<HBRUSH>(::SendMessageA(box.hwnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                         reinterpret_cast<LPARAM>(title.hwnd())));
    EXPECT_EQ(::GetTextColor(dc), RGB(128, 64, 0));
    EXPECT_EQ(::GetBkColor(dc), RGB(255, 255, 255));
    // Compared by handle, so SolidBrushOf must return the same brush for the same colour.
    EXPECT_EQ(brush, ui::SolidBrushOf(RGB(255, 255, 255)));
    ::ReleaseDC(title.hwnd(), dc);

    // Clicks inside nested boxes reach the window that holds them.
    ui::PictureBox group;
    // A box inside a box, so the click below passes through two containers before reaching the
    // host.
    ASSERT_TRUE(group.Create(box.hwnd(), 32, ui::Bounds{10, 30, 200, 40}, RGB(255, 255, 255)));
    ui::OptionButton a, b;
    ASSERT_TRUE(a.Create(group.hwnd(), 33, "A", ui::Bounds{0, 0, 100, 16}, nullptr, true));
    ASSERT_TRUE(b.Create(group.hwnd(), 34, "B", ui::Bounds{0, 16, 100, 16}, nullptr, false));
    // Setting the value in code sends no click: the host's list afterwards holds only id 34.
    a.SetValue(true);
    ::SendMessageA(b.hwnd(), BM_CLICK, 0, 0);
    EXPECT_TRUE(b.Value());
    EXPECT_FALSE(a.Value()) << "option buttons of one box exclude each other";
    EXPECT_EQ(host.clicked, std::vector<int>{34});

    ui::ComboBox combo;
    ASSERT_TRUE(combo.Create(box.hwnd(), 35, ui::Bounds{10, 80, 150, 21}, nullptr));
    combo.AddItem("*.BAT - MS-DOS Batch File");
    combo.AddItem("*.EXE - Application");
    combo.SetListIndex(1);
    EXPECT_EQ(combo.ListIndex(), 1);
    EXPECT_EQ(combo.Text(), "*.EXE - Application");
    ::GetWindowRect(combo.hwnd(), &r);
    // The closed box's height stays within 2 pixels of the 21 laid out.
    EXPECT_NEAR(r.bottom - r.top, 21, 2) << "the closed box has the height laid out";
}

TEST_F(Controls, FastLabelAnswersWithItsLatestTextAndShowsItWhenAsked) {
    ui::FastLabel label;
    ASSERT_TRUE(label.Create(host.hwnd(), 40, "start", ui::Bounds{0, 0, 300, 16}));
    // Asks by WM_GETTEXT with a buffer of `size` characters filled with '#'; the returned count
    // cuts the string, so fill past the copied text never shows. The ANSI branch widens byte by
    // byte, so '?' stays '?'.
    const auto message = [&](bool wide, WPARAM size) {
        if (wide) {
            std::vector<wchar_t> buffer(size + 1, L'#');
            const LRESULT n = ::SendMessageW(label.hwnd(), WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer.data()));
            return std::wstring(buffer.data(), std::size_t(n));
        }
        std::vector<char> buffer(size + 1, '#');
        const LRESULT n = ::SendMessageA(label.hwnd(), WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer.data()));
        return std::wstring(buffer.data(), buffer.data() + n);
    };
    // The window's own copy, read without a message: what it paints, and what GetWindowText of
    // another process reads.
    const auto own = [&] {
        wchar_t buffer[64] = L"";
        ::InternalGetWindowText(label.hwnd(), buffer, 64);
        return std::wstring(buffer);
    };

    // The file name holds three characters that the test expects ANSI readers to get as '?' each.
    const std::wstring beetle = L"C:\\...\\\x0416\x0443\x043A.exe";
    // SetTextLater makes WM_GETTEXT answer with the new text at once, while the window's own copy
    // keeps "start" until ShowText.
    label.SetTextLater(beetle);
    EXPECT_EQ(message(true, 64), beetle) << "read at once, as it is";
    EXPECT_EQ(message(false, 64), L"C:\\...\\???.exe") << "ANSI callers get the code page's spelling";
    EXPECT_EQ(::SendMessageW(label.hwnd(), WM_GETTEXTLENGTH, 0, 0), LRESULT(beetle.size()));
    // Room for four characters: three of the text and the terminating NUL, giving "C:\".
    EXPECT_EQ(message(true, 4), L"C:\\") << "a short buffer takes what fits, and the NUL";
    EXPECT_EQ(message(true, 0), L"");
    EXPECT_EQ(own(), L"start") << "the window's copy waits";

    // ShowText moves the waiting text into the window's own copy.
    label.ShowText();
    EXPECT_EQ(own(), beetle);
    EXPECT_EQ(message(true, 64), beetle);

    // A text set the usual way replaces one still waiting, for good.
    label.SetTextLater(L"later");
    // SetText drops the waiting "later", so the following ShowText keeps "now".
    label.SetText("now");
    EXPECT_EQ(message(true, 64), L"now");
    label.ShowText();
    EXPECT_EQ(own(), L"now");
    EXPECT_EQ(label.Text(), "now");

    // The label's procedure goes with its object; the window stays a plain static.
    HWND window = label.hwnd();
    {
        // Ending the object leaves its window alive; read afterwards, it still has the shown text
        // through the plain static's own handling.
        ui::FastLabel gone;
        ASSERT_TRUE(gone.Create(host.hwnd(), 41, "", ui::Bounds{0, 20, 300, 16}));
        window = gone.hwnd();
        gone.SetTextLater(L"kept");
        gone.ShowText();
    }
    char text[16] = "";
    ::GetWindowTextA(window, text, sizeof text);
    EXPECT_STREQ(text, "kept");
    // The property naming the object is expected gone once the object is destroyed.
    EXPECT_EQ(::GetPropW(window, L"ui.FastLabel"), nullptr);
}
