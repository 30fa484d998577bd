#include "text/TextLayout.h"

#include <linebreak.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "text/FaceCache.h"
#include "text/LineBreaks.h"
#include "text/ParagraphIndex.h"
#include "text/Utf8.h"

namespace platform::textengine {

namespace {

struct ShapedGlyph {
    uint32_t glyphId;
    uint32_t cluster;  // index of the cluster's first code point in the whole text
    int32_t xAdvance, xOffset, yOffset;
    bool unsafeToBreak;
};

// Buffers reused by every layout on this thread.
struct Scratch {
    std::vector<uint32_t> text;
    std::vector<uint32_t> breakingText;
    std::vector<size_t> byteOffsets;
    std::vector<char> breaks;
    std::vector<ShapedGlyph> paragraph;
    std::vector<ShapedGlyph> line;
    ParagraphIndex index;  // found once a paragraph, so that each line costs only its own length
    HbBufferHandle buffer{hb_buffer_create()};
};

Scratch& scratch() {
    thread_local Scratch instance;
    return instance;
}

void findBreaks(Scratch& s) {
    textengine::findBreaks(s.text, s.breakingText, s.breaks);
}

// Shapes text[start, start + length) as one run, without context from either side: a line is
// set as if the text around it were not there.
bool shape(hb_buffer_t* buffer, hb_font_t* font, const std::vector<uint32_t>& text, size_t start,
           size_t length, std::vector<ShapedGlyph>& out) {
    out.clear();
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf32(buffer, text.data() + start, static_cast<int>(length), 0,
                        static_cast<int>(length));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    for (unsigned i = 0; i < count; ++i) {
        out.push_back(ShapedGlyph{
            infos[i].codepoint, static_cast<uint32_t>(start + infos[i].cluster),
            positions[i].x_advance, positions[i].x_offset, positions[i].y_offset,
            (hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0});
    }
    return HB_DIRECTION_IS_BACKWARD(hb_buffer_get_direction(buffer));
}

class LineSetter {
public:
    LineSetter(Rect rect, SizedFace& face, TextAlignment alignment, Scratch& s, TextLayout& out)
        : rect_(rect), face_(face), alignment_(alignment), s_(s), out_(out) {
        const double width = std::min(static_cast<double>(rect.size.width), 1e12);
        maxWidth26_ = static_cast<int64_t>(std::floor(width * 64.0));
    }

    // Lays out the paragraph text[start, end) (its line break excluded). False once the rect is
    // full, which ends the layout.
    bool setParagraph(size_t start, size_t end) {
        if (!roomForLine()) return false;
        paragraphStart_ = start;
        paragraphEnd_ = end;
        if (start == end) {
            placeLine(start, start, nullptr, 0);
            return true;
        }
        measureParagraph();
        for (size_t lineStart = start; lineStart < end;) {
            if (!roomForLine()) return false;
            const size_t lineEnd = s_.index.chooseLineEnd(lineStart, maxWidth26_);
            setLine(lineStart, s_.index.visibleEnd(lineStart, lineEnd));
            lineStart = lineEnd;
        }
        return true;
    }

private:
    // The first line is always set, clipped if the rect is shorter than it; later lines only when
    // their whole box (one line height from the top of the rect down) fits.
    bool roomForLine() const {
        const size_t index = out_.lines.size();
        if (index == 0) return rect_.size.height > 0.0f;
        const double bottom =
            static_cast<double>(index + 1) * static_cast<double>(face_.lineHeight26()) / 64.0;
        return bottom <= static_cast<double>(rect_.size.height) + 1.0 / 128.0;
    }

    void measureParagraph() {
        const size_t length = paragraphEnd_ - paragraphStart_;
        backward_ =
            shape(s_.buffer.get(), face_.hbFont(), s_.text, paragraphStart_, length, s_.paragraph);
        s_.index.begin(paragraphStart_, length, s_.paragraph.size());
        for (size_t g = 0; g < s_.paragraph.size(); ++g)
            s_.index.addGlyph(g, s_.paragraph[g].cluster, s_.paragraph[g].xAdvance);
        s_.index.finish(s_.text, s_.breaks);
    }

    bool safeToBreakAt(size_t at) const {
        if (at == paragraphStart_ || at == paragraphEnd_) return true;
        const int32_t glyph = s_.index.clusterGlyph(at);
        return glyph >= 0 && !s_.paragraph[glyph].unsafeToBreak;
    }

    // The paragraph's glyphs serve the line unless HarfBuzz says that cutting there changes the
    // shaping (or the run is right-to-left, where slicing is not worth the trouble): then the
    // line is shaped on its own.
    void setLine(size_t start, size_t end) {
        if (start == end) {
            placeLine(start, end, nullptr, 0);
        } else if (start == paragraphStart_ && end == paragraphEnd_) {
            placeLine(start, end, s_.paragraph.data(), s_.paragraph.size());
        } else if (!backward_ && safeToBreakAt(start) && safeToBreakAt(end)) {
            const size_t first = s_.index.clusterGlyph(start);
            const size_t last = s_.index.clusterGlyph(end);
            placeLine(start, end, s_.paragraph.data() + first, last - first);
        } else {
            shape(s_.buffer.get(), face_.hbFont(), s_.text, start, end - start, s_.line);
            placeLine(start, end, s_.line.data(), s_.line.size());
        }
    }

    void placeLine(size_t start, size_t end, const ShapedGlyph* glyphs, size_t count) {
        const size_t firstGlyph = out_.glyphs.size();
        int64_t pen = 0;
        for (size_t i = 0; i < count; ++i) {
            out_.glyphs.push_back(
                PlacedGlyph{glyphs[i].glyphId, pen + glyphs[i].xOffset, glyphs[i].yOffset});
            pen += glyphs[i].xAdvance;
        }
        const double width = static_cast<double>(pen) / 64.0;
        double x = rect_.origin.x;
        if (alignment_ == TextAlignment::Center) x += (rect_.size.width - width) / 2.0;
        if (alignment_ == TextAlignment::Right) x += rect_.size.width - width;
        const size_t index = out_.lines.size();
        const double baseline =
            rect_.origin.y + static_cast<double>(face_.ascender26() + static_cast<int64_t>(index) *
                                                                          face_.lineHeight26()) /
                                 64.0;
        // Whole-pixel pen origins (and hinted, whole-pixel advances) keep every glyph's bitmap
        // aligned to the pixel grid: the same text draws the same pixels wherever it lands.
        out_.lines.push_back(PlacedLine{s_.byteOffsets[start], s_.byteOffsets[end],
                                        std::floor(x + 0.5), std::floor(baseline + 0.5), pen,
                                        firstGlyph, count});
    }

    Rect rect_;
    SizedFace& face_;
    TextAlignment alignment_;
    Scratch& s_;
    TextLayout& out_;
    int64_t maxWidth26_ = 0;
    size_t paragraphStart_ = 0;
    size_t paragraphEnd_ = 0;
    bool backward_ = false;
};

bool usable(Rect rect) {
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) &&
           std::isfinite(rect.size.width) && std::isfinite(rect.size.height) &&
           rect.size.width >= 0.0f && rect.size.height >= 0.0f;
}

}  // namespace

void buildLayout(Rect rect, std::string_view utf8, SizedFace& face, TextAlignment alignment,
                 TextLayout& out) {
    out.lines.clear();
    out.glyphs.clear();
    if (utf8.empty() || !usable(rect)) return;
    // HarfBuzz counts text in ints; nobody draws two gigabytes of text.
    utf8 = utf8.substr(0, INT_MAX / 4);

    Scratch& s = scratch();
    decodeUtf8(utf8, s.text, s.byteOffsets);
    // A tab has no glyph to show; it stands for a space.
    std::replace(s.text.begin(), s.text.end(), uint32_t{'\t'}, uint32_t{' '});
    findBreaks(s);

    face.activate();
    LineSetter setter(rect, face, alignment, s, out);
    // Every mandatory break ends a paragraph (UAX #14 also marks the end of the text so); text
    // ending in a line break therefore adds no empty line after it.
    size_t start = 0;
    for (size_t i = 0; i < s.text.size(); ++i) {
        if (s.breaks[i] != LINEBREAK_MUSTBREAK) continue;
        size_t end = i + 1;
        while (end > start && isLineSeparator(s.text[end - 1])) --end;
        if (!setter.setParagraph(start, end)) return;
        start = i + 1;
    }
}

}  // namespace platform::textengine
