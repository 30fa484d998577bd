// The styled layout's ellipsis, fallback fonts and colour emoji, seen in its glyphs and faces.

#include <gtest/gtest.h>

#include <string>

#include "text/FaceCache.h"
#include "text/FontFace.h"
#include "text/FontFallback.h"
#include "text/StyledLayout.h"

namespace {

using platform::textengine::BaseDirection;
using platform::textengine::StyledLayout;
using platform::textengine::StyledRequest;

// Loads DejaVu Sans at size 16 before each test. The tests then go through layout(), which takes
// the engine lock for each call, so a test body need not hold it.
class StyledLayoutTest : public testing::Test {
protected:
    void SetUp() override {
        font_ = platform::Font::fontWithName("DejaVu Sans", 16);
        // A fatal failure in SetUp keeps the test body from running, so layout() and the tests can
        // dereference font_ without checking it again.
        ASSERT_NE(font_, nullptr);
        // Held until SetUp returns, so it covers both the face lookup and the HarfBuzz call inside
        // glyphOf, which takes no lock of its own.
        const auto hold = platform::textengine::lockTextEngine();
        auto& face = platform::textengine::FontFace::of(*font_);
        ellipsisGlyph_ = glyphOf(face, 0x2026);
        // Glyph 0 is the missing-glyph box. If it were accepted here, a line ending in that box
        // would pass for one ending in an ellipsis.
        ASSERT_NE(ellipsisGlyph_, 0u);
    }

    // Returns 0 when the face has no glyph for c. The caller must hold the engine lock.
    static uint32_t glyphOf(platform::textengine::SizedFace& face, uint32_t c) {
        hb_codepoint_t glyph = 0;
        face.activate();
        hb_font_get_nominal_glyph(face.hbFont(), c, &glyph);
        return glyph;
    }

    StyledLayout layout(const std::string& text, double width, double height, bool ellipsis,
                        BaseDirection direction = BaseDirection::Auto) {
        const auto hold = platform::textengine::lockTextEngine();
        StyledLayout out;
        StyledRequest request;
        request.width = width;
        request.height = height;
        request.ellipsis = ellipsis;
        request.direction = direction;
        platform::textengine::buildStyledLayout(
            request, text, platform::textengine::FontFace::shared(*font_), out);
        return out;
    }

