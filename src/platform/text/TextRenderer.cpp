/*
 * Lays out UTF-8 text and draws it in one gray level, or reports its lines without drawing. Both
 * entry points take the text engine lock, hold it until they return, and fill a per-thread scratch
 * layout through buildLayout. drawText measures that layout, cuts the rect down to whole pixels
 * and blends the glyphs in with composite; layoutText copies the lines out.
 */
#include "platform/text/TextRenderer.h"

#include <algorithm>
#include <cmath>

#include "platform/text/FaceCache.h"
#include "platform/text/TextLayout.h"

namespace platform {

namespace {

// One layout per thread, filled again by each call, so nothing may keep a reference into it after
// the call returns.
textengine::TextLayout& layoutScratch() {
    thread_local textengine::TextLayout layout;
    return layout;
}

// Half-open pixel bounds.
struct Clip {
    int64_t x0, y0, x1, y1;
};

// The pixels wholly inside both the rect and the bitmap; false when there are none.
bool clipFor(const GrayBitmapView& target, Rect rect, Clip& clip) {
    if (!target.pixels || target.width <= 0 || target.height <= 0 ||
        target.bytesPerRow < target.width) {
        return false;
    }
    const double left = rect.origin.x, top = rect.origin.y;
    const double right = left + rect.size.width, bottom = top + rect.size.height;
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) ||
        !std::isfinite(bottom)) {
        return false;
    }
    // Rounding inward keeps whole pixels only: a top of 2.5 and a bottom of 7.5 give rows 3 to 6,
    // with y1 at 7.
    const double x0 = std::max(std::ceil(left), 0.0);
    const double y0 = std::max(std::ceil(top), 0.0);
    const double x1 = std::min(std::floor(right), static_cast<double>(target.width));
    const double y1 = std::min(std::floor(bottom), static_cast<double>(target.height));
    // A rect thinner than a pixel can end up reversed: 2.2 to 2.8 gives 3 and 2, which counts as
    // empty.
    if (!(x0 < x1 && y0 < y1)) return false;
    clip = Clip{static_cast<int64_t>(x0), static_cast<int64_t>(y0), static_cast<int64_t>(x1),
                static_cast<int64_t>(y1)};
    return true;
}

// Moves a pixel toward fill by its coverage, so dark text on light works as well as the reverse:
// 200 with fill 0 and coverage 128 has a delta of -25600, steps by -100 and ends at 100. The
// result stays between the old value and fill, so the cast cannot wrap.
void composite(const GrayBitmapView& target, const Clip& clip, const textengine::GlyphBitmap& glyph,
               int64_t left, int64_t top, int fill) {
    const int64_t x0 = std::max(left, clip.x0), x1 = std::min(left + glyph.width, clip.x1);
    const int64_t y0 = std::max(top, clip.y0), y1 = std::min(top + glyph.height, clip.y1);
    if (x0 >= x1 || y0 >= y1) return;
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* src = glyph.pixels + (y - top) * glyph.width + (x0 - left);
        uint8_t* dst = target.pixels + y * target.bytesPerRow + x0;
        for (int64_t n = x1 - x0; n > 0; --n, ++src, ++dst) {
            const int coverage = *src;
            if (coverage == 0) continue;
            // A shortcut only: at 255 the general step below also lands exactly on fill.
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

// Widths and line height are in 1/64 pixel, so three lines of 1280 are 60 pixels high. With no
// lines, both sides are 0.
Size usedSize(const textengine::TextLayout& layout, const textengine::SizedFace& face) {
    int64_t widest = 0;
    for (const auto& line : layout.lines) widest = std::max(widest, line.width26);
    const double height =
        static_cast<double>(layout.lines.size()) * static_cast<double>(face.lineHeight26()) / 64.0;
    return Size{static_cast<float>(static_cast<double>(widest) / 64.0), static_cast<float>(height)};
}

}  // namespace

// Returns the size the text takes even when nothing can be drawn, because it is measured before
// the clip is tested. A target without pixels therefore still gives a measurement.
Size drawText(GrayBitmapView target, Rect rect, std::string_view utf8, const Font& font,
              TextAlignment alignment, uint8_t fillGray) {
    const auto hold = textengine::lockTextEngine();
    textengine::SizedFace& face = textengine::FontFace::of(font);
    textengine::TextLayout& layout = layoutScratch();
    textengine::buildLayout(rect, utf8, face, alignment, layout);
    const Size used = usedSize(layout, face);

    Clip clip{};
    if (!clipFor(target, rect, clip)) return used;
    // Lines this far out cannot touch any bitmap; keeps the integer maths below in range.
    constexpr double kFar = 1e12;
    for (const auto& line : layout.lines) {
        if (std::abs(line.x) > kFar || std::abs(line.baselineY) > kFar) continue;
        const auto originX = static_cast<int64_t>(line.x);
        const auto baseline = static_cast<int64_t>(line.baselineY);
        for (size_t i = line.firstGlyph; i < line.firstGlyph + line.glyphCount; ++i) {
            const textengine::PlacedGlyph& placed = layout.glyphs[i];
            const textengine::GlyphBitmap glyph = face.glyph(placed.glyphId);
            if (glyph.width == 0) continue;
            // Adding 32 rounds 1/64 pixels to the nearest whole one: 95 gives 1 and 96 gives 2.
            const int64_t left = originX + ((placed.x26 + 32) >> 6) + glyph.left;
            const int64_t top = baseline - ((placed.y26 + 32) >> 6) - glyph.top;
            composite(target, clip, glyph, left, top, fillGray);
        }
    }
    return used;
}

std::vector<TextLine> layoutText(Rect rect, std::string_view utf8, const Font& font,
                                 TextAlignment alignment) {
    const auto hold = textengine::lockTextEngine();
    textengine::TextLayout& layout = layoutScratch();
    textengine::buildLayout(rect, utf8, textengine::FontFace::of(font), alignment, layout);
    // The result is a copy, since the scratch layout is filled again by the next call on this
    // thread.
    std::vector<TextLine> lines;
    lines.reserve(layout.lines.size());
    for (const auto& line : layout.lines) {
        lines.push_back(TextLine{line.byteStart, line.byteEnd, static_cast<float>(line.x),
                                 static_cast<float>(line.baselineY),
                                 static_cast<float>(static_cast<double>(line.width26) / 64.0)});
    }
    return lines;
}

}  // namespace platform
