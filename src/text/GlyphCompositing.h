#pragma once
// Laying rendered glyphs into bitmaps: the clip both drawings share, coverage stepped toward a
// fill gray, and colour glyphs laid over premultiplied RGBA.

#include <cstdint>

#include "core/Geometry.h"
#include "text/GlyphCache.h"
#include "text/TextRenderer.h"

namespace platform::textengine {

// Half-open pixel bounds.
struct PixelClip {
    int64_t x0, y0, x1, y1;
};

// Lines further out than this cannot touch any bitmap; skipping them keeps pixel maths in range.
inline constexpr double kFarLine = 1e12;

// The pixels wholly inside both `rect` and the bitmap; false when there are none (or the bitmap
// is not valid).
bool clipFor(const GrayBitmapView& target, Rect rect, PixelClip& clip);

// The glyph's coverage g with its top-left pixel at (left, top), inside `clip`:
//   dst = dst + (fill - dst) * g / 255, rounded half away from zero.
void compositeCoverage(const GrayBitmapView& target, const PixelClip& clip,
                       const GlyphBitmap& glyph, int64_t left, int64_t top, int fill);

// A colour glyph's premultiplied RGBA over the target's: each channel s + d * (255 - sa) / 255,
// rounded, at most 255.
void compositeColour(const RgbaBitmapView& target, const PixelClip& clip, const GlyphBitmap& glyph,
                     int64_t left, int64_t top);

}  // namespace platform::textengine
