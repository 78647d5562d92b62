/*
 * Makes an owned font, scaled for the screen's DPI, from a face name and a size in points.
 */
#include "ui/gdi.h"

#include <cstring>

#include "ui/dpi.h"

namespace ui {

Font MakeFont(const char* face, double points, bool bold, bool fixedPitch) {
    LOGFONTA lf{};
    lf.lfHeight = PointsToFontHeight(points);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    if (fixedPitch) lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    // The zeroed LOGFONT keeps a long name terminated.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return Font(::CreateFontIndirectA(&lf));
}

}  // namespace ui
