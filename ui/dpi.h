// Layout units: the windows are designed in twips or in pixels at 96 DPI and scaled by the
// system DPI, so they stay crisp and unclipped at 120 and 144 DPI.
#pragma once

#include <windows.h>

namespace ui {

int SystemDpi();                 // logical pixels per inch of the screen (96 when unknown)
int Scale(int pixelsAt96);       // 96-DPI pixels to device pixels
int TwipsToPixels(int twips);    // 1440 twips an inch: 15 per pixel at 96 DPI, 12 at 120 DPI
int PointsToFontHeight(double points);  // a font's LOGFONT height for a size in points

// Asks Windows not to stretch this process's windows (the manifest says so too; this covers
// systems that read only the call).
void DeclareDpiAware();

}  // namespace ui
