/*
 * Lays plain text out in a per-thread layout under the engine lock, then either composites its
 * glyph bitmaps into a gray target or copies its lines out. Both paths use the same layout
 * builder, so reported lines match drawn ones. The next call on the thread overwrites that layout.
 */
#include "text/TextRenderer.h"

#include <algorithm>
#include <cmath>

#include "text/FaceCache.h"
#include "text/GlyphCompositing.h"
#include "text/TextLayout.h"

namespace platform {

namespace {

textengine::TextLayout& layoutScratch() {
    thread_local textengine::TextLayout layout;
    return layout;
}

// Width is the largest advance, not ink, and isn't rounded: advances of 640 and 1000 give 1000 /
// 64 = 15.625. An empty layout gives 0 by 0.
Size usedSize(const textengine::TextLayout& layout, const textengine::SizedFace& face) {
    int64_t widest = 0;
    for (const auto& line : layout.lines) widest = std::max(widest, line.width26);
    const double height =
        static_cast<double>(layout.lines.size()) * static_cast<double>(face.lineHeight26()) / 64.0;
    return Size{static_cast<float>(static_cast<double>(widest) / 64.0), static_cast<float>(height)};
}

}  // namespace

Size drawText(GrayBitmapView target, Rect rect, std::string_view utf8, const Font& font,
              TextAlignment alignment, uint8_t fillGray) {
    const auto hold = textengine::lockTextEngine();
    textengine::SizedFace& face = textengine::FontFace::of(font);
    textengine::TextLayout& layout = layoutScratch();
    textengine::buildLayout(rect, utf8, face, alignment, layout);
    const Size used = usedSize(layout, face);

    textengine::PixelClip clip{};
    if (!textengine::clipFor(target, rect, clip)) return used;
    for (const auto& line : layout.lines) {
        // Tested before the casts below, because converting a double outside the int64_t range is
        // undefined. A skipped line still counts in the size returned.
        if (std::abs(line.x) > textengine::kFarLine ||
            std::abs(line.baselineY) > textengine::kFarLine)
            continue;
        const auto originX = static_cast<int64_t>(line.x);
        const auto baseline = static_cast<int64_t>(line.baselineY);
        for (size_t i = line.firstGlyph; i < line.firstGlyph + line.glyphCount; ++i) {
            const textengine::PlacedGlyph& placed = layout.glyphs[i];
            const textengine::GlyphBitmap glyph = face.glyph(placed.glyphId);
            // A glyph without pixels, such as a space, can be skipped because later glyphs' x26
            // already includes its advance.
            if (glyph.width == 0) continue;
            // Adding 32 before the shift rounds 26.6 to the nearest pixel: 100 (1.56) becomes 2,
            // and -40 (-0.63) becomes -1.
            const int64_t left = originX + ((placed.x26 + 32) >> 6) + glyph.left;
            // Glyph offsets point up while rows count down, hence the subtractions: baseline 20,
            // y26 64 and top 9 give row 10.
            const int64_t top = baseline - ((placed.y26 + 32) >> 6) - glyph.top;
            textengine::compositeCoverage(target, clip, glyph, left, top, fillGray);
        }
    }
    return used;
}

std::vector<TextLine> layoutText(Rect rect, std::string_view utf8, const Font& font,
                                 TextAlignment alignment) {
    const auto hold = textengine::lockTextEngine();
    textengine::TextLayout& layout = layoutScratch();
    textengine::buildLayout(rect, utf8, textengine::FontFace::of(font), alignment, layout);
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
