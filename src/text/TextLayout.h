#pragma once
// Line breaking, shaping and placement: everything in drawing text that needs no pixels.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/Geometry.h"
#include "text/TextAlignment.h"

namespace platform::textengine {

class SizedFace;

// Glyph origin relative to its line's pen origin, 26.6 pixels, y up as HarfBuzz gives it.
struct PlacedGlyph {
    uint32_t glyphId;
    int64_t x26;
    int32_t y26;
};

struct PlacedLine {
    size_t byteStart, byteEnd;  // visible text: without trailing spaces and the line break
    double x, baselineY;        // pen origin, whole pixels
    int64_t width26;
    size_t firstGlyph, glyphCount;  // into TextLayout::glyphs, in visual order
};

struct TextLayout {
    std::vector<PlacedLine> lines;
    std::vector<PlacedGlyph> glyphs;
};

// Replaces `out` with the lines of `utf8` that fit `rect`, following the rules in TextRenderer.h.
// Reuses per-thread scratch buffers, so warm calls allocate nothing.
void buildLayout(Rect rect, std::string_view utf8, SizedFace& face, TextAlignment alignment,
                 TextLayout& out);

}  // namespace platform::textengine
