#pragma once
// Drawing a styled layout as 8-bit coverage: each glyph composited over what the bitmap holds,
// c = c + (255 - c) * g / 255 rounded, as the plain drawing does in white. Colour glyphs (emoji)
// go to the colour layer when there is one, laid over what it holds (premultiplied, each channel
// s + d * (255 - sa) / 255 rounded); without one they give their alpha as coverage.

#include "core/Geometry.h"
#include "text/StyledLayout.h"
#include "text/TextRenderer.h"

namespace platform::textengine {

// Only pixels wholly inside `clip` and the bitmap are written. `colour`, when given, is the size
// of `target`. The caller holds lockTextEngine().
void drawStyledCoverage(GrayBitmapView target, Rect clip, const StyledLayout& layout,
                        const RgbaBitmapView* colour = nullptr);

}  // namespace platform::textengine
