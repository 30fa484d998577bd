/*
 * Works out which pixels of a bitmap may be written, and blends glyph bitmaps into them. clipFor()
 * checks the target and reduces a rectangle to whole pixels inside it; the two blending functions
 * intersect such a clip with the glyph's box and write only there. They do not check the clip or
 * the pointers again, so the clip passed in has to lie within the target.
 */
#include "text/GlyphCompositing.h"

#include <algorithm>
#include <cmath>

namespace platform::textengine {

bool clipFor(const GrayBitmapView& target, Rect rect, PixelClip& clip) {
    if (!target.pixels || target.width <= 0 || target.height <= 0 ||
        target.bytesPerRow < target.width) {
        return false;
    }
    const double left = rect.origin.x, top = rect.origin.y;
    const double right = left + rect.size.width, bottom = top + rect.size.height;
    // Stops NaN and infinities, including a right or bottom edge that overflowed in the sum,
    // before the rounding and casts.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) ||
        !std::isfinite(bottom)) {
        return false;
    }
    // Edges round inward, which leaves out partly covered pixels: 1.2 to 5.8 gives x0 = 2 and x1 =
    // 5, so pixels 2, 3 and 4.
    const double x0 = std::max(std::ceil(left), 0.0);
    const double y0 = std::max(std::ceil(top), 0.0);
    const double x1 = std::min(std::floor(right), static_cast<double>(target.width));
    const double y1 = std::min(std::floor(bottom), static_cast<double>(target.height));
    // Tested before the casts: x0 and y0 have no upper limit of their own until they are known to
    // be below x1 and y1.
    if (!(x0 < x1 && y0 < y1)) return false;
    clip = PixelClip{static_cast<int64_t>(x0), static_cast<int64_t>(y0), static_cast<int64_t>(x1),
                     static_cast<int64_t>(y1)};
    return true;
}

void compositeCoverage(const GrayBitmapView& target, const PixelClip& clip,
                       const GlyphBitmap& glyph, int64_t left, int64_t top, int fill) {
    // left and top may be negative or past the clip; where nothing overlaps, a loop below has no
    // iterations.
    const int64_t x0 = std::max(left, clip.x0), x1 = std::min(left + glyph.width, clip.x1);
    const int64_t y0 = std::max(top, clip.y0), y1 = std::min(top + glyph.height, clip.y1);
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* src = glyph.pixels + (y - top) * glyph.width + (x0 - left);
        uint8_t* dst = target.pixels + y * target.bytesPerRow + x0;
        for (int64_t n = x1 - x0; n > 0; --n, ++src, ++dst) {
            // Fill 0 over 200 at coverage 128 steps by (-25600 - 127) / 255 = -100 and leaves 100.
            // The step never overshoots the fill, so the result fits a byte as long as fill is
            // within 0 to 255.
            const int coverage = *src;
            if (coverage == 0) continue;
            if (coverage == 255) {
                *dst = static_cast<uint8_t>(fill);
                continue;
            }
            // A signed step toward the fill, rounded half away from zero: the image helpers'
            // unsigned multiply cannot take a negative product, and glyph bytes are set by this.
            const int delta = (fill - *dst) * coverage;
            *dst = static_cast<uint8_t>(*dst + (delta + (delta >= 0 ? 127 : -127)) / 255);
        }
    }
}

void compositeColour(const RgbaBitmapView& target, const PixelClip& clip, const GlyphBitmap& glyph,
                     int64_t left, int64_t top) {
    const int64_t x0 = std::max(left, clip.x0), x1 = std::min(left + glyph.width, clip.x1);
    const int64_t y0 = std::max(top, clip.y0), y1 = std::min(top + glyph.height, clip.y1);
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* src = glyph.rgba + ((y - top) * glyph.width + (x0 - left)) * 4;
        uint8_t* dst = target.pixels + y * target.bytesPerRow + x0 * 4;
        for (int64_t n = x1 - x0; n > 0; --n, src += 4, dst += 4) {
            if (src[3] == 0) continue;
            // Colour 100 with alpha 128 over 200 keeps 127 parts of the target: 100 + (200 * 127 +
            // 127) / 255 = 200. At alpha 255 nothing of the target is kept.
            const int keep = 255 - src[3];
            // A font's colour channel above its alpha is not premultiplied: clamp, not wrap.
            for (int k = 0; k < 4; ++k)
                dst[k] = static_cast<uint8_t>(std::min(255, src[k] + (dst[k] * keep + 127) / 255));
        }
    }
}

}  // namespace platform::textengine