    std::shared_ptr<platform::Font> font_;
    uint32_t ellipsisGlyph_ = 0;
};

TEST_F(StyledLayoutTest, TheLastLineThatFitsEndsWithTheEllipsisWhenTextIsLeftOver) {
    const std::string text = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
    // Box heights are multiples of the font's own line height, so each case fixes how many lines
    // fit without relying on the font's exact metrics.
    const double lineHeight = font_->lineHeight();
    struct Case {
        const char* name;
        std::string text;
        double width, height;
        // Lines expected with the ellipsis on; the layout without it serves only as the reference.
        size_t lines;
        bool truncated;
        BaseDirection direction;
    };
    const Case cases[] = {
        {"two of several lines", text, 120, 2 * lineHeight, 2, true, BaseDirection::Auto},
        {"one line", text, 120, lineHeight, 1, true, BaseDirection::Auto},
        {"a second paragraph left over", "short\nnext", 120, lineHeight, 1, true,
         BaseDirection::Auto},
        {"everything fits", "short\nnext", 120, 2 * lineHeight, 2, false, BaseDirection::Auto},
        {"right to left", "אחד שניים שלושה ארבעה חמישה ששה", 80, lineHeight, 1, true,
         BaseDirection::Auto},
        {"latin words in a right-to-left line", "אחד two שלושה four חמישה six", 80, lineHeight, 1,
         true, BaseDirection::Auto},
        {"hebrew words in a left-to-right line", "one שניים three ארבעה five", 80, lineHeight, 1,
         true, BaseDirection::Auto},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cutting is reported only when an ellipsis was asked for: plain.truncated must be false
        // even in the cases whose text does not all fit.
        const StyledLayout plain = layout(c.text, c.width, c.height, false);
        const StyledLayout cut = layout(c.text, c.width, c.height, true);
        // Fatal because lines.back() below needs a line; each case expects at least one.
        ASSERT_EQ(cut.lines.size(), c.lines);
        EXPECT_EQ(cut.truncated, c.truncated);
        EXPECT_FALSE(plain.truncated);
        const auto& last = cut.lines.back();
        EXPECT_EQ(last.ellipsis, c.truncated);
        // With nothing left over there is no ellipsis to look for, only the whole text to account
        // for: "short\nnext" must give bytesSet 10, the newline included.
        if (!c.truncated) {
            EXPECT_EQ(cut.bytesSet, c.text.size());
            continue;
        }
        // The ellipsis is the last glyph in reading order: the rightmost of a left-to-right line,
        // the leftmost of a right-to-left one.
        ASSERT_GT(last.glyphCount, 0u);
        // A line's glyphs are stored from left to right whatever its direction, so with firstGlyph
        // 10 and glyphCount 5 the ellipsis is glyph 14 of a left-to-right line and glyph 10 of a
        // right-to-left one.
        const auto& end = last.rightToLeft ? cut.glyphs[last.firstGlyph]
                                           : cut.glyphs[last.firstGlyph + last.glyphCount - 1];
        EXPECT_EQ(end.glyphId, ellipsisGlyph_);
        // width26 counts 64ths, so a width of 120 allows at most 7680, ellipsis included.
        EXPECT_LE(static_cast<double>(last.width26) / 64.0, c.width);
        EXPECT_EQ(cut.bytesSet, last.byteEnd) << "what is set ends where the ellipsis stands";
        EXPECT_LT(cut.bytesSet, c.text.size());
        // Making room for the ellipsis can end the line sooner than in the plain layout, but never
        // later. Plain is indexed by cut's line number, so it needs at least as many lines.
        EXPECT_LE(last.byteEnd, plain.lines[cut.lines.size() - 1].byteEnd);
        // Earlier lines are as without the ellipsis.
        for (size_t i = 0; i + 1 < cut.lines.size(); ++i) {
            EXPECT_EQ(cut.lines[i].byteEnd, plain.lines[i].byteEnd);
            EXPECT_FALSE(cut.lines[i].ellipsis);
        }
    }
}

TEST_F(StyledLayoutTest, CharactersTheFontLacksComeFromAFontThatHasThem) {
    // U+4E2D and U+6587 (ideographs) are not in DejaVu Sans.
    const std::string text = "a\u4E2Db \u4E2D\u6587";
    // A box this large neither wraps nor cuts the text, so all of it lands on one line.
    const StyledLayout out = layout(text, 1e6, 1e6, false);
    ASSERT_EQ(out.lines.size(), 1u);
    ASSERT_GE(out.faces.size(), 2u);
    const auto& line = out.lines[0];
    std::vector<uint32_t> faceOfGlyph;
    for (size_t i = line.firstGlyph; i < line.firstGlyph + line.glyphCount; ++i) {
        faceOfGlyph.push_back(out.glyphs[i].face);
        EXPECT_NE(out.glyphs[i].glyphId, 0u) << "glyph " << i << " is the missing-glyph box";
    }
    // One glyph per character: a, ideograph, b, space, ideograph, ideograph. Face 0 is the
    // requested font; which face supplies the space at index 3 is left open.
    ASSERT_EQ(faceOfGlyph.size(), 6u);
    EXPECT_EQ(faceOfGlyph[0], 0u);
    EXPECT_NE(faceOfGlyph[1], 0u);
    EXPECT_EQ(faceOfGlyph[2], 0u);
    EXPECT_EQ(faceOfGlyph[4], faceOfGlyph[1]) << "one fallback face for both ideographs";
    EXPECT_EQ(faceOfGlyph[5], faceOfGlyph[1]);

    // Asked once per character, then remembered.
    const int before = platform::textengine::fallbackLookups();
    // The result is dropped, as only the lookup counter matters. The count was read after the
    // first layout, so that layout's lookups are already in it, and a repeat must add none even
    // though it fills a new StyledLayout.
    layout(text, 1e6, 1e6, false);
    EXPECT_EQ(platform::textengine::fallbackLookups(), before);
}

// Characters shown as emoji (by default, or asked for with U+FE0F) come from the colour emoji font
// installed by setup even where DejaVu Sans has a plain glyph; U+FE0E asks for the plain one.
TEST_F(StyledLayoutTest, EmojiComeFromAColourFontWhenShownAsEmoji) {
    struct Case {
        const char* name;
        std::string text;
        // Glyphs after shaping, not code points: the family is five code points and must come out
        // as one glyph.
        size_t glyphs;
        bool colour;
    };
    const Case cases[] = {
        {"emoji by default", "\U0001F600", 1, true},
        // The plain font has no variation sequences: the selector shapes as a space of no width.
        {"text asked for", "\U0001F600\uFE0E", 2, false},
        {"text by default", "\u263A", 1, false},
        {"emoji asked for", "\u263A\uFE0F", 1, true},
        {"skin tone joins its base", "\U0001F44D\U0001F3FD", 1, true},
        {"keycap", "1\uFE0F\u20E3", 1, true},
        {"family joined by ZWJ", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 1, true},
        {"a letter", "a", 1, false},
    };
    // One character as text, then as emoji, in one run: each from its own face.
    {
        const StyledLayout out = layout("\u263A\uFE0E\u263A\uFE0F", 1e6, 1e6, false);
        ASSERT_EQ(out.lines.size(), 1u);
        const auto& line = out.lines[0];
        // Fatal because index firstGlyph + 2 is read below. The emoji's own selector, U+FE0F, adds
        // no glyph, which is why four code points give three.
        ASSERT_EQ(line.glyphCount, 3u) << "the plain one and its selector, then the emoji";
        EXPECT_FALSE(out.faces[out.glyphs[line.firstGlyph].face]->hasColour());
        EXPECT_TRUE(out.faces[out.glyphs[line.firstGlyph + 2].face]->hasColour());
        EXPECT_NE(out.glyphs[line.firstGlyph + 2].glyphId, 0u);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StyledLayout out = layout(c.text, 1e6, 1e6, false);
        ASSERT_EQ(out.lines.size(), 1u);
        const auto& line = out.lines[0];
        EXPECT_EQ(line.glyphCount, c.glyphs);
        // Runs over the glyphs actually produced, so a wrong count is reported above without
        // reading past the line. The selector's space in the U+FE0E case must also be a real glyph
        // from a face without colour.
        for (size_t i = line.firstGlyph; i < line.firstGlyph + line.glyphCount; ++i) {
            EXPECT_NE(out.glyphs[i].glyphId, 0u) << "the missing-glyph box";
            EXPECT_EQ(out.faces[out.glyphs[i].face]->hasColour(), c.colour);
        }
    }
}

}  // namespace
