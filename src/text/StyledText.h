#pragma once
// Styled text for the texture library: measuring and drawing through the styled layout
// (StyledLayout.h) with the text engine's lock held, so that callers see no font library.

#include <cstddef>
#include <string_view>
#include <vector>

#include "text/Bidi.h"
#include "text/Font.h"
#include "text/TextAlignment.h"
#include "text/TextRenderer.h"

namespace platform {

struct StyledTextRequest {
    TextAlignment alignment = TextAlignment::Left;
    bool natural = false;  // right for a right-to-left paragraph, left otherwise
    textengine::BaseDirection direction = textengine::BaseDirection::Auto;
    bool ellipsis = false;
};

struct StyledTextLine {
    size_t byteStart, byteEnd;
    double x, width, baselineY;
    double left, right;  // the columns its ink covers (x, x without ink)
    bool rightToLeft, ellipsis;
};

struct StyledTextMeasure {
    double width = 0, height = 0;  // whole pixels
    double lineHeight = 0, baseline = 0;
    std::vector<StyledTextLine> lines;
};

struct StyledTextFit {
    size_t bytes = 0, characters = 0, lines = 0;
    bool truncated = false;
    bool clipped = false;  // a line too wide for the box, cut at its edge
};

// Every line of `utf8` within `width` (may be infinite), placed for a box as wide as the widest
// line rounded up to a whole pixel; the height holds every line, rounded up likewise.
StyledTextMeasure measureStyledText(std::string_view utf8, const Font& font, double width,
                                    const StyledTextRequest& request);

// Draws `utf8` laid out in a box of `size` (origin at the target's top-left) as coverage over
// what the target holds, and answers how much of it was set. An invalid target draws nothing.
// Colour glyphs (emoji) are laid over `colour` when given (as large as the target), else they
// give their alpha as coverage.
StyledTextFit drawStyledText(GrayBitmapView target, Size size, std::string_view utf8,
                             const Font& font, const StyledTextRequest& request,
                             const RgbaBitmapView* colour = nullptr);

}  // namespace platform
