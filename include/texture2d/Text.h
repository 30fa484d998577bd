#pragma once
// Styled text: the texture's kind and colours, the direction of its paragraphs, what happens to
// text that does not fit, and measuring a string before making its texture.
//
// Styled text is laid out as Texture2D::initWithString's plain text is (line-break opportunities,
// spaces hanging at line ends, the first line always set, later ones only when whole) and also:
// - every paragraph runs through the Unicode bidirectional algorithm: lines break in logical
//   order and show in visual order, each run shaped in its own script and direction;
// - characters the font lacks are drawn with an installed font that has them, colour emoji too
//   (a font of fixed-size bitmaps is scaled to the font's size);
// - measureString() and the texture use the same layout: a texture made at the measured size
//   holds every line measured, where the measurement says.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Enums.h"
#include "Error.h"
#include "Export.h"
#include "Font.h"
#include "Geometry.h"

namespace texture2d {

// What the texture holds, for coverage c of a pixel (0..1):
// - Luminance: L8, colour and background ignored: the plain call's white on black, c itself.
// - Alpha: A8, c itself; colour and background ignored: tint it when drawing.
// - RGBA: premultiplied RGBA8888: the colour (r, g, b, a) at coverage c is (r*a*c, g*a*c, b*a*c,
//   a*c), laid over the (premultiplied) background by the over operator, each rounded once.
//   Colour glyphs (emoji from a colour font) keep their own colours, laid over the text by the
//   same operator; in the other kinds they give their coverage like any glyph.
enum class TextKind : int32_t { Luminance = 0, Alpha = 1, RGBA = 2 };

// A paragraph's base direction: from its first strong letter (left to right when it has none),
// or as given.
enum class TextDirection : int32_t { Auto = 0, LeftToRight = 1, RightToLeft = 2 };

// Straight (not premultiplied) 8-bit colour.
struct TextColor {
    uint8_t r = 255, g = 255, b = 255, a = 255;
};

struct TextStyle {
    TextKind kind = TextKind::Luminance;
    TextColor color{};                 // RGBA only
    TextColor background{0, 0, 0, 0};  // RGBA only: transparent unless given
    TextDirection direction = TextDirection::Auto;
    // When text is left over, the last line that fits ends with "…" (U+2026) in place of what
    // does not fit.
    bool ellipsis = false;
};

// One line as laid out: [byteStart, byteEnd) is its visible text in the UTF-8 string (without
// trailing spaces, the line break, or the text an ellipsis stands for); x its pen's start and
// width its advance in pixels; baselineY its baseline from the top; [left, right) the columns its
// ink covers (x, x for a line without ink). A glyph may reach a little beyond its advance: lines
// are moved in from the box's edges just enough that no ink is cut, and the measured width holds
// every line's advance and ink.
struct TextLine {
    size_t byteStart = 0, byteEnd = 0;
    float x = 0, width = 0, baselineY = 0;
    float left = 0, right = 0;
    bool rightToLeft = false;  // the paragraph's direction
    bool ellipsis = false;     // the line ends with the ellipsis
};

struct TextMeasurement {
    Size size{};  // whole pixels: the widest line by the lines' height
    std::vector<TextLine> lines;
    float lineHeight = 0;  // from one baseline to the next
    float baseline = 0;    // the first line's, from the top
};

// How much of the string a texture holds.
struct TextFit {
    size_t bytes = 0;       // the text before this byte was set (or hangs as spaces, line breaks)
    size_t characters = 0;  // the same in code points
    size_t lines = 0;
    bool complete = false;   // all of the string, each line within the width
    bool truncated = false;  // an ellipsis stands for the rest
    // A line is wider than the texture and cut at its edge: a cluster (a letter with its marks, an
    // emoji sequence) or the ellipsis too wide to fit is set alone on its line all the same.
    bool clipped = false;
};

inline constexpr float kUnboundedWidth = std::numeric_limits<float>::infinity();

// The size `string` takes at `font` within `width` (kUnboundedWidth: lines break only at line
// breaks) with every line set, its lines placed for a box of the measured width. Null with
// InvalidArgument for a width that is negative or not a number, an alignment or style out of
// range; NoSuchFont for a null font. Needs no GL context.
TEXTURE2D_API std::optional<TextMeasurement> measureString(const std::string& string,
                                                           const Font* font, float width,
                                                           TextAlignment alignment,
                                                           const TextStyle& style = {},
                                                           Error* error = nullptr);

}  // namespace texture2d
