#include "text/StyledLayout.h"

#include <linebreak.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "text/EmojiPresentation.h"
#include "text/FaceCache.h"
#include "text/FontFallback.h"
#include "text/LayoutWork.h"
#include "text/LineBreaks.h"
#include "text/ParagraphIndex.h"
#include "text/Utf8.h"

namespace platform::textengine {

namespace {

struct ShapedGlyph {
    uint32_t glyphId;
    uint32_t cluster;  // first code point of the cluster, in the whole text
    int32_t xAdvance, xOffset, yOffset;
    bool unsafeToBreak;
};

// Code points [start, end) of one level, script and face; glyphs [firstGlyph, glyphEnd) of the
// paragraph's store, in logical order (a right-to-left run's glyphs reversed).
struct Run {
    size_t start, end;
    uint8_t level;
    uint32_t face;
    hb_script_t script;
    size_t firstGlyph, glyphEnd;
};

// A stretch of a line: glyphs in logical order from the paragraph's store or the line's own.
struct Piece {
    size_t start;  // first code point, for the logical order
    uint8_t level;
    uint32_t face;
    bool ownGlyphs;
    size_t firstGlyph, glyphEnd;
};

struct Scratch {
    std::vector<uint32_t> text;
    std::vector<size_t> byteOffsets;
    std::vector<uint32_t> breakWork;
    std::vector<char> breaks;
    // Paragraph-relative:
    std::vector<uint8_t> levels;
    std::vector<uint32_t> faceOf;
    std::vector<hb_script_t> scriptOf;
    ParagraphIndex index;
    std::vector<Run> runs;
    std::vector<ShapedGlyph> glyphs;  // the paragraph's, logical order
    // The line being set:
    std::vector<ShapedGlyph> lineGlyphs;
    std::vector<Piece> pieces;
    std::vector<uint8_t> pieceLevels;
    std::vector<uint32_t> order;
    std::vector<uint32_t> withEllipsis;
    HbBufferHandle buffer{hb_buffer_create()};
};

Scratch& scratch() {
    thread_local Scratch instance;
    return instance;
}

bool followsItsBase(uint32_t c) {
    if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
        (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
        (c >= 0xE0020 && c <= 0xE007F))
        return true;
    if (c < 0x300) return false;
    const auto category = hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

// Whether `c` after `previous` stays in the cluster: a mark, joiner, selector, skin tone or tag
// after its base, or anything after a zero-width joiner.
bool staysInCluster(uint32_t previous, uint32_t c) {
    return previous == 0x200D || followsItsBase(c);
}

// Emoji presentation: asked for with U+FE0F, the default for some characters unless U+FE0E asks
// for text.
bool showsAsEmoji(uint32_t c, uint32_t next) {
    if (next == 0xFE0F) return true;
    return next != 0xFE0E && hasEmojiPresentation(c);
}

constexpr uint32_t kNoFace = UINT32_MAX;

bool realScript(hb_script_t script) {
    return script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED &&
           script != HB_SCRIPT_UNKNOWN;
}

// Shapes text[start, end) as one run in its direction and script, with text[contextStart,
// contextEnd) around it as context, and appends its glyphs to `out` in logical order.
void shapeRun(hb_buffer_t* buffer, SizedFace& face, const std::vector<uint32_t>& text,
              size_t contextStart, size_t contextEnd, size_t start, size_t end, bool rightToLeft,
              hb_script_t script, std::vector<ShapedGlyph>& out) {
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf32(buffer, text.data() + contextStart,
                        static_cast<int>(contextEnd - contextStart),
                        static_cast<unsigned>(start - contextStart), static_cast<int>(end - start));
    hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, script);
    hb_buffer_set_language(buffer, hb_language_get_default());
    face.activate();
    LayoutWork& work = layoutWork();
    ++work.shapingCalls;
    work.longestShapingRun = std::max(work.longestShapingRun, end - start);
    work.shapingWork += (end - start) * (end - start);
    hb_shape(face.hbFont(), buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    for (unsigned n = 0; n < count; ++n) {
        const unsigned i = rightToLeft ? count - 1 - n : n;
        out.push_back(ShapedGlyph{
            infos[i].codepoint, static_cast<uint32_t>(contextStart + infos[i].cluster),
            positions[i].x_advance, positions[i].x_offset, positions[i].y_offset,
            (hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0});
    }
}

class StyledSetter {
public:
    StyledSetter(const StyledRequest& request, Scratch& s, StyledLayout& out)
        : request_(request), s_(s), out_(out), primary_(*out.faces[0]) {
        const double width = std::min(request.width, 1e12);
        maxWidth26_ = static_cast<int64_t>(std::floor(width * 64.0));
    }

    // Lays out the paragraph text[start, end) (its line break excluded); `more` when text follows
    // it. False once the height is full, which ends the layout.
    bool setParagraph(size_t start, size_t end, bool more) {
        if (!roomForLine(out_.lines.size())) return false;
        paragraphStart_ = start;
        paragraphEnd_ = end;
        paragraphLevel_ =
            paragraphLevels(s_.text.data() + start, end - start, request_.direction, s_.levels);
        if (start == end) {
            s_.pieces.clear();
            if (request_.ellipsis && more && !roomForLine(out_.lines.size() + 1)) {
                finishLine(start, start, start);
                consumed_ = start;
                out_.truncated = true;
                return false;
            }
            finishLine(start, start, kNoEllipsis);
            return true;
        }
        chooseFaces();
        shapeParagraph();
        runCursor_ = 0;
        for (size_t lineStart = start; lineStart < end;) {
            if (!roomForLine(out_.lines.size())) return false;
            const size_t lineEnd = s_.index.chooseLineEnd(lineStart, maxWidth26_);
            if (s_.index.width(lineStart, s_.index.visibleEnd(lineStart, lineEnd)) > maxWidth26_)
                out_.overflowed = true;
            const bool lastLine = !roomForLine(out_.lines.size() + 1);
            if (request_.ellipsis && lastLine && (lineEnd < end || more)) {
                setLineWithEllipsis(lineStart, s_.index.visibleEnd(lineStart, lineEnd));
                return false;
            }
            setLine(lineStart, s_.index.visibleEnd(lineStart, lineEnd), kNoEllipsis);
            consumed_ = lineEnd;
            lineStart = lineEnd;
        }
        return true;
    }

    size_t consumed() const { return consumed_; }
    void setConsumed(size_t at) { consumed_ = at; }

private:
    static constexpr size_t kNoEllipsis = SIZE_MAX;

    bool roomForLine(size_t index) const {
        if (index == 0) return request_.height > 0.0;
        const double bottom =
            static_cast<double>(index + 1) * static_cast<double>(primary_.lineHeight26()) / 64.0;
        return bottom <= request_.height + 1.0 / 128.0;
    }

    uint32_t faceIndex(const std::shared_ptr<SizedFace>& face) {
        for (size_t i = 0; i < out_.faces.size(); ++i)
            if (out_.faces[i] == face) return static_cast<uint32_t>(i);
        out_.faces.push_back(face);
        return static_cast<uint32_t>(out_.faces.size() - 1);
    }

    // The face for a character the font lacks: the one before it when that has it, else the
    // fallback's, else the font's own (which shows its missing-glyph box).
    uint32_t fallbackFace(uint32_t c, uint32_t previous) {
        if (previous != 0 && out_.faces[previous]->hasCharacter(c)) return previous;
        const auto file = fallbackFontFor(c);
        if (!file) return 0;
        auto face = sizedFace(file->path, file->index, primary_.size26(), nullptr);
        if (!face || !face->hasCharacter(c)) return 0;
        return faceIndex(face);
    }

    // The colour emoji face for `c` (the one before it when that is one and has it), or kNoFace.
    uint32_t emojiFace(uint32_t c, uint32_t previous) {
        if (out_.faces[previous]->hasColour() && out_.faces[previous]->hasCharacter(c))
            return previous;
        const auto file = fallbackFontFor(c, FontKind::Colour);
        if (!file) return kNoFace;
        auto face = sizedFace(file->path, file->index, primary_.size26(), nullptr);
        if (!face || !face->hasCharacter(c)) return kNoFace;
        return faceIndex(face);
    }

    // The face for the character at paragraph index i: a mark or joiner keeps its base's, emoji
    // come from a colour font when one has them, other characters from the font when it has
    // them, else from a fallback.
    uint32_t faceFor(size_t i, uint32_t c, uint32_t next, uint32_t previous) {
        if (i > 0 && followsItsBase(c)) return previous;
        if (showsAsEmoji(c, next)) {
            const uint32_t emoji = emojiFace(c, previous);
            if (emoji != kNoFace) return emoji;
        }
        if (c >= 0x20 && !primary_.hasCharacter(c)) return fallbackFace(c, previous);
        return 0;
    }

    void chooseFaces() {
        const size_t length = paragraphEnd_ - paragraphStart_;
        s_.faceOf.resize(length);
        s_.scriptOf.resize(length);
        hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
        uint32_t previous = 0;
        hb_script_t script = HB_SCRIPT_COMMON;
        size_t firstReal = length;
        for (size_t i = 0; i < length; ++i) {
            const uint32_t c = s_.text[paragraphStart_ + i];
            const uint32_t next = i + 1 < length ? s_.text[paragraphStart_ + i + 1] : 0;
            s_.faceOf[i] = previous = faceFor(i, c, next, previous);
            const hb_script_t own = hb_unicode_script(unicode, c);
            if (realScript(own)) {
                script = own;
                if (firstReal == length) firstReal = i;
            }
            s_.scriptOf[i] = script;
        }
        // Common characters before the first letter take its script.
        if (firstReal < length)
            std::fill(s_.scriptOf.begin(), s_.scriptOf.begin() + static_cast<ptrdiff_t>(firstReal),
                      s_.scriptOf[firstReal]);
    }

    // Where a run of paragraph indices [i, j) is cut so that HarfBuzz, whose time grows faster
    // than a run's length on some text, meets at most kMaxShapingRun code points at once and no
    // cluster of more than kMaxClusterFollowers marks and joiners: the marks past them start a
    // run of their own, at their base's place. A long run is cut after the last space before its
    // limit, else before the last cluster, else at the limit.
    size_t boundedRunEnd(size_t i, size_t j) const {
        const uint32_t* text = s_.text.data() + paragraphStart_;
        const size_t limit = std::min(j, i + kMaxShapingRun);
        size_t followers = 0, lastCluster = 0, lastSpace = 0;
        for (size_t k = i + 1; k < limit; ++k) {
            if (staysInCluster(text[k - 1], text[k])) {
                if (++followers > kMaxClusterFollowers) return k;
                continue;
            }
            followers = 0;
            lastCluster = k;
            if (isTrailingSpace(text[k - 1])) lastSpace = k;
        }
        if (limit == j) return j;
        if (lastSpace > i) return lastSpace;
        if (lastCluster > i) return lastCluster;
        return limit;
    }

    void shapeParagraph() {
        const size_t length = paragraphEnd_ - paragraphStart_;
        s_.runs.clear();
        s_.glyphs.clear();
        for (size_t i = 0; i < length;) {
            // Looked at no further than the longest run takes, so that cutting a long one costs
            // nothing more than its length.
            const size_t far = std::min(length, i + kMaxShapingRun + 1);
            size_t j = i + 1;
            while (j < far && s_.levels[j] == s_.levels[i] && s_.faceOf[j] == s_.faceOf[i] &&
                   s_.scriptOf[j] == s_.scriptOf[i])
                ++j;
            j = boundedRunEnd(i, j);
            Run run{paragraphStart_ + i,
                    paragraphStart_ + j,
                    s_.levels[i],
                    s_.faceOf[i],
                    s_.scriptOf[i],
                    s_.glyphs.size(),
                    0};
            shapeRun(s_.buffer.get(), *out_.faces[run.face], s_.text, paragraphStart_,
                     paragraphEnd_, run.start, run.end, run.level & 1, run.script, s_.glyphs);
            run.glyphEnd = s_.glyphs.size();
            s_.runs.push_back(run);
            i = j;
        }
        s_.index.begin(paragraphStart_, length, s_.glyphs.size());
        for (size_t g = 0; g < s_.glyphs.size(); ++g)
            s_.index.addGlyph(g, s_.glyphs[g].cluster, s_.glyphs[g].xAdvance);
        s_.index.finish(s_.text, s_.breaks);
    }

    bool safeToBreakAt(size_t at, const Run& run) const {
        if (at == run.start || at == run.end) return true;
        const int32_t glyph = s_.index.clusterGlyph(at);
        return glyph >= 0 && static_cast<size_t>(glyph) >= run.firstGlyph &&
               static_cast<size_t>(glyph) < run.glyphEnd && !s_.glyphs[glyph].unsafeToBreak;
    }

    // The pieces of text[start, end): the paragraph's glyphs where cutting there changes nothing,
    // else the piece shaped again on its own, with the line as its context.
    void collectPieces(size_t start, size_t end) {
        s_.pieces.clear();
        s_.lineGlyphs.clear();
        while (runCursor_ < s_.runs.size() && s_.runs[runCursor_].end <= start) ++runCursor_;
        for (size_t r = runCursor_; r < s_.runs.size() && s_.runs[r].start < end; ++r) {
            const Run& run = s_.runs[r];
            const size_t a = std::max(start, run.start), b = std::min(end, run.end);
            if (a >= b) continue;
            if (safeToBreakAt(a, run) && safeToBreakAt(b, run)) {
                const size_t first = a == run.start ? run.firstGlyph : s_.index.clusterGlyph(a);
                const size_t last = b == run.end ? run.glyphEnd : s_.index.clusterGlyph(b);
                s_.pieces.push_back(Piece{a, run.level, run.face, false, first, last});
            } else {
                const size_t first = s_.lineGlyphs.size();
                shapeRun(s_.buffer.get(), *out_.faces[run.face], s_.text, start, end, a, b,
                         run.level & 1, run.script, s_.lineGlyphs);
                s_.pieces.push_back(
                    Piece{a, run.level, run.face, true, first, s_.lineGlyphs.size()});
            }
        }
    }

    void setLine(size_t start, size_t end, size_t ellipsisAt) {
        collectPieces(start, end);
        finishLine(start, end, ellipsisAt);
    }

    // The last line that fits while text is left: as much of it as leaves room for the ellipsis.
    void setLineWithEllipsis(size_t start, size_t end) {
        const int64_t room = maxWidth26_ - ellipsisWidth26();
        size_t cut = start;
        for (size_t next = s_.index.nextClusterBoundary(start); next <= end && next > cut;
             next = s_.index.nextClusterBoundary(next)) {
            if (s_.index.width(start, s_.index.visibleEnd(start, next)) > room) break;
            cut = next;
            if (next == paragraphEnd_) break;
        }
        cut = s_.index.visibleEnd(start, cut);
        if (s_.index.width(start, cut) > room) out_.overflowed = true;
        setLine(start, cut, cut);
        consumed_ = cut;
        out_.truncated = true;
    }

    int64_t ellipsisWidth26() {
        s_.lineGlyphs.clear();
        const uint32_t face = primary_.hasCharacter(kEllipsis) ? 0 : fallbackFace(kEllipsis, 0);
        s_.withEllipsis.assign(1, kEllipsis);
        shapeRun(s_.buffer.get(), *out_.faces[face], s_.withEllipsis, 0, 1, 0, 1, false,
                 HB_SCRIPT_COMMON, s_.lineGlyphs);
        int64_t width = 0;
        for (const ShapedGlyph& g : s_.lineGlyphs) width += g.xAdvance;
        return width;
    }

    // The ellipsis joins the logically last piece when that is at the paragraph's level (and its
    // font has one), so it is shaped with it; otherwise it stands alone at the paragraph's level,
    // at the paragraph's end as the bidi rules place a trailing neutral.
    void addEllipsis(size_t at) {
        Piece* last = s_.pieces.empty() ? nullptr : &s_.pieces.back();
        if (last && last->level == paragraphLevel_ &&
            out_.faces[last->face]->hasCharacter(kEllipsis)) {
            s_.withEllipsis.assign(s_.text.begin() + static_cast<ptrdiff_t>(last->start),
                                   s_.text.begin() + static_cast<ptrdiff_t>(at));
            s_.withEllipsis.push_back(kEllipsis);
            const size_t first = s_.lineGlyphs.size();
            const hb_script_t script = last->start < paragraphEnd_
                                           ? s_.scriptOf[last->start - paragraphStart_]
                                           : HB_SCRIPT_COMMON;
            shapeRun(s_.buffer.get(), *out_.faces[last->face], s_.withEllipsis, 0,
                     s_.withEllipsis.size(), 0, s_.withEllipsis.size(), last->level & 1, script,
                     s_.lineGlyphs);
            *last = Piece{last->start, last->level, last->face, true, first, s_.lineGlyphs.size()};
            return;
        }
        const uint32_t face = primary_.hasCharacter(kEllipsis) ? 0 : fallbackFace(kEllipsis, 0);
        s_.withEllipsis.assign(1, kEllipsis);
        const size_t first = s_.lineGlyphs.size();
        shapeRun(s_.buffer.get(), *out_.faces[face], s_.withEllipsis, 0, 1, 0, 1,
                 paragraphLevel_ & 1, HB_SCRIPT_COMMON, s_.lineGlyphs);
        s_.pieces.push_back(Piece{at, paragraphLevel_, face, true, first, s_.lineGlyphs.size()});
    }

    // Places the pieces left to right, reversing the glyphs of right-to-left ones.
    void finishLine(size_t start, size_t end, size_t ellipsisAt) {
        if (ellipsisAt != kNoEllipsis) addEllipsis(ellipsisAt);
        s_.pieceLevels.resize(s_.pieces.size());
        for (size_t i = 0; i < s_.pieces.size(); ++i) s_.pieceLevels[i] = s_.pieces[i].level;
        visualOrder(s_.pieceLevels.data(), s_.pieceLevels.size(), s_.order);
        const size_t firstGlyph = out_.glyphs.size();
        int64_t pen = 0;
        int64_t inkLeft = INT64_MAX, inkRight = INT64_MIN;
        for (uint32_t index : s_.order) {
            const Piece& piece = s_.pieces[index];
            const ShapedGlyph* glyphs = piece.ownGlyphs ? s_.lineGlyphs.data() : s_.glyphs.data();
            const bool backward = piece.level & 1;
            for (size_t n = piece.firstGlyph; n < piece.glyphEnd; ++n) {
                const ShapedGlyph& g =
                    glyphs[backward ? piece.glyphEnd - 1 - (n - piece.firstGlyph) : n];
                out_.glyphs.push_back(
                    StyledGlyph{g.glyphId, piece.face, pen + g.xOffset, g.yOffset});
                const GlyphBitmap bitmap = out_.faces[piece.face]->glyph(g.glyphId);
                if (bitmap.width > 0) {
                    const int64_t left = ((pen + g.xOffset + 32) >> 6) + bitmap.left;
                    inkLeft = std::min(inkLeft, left);
                    inkRight = std::max(inkRight, left + bitmap.width);
                }
                pen += g.xAdvance;
            }
        }
        const size_t index = out_.lines.size();
        const double baseline =
            static_cast<double>(primary_.ascender26() +
                                static_cast<int64_t>(index) * primary_.lineHeight26()) /
            64.0;
        StyledLine line{};
        line.byteStart = s_.byteOffsets[start];
        line.byteEnd = s_.byteOffsets[end];
        line.baselineY = std::floor(baseline + 0.5);
        line.width26 = pen;
        line.inkLeft = inkLeft <= inkRight ? inkLeft : 0;
        line.inkRight = inkLeft <= inkRight ? inkRight : 0;
        line.firstGlyph = firstGlyph;
        line.glyphCount = out_.glyphs.size() - firstGlyph;
        line.rightToLeft = paragraphLevel_ & 1;
        line.ellipsis = ellipsisAt != kNoEllipsis;
        out_.lines.push_back(line);
    }

    const StyledRequest& request_;
    Scratch& s_;
    StyledLayout& out_;
    SizedFace& primary_;
    int64_t maxWidth26_ = 0;
    size_t paragraphStart_ = 0, paragraphEnd_ = 0;
    uint8_t paragraphLevel_ = 0;
    size_t runCursor_ = 0;
    size_t consumed_ = 0;
};

bool usable(const StyledRequest& request) {
    return !std::isnan(request.width) && !std::isnan(request.height) && request.width >= 0.0 &&
           request.height >= 0.0;
}

}  // namespace

void buildStyledLayout(const StyledRequest& request, std::string_view utf8,
                       const std::shared_ptr<SizedFace>& face, StyledLayout& out) {
    out.lines.clear();
    out.glyphs.clear();
    out.faces.assign(1, face);
    out.bytesSet = out.charactersSet = 0;
    out.truncated = out.overflowed = false;
    if (utf8.empty() || !usable(request)) return;
    utf8 = utf8.substr(0, INT_MAX / 4);

    Scratch& s = scratch();
    decodeUtf8(utf8, s.text, s.byteOffsets);
    std::replace(s.text.begin(), s.text.end(), uint32_t{'\t'}, uint32_t{' '});
    findBreaks(s.text, s.breakWork, s.breaks);

    StyledSetter setter(request, s, out);
    size_t start = 0;
    for (size_t i = 0; i < s.text.size(); ++i) {
        if (s.breaks[i] != LINEBREAK_MUSTBREAK) continue;
        size_t end = i + 1;
        while (end > start && isLineSeparator(s.text[end - 1])) --end;
        if (!setter.setParagraph(start, end, i + 1 < s.text.size())) break;
        setter.setConsumed(i + 1);
        start = i + 1;
    }
    out.charactersSet = setter.consumed();
    out.bytesSet = s.byteOffsets[out.charactersSet];
}

void alignLines(StyledLayout& layout, double originX, double boxWidth, TextAlignment alignment,
                bool natural) {
    for (StyledLine& line : layout.lines) {
        TextAlignment own = alignment;
        if (natural) own = line.rightToLeft ? TextAlignment::Right : TextAlignment::Left;
        const double width = static_cast<double>(line.width26) / 64.0;
        double x = originX;
        if (own == TextAlignment::Center) x += (boxWidth - width) / 2.0;
        if (own == TextAlignment::Right) x += boxWidth - width;
        x = std::floor(x + 0.5);
        if (line.inkRight > line.inkLeft) {
            const double right = originX + std::floor(boxWidth);
            if (x + static_cast<double>(line.inkRight) > right)
                x = right - static_cast<double>(line.inkRight);
            if (x + static_cast<double>(line.inkLeft) < originX)
                x = originX - static_cast<double>(line.inkLeft);
        }
        line.x = x;
    }
}

int64_t widestExtent(const StyledLayout& layout) {
    int64_t widest = 0;
    for (const StyledLine& line : layout.lines) {
        const int64_t advance = (line.width26 + 63) >> 6;
        widest =
            std::max(widest, std::max(advance, line.inkRight) - std::min<int64_t>(0, line.inkLeft));
    }
    return widest;
}

int64_t widestLine26(const StyledLayout& layout) {
    int64_t widest = 0;
    for (const StyledLine& line : layout.lines) widest = std::max(widest, line.width26);
    return widest;
}

}  // namespace platform::textengine
