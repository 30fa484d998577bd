/*
 * Lays styled text out under the text engine's lock, aligns its lines, then either converts them
 * to pixel measurements or paints them. Measuring and drawing share one per-thread layout, which
 * each call refills, so results leave as copies. Building leaves every pen at x = 0, so alignment
 * has to come before any line's x is read.
 */
#include "text/StyledText.h"

#include <cmath>

#include "text/FaceCache.h"
#include "text/FontFace.h"
#include "text/StyledDrawing.h"
#include "text/StyledLayout.h"

namespace platform {

namespace {

textengine::StyledLayout& layoutScratch() {
    thread_local textengine::StyledLayout layout;
    return layout;
}

// Expects the caller to hold the engine lock. Alignment isn't passed on, since measuring knows its
// box width only after the lines exist.
void build(std::string_view utf8, const Font& font, double width, double height,
           const StyledTextRequest& request, textengine::StyledLayout& layout) {
    textengine::StyledRequest styled;
    styled.width = width;
    styled.height = height;
    styled.direction = request.direction;
    styled.ellipsis = request.ellipsis;
    textengine::buildStyledLayout(styled, utf8, textengine::FontFace::shared(font), layout);
}

}  // namespace

StyledTextMeasure measureStyledText(std::string_view utf8, const Font& font, double width,
                                    const StyledTextRequest& request) {
    const auto hold = textengine::lockTextEngine();
    textengine::StyledLayout& layout = layoutScratch();
    build(utf8, font, width, INFINITY, request, layout);
    const textengine::SizedFace& face = textengine::FontFace::of(font);
    StyledTextMeasure measure;
    measure.width = static_cast<double>(textengine::widestExtent(layout));
    measure.lineHeight = static_cast<double>(face.lineHeight26()) / 64.0;
    // Rounds the total, not each line: three lines of 18.5 pixels give 55.5, hence 56. Without
    // lines the height is 0, yet line height and baseline are still filled in.
    measure.height = std::ceil(static_cast<double>(layout.lines.size()) * measure.lineHeight);
    measure.baseline = std::floor(static_cast<double>(face.ascender26()) / 64.0 + 0.5);
    textengine::alignLines(layout, 0.0, measure.width, request.alignment, request.natural);
    measure.lines.reserve(layout.lines.size());
    for (const auto& line : layout.lines) {
        const double advance = static_cast<double>(line.width26) / 64.0;
        const bool inked = line.inkRight > line.inkLeft;
        // Ink columns are already whole pixels, unlike the 26.6 advance, so they aren't divided by
        // 64.
        const double left = line.x + (inked ? static_cast<double>(line.inkLeft) : 0.0);
        const double right = line.x + (inked ? static_cast<double>(line.inkRight) : 0.0);
        measure.lines.push_back(StyledTextLine{line.byteStart, line.byteEnd, line.x, advance,
                                               line.baselineY, left, right, line.rightToLeft,
                                               line.ellipsis});
    }
    return measure;
}

StyledTextFit drawStyledText(GrayBitmapView target, Size size, std::string_view utf8,
                             const Font& font, const StyledTextRequest& request,
                             const RgbaBitmapView* colour) {
    const auto hold = textengine::lockTextEngine();
    textengine::StyledLayout& layout = layoutScratch();
    build(utf8, font, size.width, size.height, request, layout);
    textengine::alignLines(layout, 0.0, size.width, request.alignment, request.natural);
    textengine::drawStyledCoverage(target, makeRect(0, 0, size.width, size.height), layout, colour);
    // Read from the layout, not from the pixels painted.
    return StyledTextFit{layout.bytesSet, layout.charactersSet, layout.lines.size(),
                         layout.truncated, layout.overflowed};
}

}  // namespace platform
