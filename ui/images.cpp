/*
 * Loads this program's icon resources at a chosen size and makes grey copies of icons.
 * GreyscaleCopy reads the colour bitmap as 32-bit top-down pixels and replaces each colour with a
 * weighted grey, keeping alpha. It then builds a new icon from that grey bitmap and the original
 * mask.
 */
#include "ui/images.h"

#include <cstdint>
#include <vector>

#include "ui/gdi.h"

namespace ui {

Icon LoadIconAt(int id, int size) {
    return Icon(static_cast<HICON>(
        ::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
}

Icon GreyscaleCopy(HICON icon) {
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon, &info)) return Icon();
    // GetIconInfo hands over both bitmaps; wrapping them frees them on every return.
    Bitmap color(info.hbmColor), mask(info.hbmMask);
    if (!color) return Icon();  // a monochrome icon is grey already: nothing to copy
    BITMAP bm{};
    ::GetObjectA(color.get(), sizeof bm, &bm);

    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = -bm.bmHeight;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(std::size_t(bm.bmWidth) * std::size_t(bm.bmHeight) * 4);
    const WindowDc screen(nullptr);
    const int rows = ::GetDIBits(screen.get(), color.get(), 0, UINT(bm.bmHeight), pixels.data(), &bi, DIB_RGB_COLORS);
    Icon result;
    // A short read leaves result empty, so the caller gets no icon.
    if (rows == bm.bmHeight) {
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            const int b = pixels[i], g = pixels[i + 1], r = pixels[i + 2];
            // Integer weights summing to 1000: pure red (r 255, g 0, b 0) gives 255 * 299 / 1000 =
            // 76.
            const auto grey = std::uint8_t((r * 299 + g * 587 + b * 114) / 1000);
            pixels[i] = pixels[i + 1] = pixels[i + 2] = grey;  // alpha (pixels[i + 3]) stays
        }
        void* bits = nullptr;
        Bitmap greyBitmap(::CreateDIBSection(screen.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (greyBitmap && bits) {
            std::copy(pixels.begin(), pixels.end(), static_cast<std::uint8_t*>(bits));
            ICONINFO made{};
            made.fIcon = TRUE;
            made.hbmColor = greyBitmap.get();
            made.hbmMask = mask.get();
            result.reset(::CreateIconIndirect(&made));  // copies both bitmaps
        }
    }
    return result;
}

}  // namespace ui
