// Styled layout of right-to-left and mixed text: the glyphs of each line against HarfBuzz's own
// shaping of the line's visual runs, the visual order of levels (rule L2), and the pictures.

#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "text/Bidi.h"
#include "text/FaceCache.h"
#include "text/Font.h"
#include "text/FontFace.h"
#include "text/StyledLayout.h"
#include "text/StyledText.h"

namespace {

using platform::Font;
using platform::textengine::BaseDirection;
using platform::textengine::StyledLayout;
using platform::textengine::StyledRequest;

struct Glyph {
    uint32_t id;
    int64_t x26;
    int32_t y26;
    bool operator==(const Glyph& o) const { return id == o.id && x26 == o.x26 && y26 == o.y26; }
};

std::ostream& operator<<(std::ostream& out, const Glyph& g) {
    return out << "{" << g.id << " @" << g.x26 << "," << g.y26 << "}";
}

// One visual run as the test expects it: its logical text and whether it reads right to left.
struct VisualRun {
    std::string text;
    bool rightToLeft;
};

class BidiLayout : public testing::Test {
protected:
    void SetUp() override {
        font_ = Font::fontWithName("DejaVu Sans", 20);
        ASSERT_NE(font_, nullptr);
    }

    StyledLayout layout(const std::string& text, BaseDirection direction, double width = 1e6) {
        const auto hold = platform::textengine::lockTextEngine();
        StyledLayout out;
        StyledRequest request;
        request.width = width;
        request.height = 1e6;
        request.direction = direction;
        platform::textengine::buildStyledLayout(
            request, text, platform::textengine::FontFace::shared(*font_), out);
        return out;
    }

