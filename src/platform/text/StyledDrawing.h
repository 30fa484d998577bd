#pragma once
// Drawing a styled layout as 8-bit coverage: each glyph composited over what the bitmap holds,
// c = c + (255 - c) * g / 255 rounded, as the plain drawing does in white. Colour glyphs give
// their alpha.

#include "platform/core/Geometry.h"
#include "platform/text/StyledLayout.h"
#include "platform/text/TextRenderer.h"

namespace platform::textengine {

// Only pixels wholly inside `clip` and the bitmap are written. The caller holds lockTextEngine().
void drawStyledCoverage(GrayBitmapView target, Rect clip, const StyledLayout& layout);

}  // namespace platform::textengine
