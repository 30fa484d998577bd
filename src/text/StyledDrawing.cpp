/*
 * Composites a styled layout's glyphs line by line, at the x that alignLines() stores in each
 * line. Glyph images come from the faces the layout holds, and go to the colour layer or the
 * coverage bitmap.
 */
#include "text/StyledDrawing.h"

#include <cmath>

#include "text/FaceCache.h"
#include "text/GlyphCompositing.h"

namespace platform::textengine {

namespace {

bool colourLayerFits(const RgbaBitmapView* colour, const GrayBitmapView& target) {
    return colour && colour->pixels && colour->width == target.width &&
           colour->height == target.height && colour->bytesPerRow / 4 >= colour->width;
}

}  // namespace

void drawStyledCoverage(GrayBitmapView target, Rect clip, const StyledLayout& layout,
                        const RgbaBitmapView* colour) {
    PixelClip bounds{};
    if (!clipFor(target, clip, bounds)) return;
    // A layer of another size is dropped, since bounds is worked out from the target alone; its
    // colour glyphs then land as coverage.
    if (!colourLayerFits(colour, target)) colour = nullptr;
    for (const StyledLine& line : layout.lines) {
        // Tested ahead of the casts, as converting a double beyond int64_t's range is undefined.
        if (std::abs(line.x) > kFarLine || std::abs(line.baselineY) > kFarLine) continue;
        const auto originX = static_cast<int64_t>(line.x);
        const auto baseline = static_cast<int64_t>(line.baselineY);
        for (size_t i = line.firstGlyph; i < line.firstGlyph + line.glyphCount; ++i) {
            const StyledGlyph& placed = layout.glyphs[i];
            const GlyphBitmap glyph = layout.faces[placed.face]->glyph(placed.glyphId);
            if (glyph.width == 0) continue;
            // Adding 32 rounds 26.6 to the nearest pixel: 95 gives 1, 96 gives 2.
            const int64_t left = originX + ((placed.x26 + 32) >> 6) + glyph.left;
            const int64_t top = baseline - ((placed.y26 + 32) >> 6) - glyph.top;
            if (colour && glyph.rgba)
                compositeColour(*colour, bounds, glyph, left, top);
            else
                compositeCoverage(target, bounds, glyph, left, top, 255);
        }
    }
}

}  // namespace platform::textengine