    // HarfBuzz shaping each run by itself, in the direction given and the script it guesses,
    // the runs laid end to end from the left.
    std::vector<Glyph> expected(const std::vector<VisualRun>& runs) {
        const auto hold = platform::textengine::lockTextEngine();
        auto& face = platform::textengine::FontFace::of(*font_);
        face.activate();
        std::vector<Glyph> glyphs;
        int64_t pen = 0;
        hb_buffer_t* buffer = hb_buffer_create();
        for (const VisualRun& run : runs) {
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf8(buffer, run.text.data(), static_cast<int>(run.text.size()), 0, -1);
            hb_buffer_set_direction(buffer, run.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(face.hbFont(), buffer, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
            const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
            for (unsigned i = 0; i < count; ++i) {
                glyphs.push_back(
                    Glyph{infos[i].codepoint, pen + positions[i].x_offset, positions[i].y_offset});
                pen += positions[i].x_advance;
            }
        }
        hb_buffer_destroy(buffer);
        return glyphs;
    }

    static std::vector<Glyph> lineGlyphs(const StyledLayout& layout, size_t line) {
        std::vector<Glyph> glyphs;
        const auto& l = layout.lines[line];
        for (size_t i = l.firstGlyph; i < l.firstGlyph + l.glyphCount; ++i) {
            EXPECT_EQ(layout.glyphs[i].face, 0u) << "DejaVu Sans has every letter here";
            glyphs.push_back(
                Glyph{layout.glyphs[i].glyphId, layout.glyphs[i].x26, layout.glyphs[i].y26});
        }
        return glyphs;
    }

    std::shared_ptr<Font> font_;
};

// Hebrew שלום (shalom), עולם (olam); Arabic سلام (salam), مرحبا (marhaba).
TEST_F(BidiLayout, EachLineIsHarfBuzzsShapingOfItsVisualRunsLeftToRight) {
    struct Case {
        const char* name;
        std::string text;
        BaseDirection direction;
        std::vector<VisualRun> runs;  // left to right
        bool rightToLeft;
    };
    const Case cases[] = {
        {"hebrew word", "שלום", BaseDirection::Auto, {{"שלום", true}}, true},
        {"arabic words", "مرحبا سلام", BaseDirection::Auto, {{"مرحبا سلام", true}}, true},
        {"hebrew inside latin",
         "abc שלום עולם def",
         BaseDirection::Auto,
         {{"abc ", false}, {"שלום עולם", true}, {" def", false}},
         false},
        {"latin inside hebrew",
         "שלום abc def עולם",
         BaseDirection::Auto,
         {{" עולם", true}, {"abc def", false}, {"שלום ", true}},
         true},
        {"digits in a right-to-left paragraph",
         "שלום 123 עולם",
         BaseDirection::Auto,
         {{" עולם", true}, {"123", false}, {"שלום ", true}},
         true},
        {"arabic inside latin, forced left to right",
         "سلام abc",
         BaseDirection::LeftToRight,
         {{"سلام", true}, {" abc", false}},
         false},
        {"latin forced right to left",
         "abc def",
         BaseDirection::RightToLeft,
         {{"abc def", false}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StyledLayout out = layout(c.text, c.direction);
        ASSERT_EQ(out.lines.size(), 1u);
        EXPECT_EQ(out.lines[0].rightToLeft, c.rightToLeft);
        EXPECT_EQ(lineGlyphs(out, 0), expected(c.runs));
    }
}

TEST_F(BidiLayout, ArabicLettersJoin) {
    // The joined forms differ from the letters alone: shaping letter by letter, or without the
    // script and direction, would show the isolated forms.
    const StyledLayout word = layout("بيت", BaseDirection::Auto);  // bayt: beh, yeh, teh
    std::vector<uint32_t> joined;
    for (const auto& g : lineGlyphs(word, 0)) joined.push_back(g.id);
    std::vector<uint32_t> isolated;
    for (const char* letter : {"ت", "ي", "ب"}) {  // left to right: the last letter first
        const StyledLayout alone = layout(letter, BaseDirection::Auto);
        ASSERT_EQ(alone.lines[0].glyphCount, 1u);
        isolated.push_back(alone.glyphs[alone.lines[0].firstGlyph].glyphId);
    }
    ASSERT_EQ(joined.size(), isolated.size());
    for (size_t i = 0; i < joined.size(); ++i) EXPECT_NE(joined[i], isolated[i]) << i;
}

TEST_F(BidiLayout, LinesBreakInLogicalOrderAndShowInVisualOrder) {
    // Four Hebrew words in a width for about two: the first line holds the first words, drawn
    // from the right.
    const std::string text = "אחד שניים שלושה ארבעה";
    const StyledLayout whole = layout(text, BaseDirection::Auto);
    const double oneLine = static_cast<double>(whole.lines[0].width26) / 64.0;
    const StyledLayout wrapped = layout(text, BaseDirection::Auto, oneLine * 0.6);
    ASSERT_GE(wrapped.lines.size(), 2u);
    EXPECT_EQ(wrapped.lines[0].byteStart, 0u);
    for (size_t i = 0; i < wrapped.lines.size(); ++i) {
        const auto& line = wrapped.lines[i];
        const std::string piece = text.substr(line.byteStart, line.byteEnd - line.byteStart);
        EXPECT_EQ(lineGlyphs(wrapped, i), expected({{piece, true}})) << piece;
        if (i + 1 < wrapped.lines.size()) {
            EXPECT_LT(line.byteEnd, wrapped.lines[i + 1].byteStart);
        }
    }
}

TEST(VisualOrder, ReversesEverySequenceAtOrAboveEachLevelDownToTheLowestOdd) {
    struct Case {
        std::vector<uint8_t> levels;
        std::vector<uint32_t> order;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 1, 2}},
        {{1, 1, 1}, {2, 1, 0}},
        {{0, 1, 1, 0}, {0, 2, 1, 3}},
        {{1, 2, 1}, {2, 1, 0}},        // numbers in a right-to-left run keep their place
        {{1, 2, 2, 1}, {3, 1, 2, 0}},  // and their own order
        {{0, 1, 2, 1, 0}, {0, 3, 2, 1, 4}},
        {{2, 2, 0, 3, 1}, {0, 1, 2, 4, 3}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> order;
        platform::textengine::visualOrder(c.levels.data(), c.levels.size(), order);
        EXPECT_EQ(order, c.order) << testing::PrintToString(c.levels);
    }
}

TEST(ParagraphLevels, TakeTheFirstStrongLetterOrTheGivenDirection) {
    struct Case {
        std::u32string text;
        BaseDirection direction;
        uint8_t paragraph;
        std::vector<uint8_t> levels;
    };
    const Case cases[] = {
        {U"ab", BaseDirection::Auto, 0, {0, 0}},
        {U"ab", BaseDirection::RightToLeft, 1, {2, 2}},
        {U"1 \u05D0", BaseDirection::Auto, 1, {2, 1, 1}},
        {U"\u05D0 b", BaseDirection::LeftToRight, 0, {1, 0, 0}},
        {U"a \u05D0", BaseDirection::Auto, 0, {0, 0, 1}},
        {U"\u0627 1", BaseDirection::Auto, 1, {1, 1, 2}},
        // An isolate's letters are left out of the paragraph's direction and keep their own.
        {U"\u2067\u05D0\u2069b", BaseDirection::Auto, 0, {0, 1, 0, 0}},
        {U"a\u2067b\u2069c", BaseDirection::Auto, 0, {0, 0, 2, 0, 0}},
        // An override makes letters right to left, an embedding raises them.
        {U"\u202Eab\u202Cc", BaseDirection::Auto, 0, {0, 1, 1, 1, 0}},
        {U"\u05D0\u202Ab\u202C", BaseDirection::Auto, 1, {1, 1, 2, 1}},
        // A PDI or PDF without its opener does nothing.
        {U"a\u2069\u202Cb", BaseDirection::Auto, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> text(c.text.begin(), c.text.end());
        std::vector<uint8_t> levels;
        EXPECT_EQ(
            platform::textengine::paragraphLevels(text.data(), text.size(), c.direction, levels),
            c.paragraph);
        EXPECT_EQ(levels, c.levels);
    }
}

// The picture: a Hebrew word's leftmost glyph is its last letter, and a Hebrew word inside Latin
// text is drawn between the Latin words.
TEST_F(BidiLayout, TheLeftmostGlyphDrawnIsTheLastLetterOfAHebrewWord) {
    auto draw = [&](const std::string& text) {
        texttest::Canvas canvas(200, 40);
        platform::drawStyledText(canvas.view(), platform::Size{200, 40}, text, *font_, {});
        return canvas;
    };
    const texttest::Canvas word = draw("שלום");
    const texttest::Canvas last = draw("ם");   // final mem, the last letter
    const texttest::Canvas first = draw("ש");  // shin, the first
    const auto lastInk = texttest::inkBounds(last);
    ASSERT_FALSE(lastInk.empty);
    auto sameColumns = [&](const texttest::Canvas& a, const texttest::Canvas& b, int to) {
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < to; ++x)
                if (a.at(x, y) != b.at(x, y)) return false;
        return true;
    };
    EXPECT_TRUE(sameColumns(word, last, lastInk.right - 1));
    EXPECT_FALSE(sameColumns(word, first, lastInk.right - 1));
}

}  // namespace
