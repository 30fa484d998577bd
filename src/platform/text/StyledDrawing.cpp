/*
 * Draws the glyphs of a finished StyledLayout into a gray bitmap, or into an optional colour layer
 * for glyphs that have RGBA pixels. drawStyledCoverage turns the clip into whole-pixel bounds
 * once, then places each glyph and hands it to over or overColour, which trim it to those bounds.
 * The bounds come from the gray target, so the colour layer is used only if its size is the same.
 */
#include "platform/text/StyledDrawing.h"

#include <algorithm>
#include <cmath>

#include "platform/text/FaceCache.h"

namespace platform::textengine {

namespace {

struct Bounds {
    int64_t x0, y0, x1, y1;
};

// Rounds inward, so partly covered edge pixels are left out: x 1.2 with width 5 ends at 6.2 and
// gives x0 = 2 and x1 = 6, columns 2 to 5. Clamping happens in doubles, since converting one out
// of integer range is undefined.
bool boundsFor(const GrayBitmapView& target, Rect rect, Bounds& bounds) {
    if (!target.pixels || target.width <= 0 || target.height <= 0 ||
        target.bytesPerRow < target.width)
        return false;
    const double left = rect.origin.x, top = rect.origin.y;
    const double right = left + rect.size.width, bottom = top + rect.size.height;
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) ||
        !std::isfinite(bottom))
        return false;
    const double x0 = std::max(std::ceil(left), 0.0);
    const double y0 = std::max(std::ceil(top), 0.0);
    const double x1 = std::min(std::floor(right), static_cast<double>(target.width));
    const double y1 = std::min(std::floor(bottom), static_cast<double>(target.height));
    if (!(x0 < x1 && y0 < y1)) return false;
    bounds = Bounds{static_cast<int64_t>(x0), static_cast<int64_t>(y0), static_cast<int64_t>(x1),
                    static_cast<int64_t>(y1)};
    return true;
}

// Reading starts at the trimmed corner, so a glyph that hangs off the left edge begins partway
// along its row. Coverage 128 over 100 adds (155 * 128 + 127) / 255 = 78 and gives 178.
void over(const GrayBitmapView& target, const Bounds& clip, const GlyphBitmap& glyph, int64_t left,
          int64_t top) {
    const int64_t x0 = std::max(left, clip.x0), x1 = std::min(left + glyph.width, clip.x1);
    const int64_t y0 = std::max(top, clip.y0), y1 = std::min(top + glyph.height, clip.y1);
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* src = glyph.pixels + (y - top) * glyph.width + (x0 - left);
        uint8_t* dst = target.pixels + y * target.bytesPerRow + x0;
        for (int64_t n = x1 - x0; n > 0; --n, ++src, ++dst) {
            const int coverage = *src;
            if (coverage == 0) continue;
            *dst = static_cast<uint8_t>(*dst + ((255 - *dst) * coverage + 127) / 255);
        }
    }
}

// The source counts as premultiplied: it is added whole, and what the layer holds is scaled by 255
// minus alpha, in all four channels. With 120 at alpha 128 over 200, the 200 keeps 100 and the sum
// is 220.
void overColour(const RgbaBitmapView& target, const Bounds& clip, const GlyphBitmap& glyph,
                int64_t left, int64_t top) {
    const int64_t x0 = std::max(left, clip.x0), x1 = std::min(left + glyph.width, clip.x1);
    const int64_t y0 = std::max(top, clip.y0), y1 = std::min(top + glyph.height, clip.y1);
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* src = glyph.rgba + ((y - top) * glyph.width + (x0 - left)) * 4;
        uint8_t* dst = target.pixels + y * target.bytesPerRow + x0 * 4;
        for (int64_t n = x1 - x0; n > 0; --n, src += 4, dst += 4) {
            if (src[3] == 0) continue;
            const int keep = 255 - src[3];
            // A font's colour channel above its alpha is not premultiplied: clamp, not wrap.
            for (int k = 0; k < 4; ++k)
                dst[k] = static_cast<uint8_t>(std::min(255, src[k] + (dst[k] * keep + 127) / 255));
        }
    }
}

bool colourLayerFits(const RgbaBitmapView* colour, const GrayBitmapView& target) {
    return colour && colour->pixels && colour->width == target.width &&
           colour->height == target.height && colour->bytesPerRow / 4 >= colour->width;
}

}  // namespace

void drawStyledCoverage(GrayBitmapView target, Rect clip, const StyledLayout& layout,
                        const RgbaBitmapView* colour) {
    Bounds bounds{};
    if (!boundsFor(target, clip, bounds)) return;
    // Without a usable layer, colour glyphs go through over and give coverage instead.
    if (!colourLayerFits(colour, target)) colour = nullptr;
    constexpr double kFar = 1e12;
    for (const StyledLine& line : layout.lines) {
        if (std::abs(line.x) > kFar || std::abs(line.baselineY) > kFar) continue;
        const auto originX = static_cast<int64_t>(line.x);
        const auto baseline = static_cast<int64_t>(line.baselineY);
        for (size_t i = line.firstGlyph; i < line.firstGlyph + line.glyphCount; ++i) {
            const StyledGlyph& placed = layout.glyphs[i];
            const GlyphBitmap glyph = layout.faces[placed.face]->glyph(placed.glyphId);
            if (glyph.width == 0) continue;
            // The offset is in 1/64 pixel, and adding 32 before the shift rounds to the nearest:
            // 100 gives 2 and -40 gives -1.
            const int64_t left = originX + ((placed.x26 + 32) >> 6) + glyph.left;
            // Rows grow downward while y26 and glyph.top grow upward, so both are subtracted:
            // baseline 50 with a top of 12 starts at row 38.
            const int64_t top = baseline - ((placed.y26 + 32) >> 6) - glyph.top;
            if (colour && glyph.rgba)
                overColour(*colour, bounds, glyph, left, top);
            else
                over(target, bounds, glyph, left, top);
        }
    }
}

}  // namespace platform::textengine
