#pragma once
// The layout behind styled text and its measurement: the plain layout's rules (TextRenderer.h) for
// breaking, trailing spaces, line boxes and whole-pixel pens, and in addition
// - each paragraph runs through the bidirectional algorithm (Bidi.h): lines break in logical
//   order and show their runs in visual order;
// - the text is cut into runs of one embedding level, one script and one font, each shaped with
//   its own direction and script;
// - a character the font lacks is drawn with the font fontconfig finds for it (FontFallback.h);
// - optionally the last line that fits ends with an ellipsis when text is left over;
// - lines are aligned in a separate step, so that a measurement can align them in its own width.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "text/Bidi.h"
#include "text/TextAlignment.h"

namespace platform::textengine {

class SizedFace;

inline constexpr uint32_t kEllipsis = 0x2026;

// Origin relative to its line's pen origin, 26.6 pixels, y up; `face` indexes StyledLayout::faces.
struct StyledGlyph {
    uint32_t glyphId;
    uint32_t face;
    int64_t x26;
    int32_t y26;
};

struct StyledLine {
    size_t byteStart, byteEnd;    // visible text: no trailing spaces, line break or cut-off tail
    double x = 0, baselineY = 0;  // pen origin, whole pixels (x set by alignLines)
    int64_t width26;
    // The ink's columns relative to the pen origin, half-open; inkLeft < 0 when a glyph reaches
    // left of the pen, inkRight past the advance when one reaches beyond it. 0, 0 without ink.
    int64_t inkLeft, inkRight;
    size_t firstGlyph, glyphCount;  // into StyledLayout::glyphs, left to right
    bool rightToLeft;               // the paragraph's direction
    bool ellipsis;                  // the line ends with the ellipsis
};

struct StyledLayout {
    std::vector<StyledLine> lines;
    std::vector<StyledGlyph> glyphs;
    std::vector<std::shared_ptr<SizedFace>> faces;  // [0] is the font asked for
    // How much of the text the lines hold: the text before this byte (code point) was set, or
    // hangs at a line's end as spaces and line breaks. All of it when the text fitted.
    size_t bytesSet = 0;
    size_t charactersSet = 0;
    bool truncated = false;  // an ellipsis stands for text left out
    // A line is wider than the width asked for: it holds a cluster (or an ellipsis) that cannot be
    // cut and does not fit, so a box that wide cuts it at its edge.
    bool overflowed = false;
};

struct StyledRequest {
    double width = 0;   // may be infinite: no breaking but at line breaks
    double height = 0;  // may be infinite: every line is set
    BaseDirection direction = BaseDirection::Auto;
    bool ellipsis = false;
};

// Replaces `out` with the lines of `utf8` at `face` within the request's width and height, their
// pens at x = 0 and the first baseline one ascender below y = 0. Per-thread scratch; the caller
// holds lockTextEngine().
void buildStyledLayout(const StyledRequest& request, std::string_view utf8,
                       const std::shared_ptr<SizedFace>& face, StyledLayout& out);

// Sets each line's x for a box [originX, originX + boxWidth); `natural` aligns right-to-left
// paragraphs right and the others left, in place of `alignment`. Whole pixels, rounded as the
// plain layout does; then moved just enough that no ink crosses the box's right edge, and then its
// left edge, when a glyph reaches beyond its advance.
void alignLines(StyledLayout& layout, double originX, double boxWidth, TextAlignment alignment,
                bool natural);

// The widest line, in 26.6 pixels.
int64_t widestLine26(const StyledLayout& layout);

// The whole pixels a box must span to hold every line, advance and ink.
int64_t widestExtent(const StyledLayout& layout);

}  // namespace platform::textengine
