// Hostile text in the styled layout: HarfBuzz and FriBidi are handed bounded pieces, so the work
// grows with the text and no faster, and text no real paragraph is cut into lays out as before.

#include <fribidi.h>
#include <gtest/gtest.h>
#include <hb.h>

#include <string>
#include <vector>

#include "text/Bidi.h"
#include "text/FaceCache.h"
#include "text/Font.h"
#include "text/FontFace.h"
#include "text/LayoutWork.h"
#include "text/StyledLayout.h"
#include "text/Utf8.h"

namespace {

using platform::textengine::BaseDirection;
using platform::textengine::LayoutWork;
using platform::textengine::StyledLayout;

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

class BoundedWork : public testing::Test {
protected:
    void SetUp() override {
        font_ = platform::Font::fontWithName("DejaVu Sans", 16);
        ASSERT_NE(font_, nullptr);
    }

    // The work of laying `text` out in a box 300 pixels wide with every line set.
    LayoutWork workFor(const std::string& text, StyledLayout* out = nullptr) {
        const auto hold = platform::textengine::lockTextEngine();
        StyledLayout layout;
        platform::textengine::StyledRequest request;
        request.width = 300;
        request.height = 1e9;
        platform::textengine::layoutWork() = {};
        platform::textengine::buildStyledLayout(
            request, text, platform::textengine::FontFace::shared(*font_), out ? *out : layout);
        return platform::textengine::layoutWork();
    }

    std::shared_ptr<platform::Font> font_;
};

TEST_F(BoundedWork, DoublingHostileTextAtMostDoublesTheWorkHandedToTheLibraries) {
    using platform::textengine::kMaxBidiPiece;
    using platform::textengine::kMaxClusterFollowers;
    using platform::textengine::kMaxShapingRun;
    struct Case {
        const char* name;
        std::string piece;  // repeated 20000 and 40000 times, after `head`
        std::string head;
        size_t longestRun;  // at most, handed to HarfBuzz
    };
    const Case cases[] = {
        {"a letter under all its marks", "\u0301", "a", kMaxClusterFollowers + 1},
        {"a hebrew letter under all its points", "\u05B4", "\u05D0", kMaxClusterFollowers + 1},
        {"one emoji sequence joined on and on", "\U0001F468\U0001F3FD\u200D\u2764\uFE0F\u200D", "",
         kMaxClusterFollowers + 1},
        {"isolates side by side", "\u2067\u05D0\u2069", "", kMaxShapingRun},
        {"isolates opened and never closed", "\u2068", "\u05D0", kMaxShapingRun},
        {"isolates nested left and right", "\u2066\u2067", "\u05D0", kMaxShapingRun},
        {"embeddings nested", "\u202B\u202A", "\u05D0", kMaxShapingRun},
        {"brackets about nothing", "( ) ", "", kMaxShapingRun},
        {"a word without end", "w", "", kMaxShapingRun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutWork once = workFor(c.head + repeated(c.piece, 20000));
        const LayoutWork twice = workFor(c.head + repeated(c.piece, 40000));
        EXPECT_LE(twice.longestShapingRun, c.longestRun);
        EXPECT_LE(twice.longestBidiPiece, kMaxBidiPiece);
        EXPECT_LE(twice.shapingWork, once.shapingWork * 21 / 10);
        EXPECT_LE(twice.bidiWork, once.bidiWork * 21 / 10);
        EXPECT_GT(once.shapingCalls, 0u);
    }
}

// Nesting past FriBidi's deepest level does nothing, and FriBidi is not handed it: 200 FSIs open
// levels 2, 4 .. 124, and the other 138 only count; after 62 of them an RLE still opens 125, an
// LRE or RLI would open 126.
TEST_F(BoundedWork, NestingPastTheDeepestLevelReachesFriBidiAsNeutrals) {
    struct Case {
        const char* name;
        std::string text;
        size_t overflow;
    };
    const Case cases[] = {
        {"isolates opened", repeated("\u2068", 200) + "\u05D0", 138},
        {"right-to-left isolates opened", repeated("\u2067", 70) + "\u05D0", 7},
        {"embeddings within", repeated("\u2068", 62) + "\u202B\u202A\u2067" + "\u05D0", 2},
        {"isolates side by side", repeated("\u2067\u05D0\u2069", 300), 0},
        {"closed before the limit",
         repeated(repeated("\u2067", 60) + "\u05D0" + repeated("\u2069", 60), 3), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workFor(c.text).overflowControls, c.overflow);
    }
}

// Levels from pieces of a long paragraph are the levels FriBidi gives the whole of it (it is cut
// between letters outside any embedding, isolate or bracket), and the glyphs of a long run shaped
// in pieces are HarfBuzz's of the whole run.
TEST_F(BoundedWork, LongParagraphsCutIntoPiecesLayOutAsWhole) {
    const std::string hebrew = "שלום";
    const std::string texts[] = {
        repeated("Take " + hebrew + " (and 12, " + hebrew + ") AV Wa. ", 200),
        repeated(hebrew + " abc [" + hebrew + " 3.5%] def ", 200),
        repeated("مرحبا 123 سلام, ", 300),
        repeated("abc \u2067" + hebrew + " 12\u2069 def \u202E" + hebrew + "\u202C, ", 150),
        // Brackets across the first piece's limit: paired, the ")" is right to left as what
        // comes before the "(" (rule N0); cut apart, it would be left to right.
        "x " + repeated("ab ", 200) + "אב (" + repeated(hebrew + " ", 100) + ") c " +
            repeated("ab ", 400),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        std::vector<uint32_t> codePoints;
        std::vector<size_t> offsets;
        platform::textengine::decodeUtf8(text, codePoints, offsets);
        ASSERT_GT(codePoints.size(), 2 * platform::textengine::kMaxBidiPiece);
        std::vector<uint8_t> levels;
        platform::textengine::layoutWork() = {};
        const uint8_t paragraph = platform::textengine::paragraphLevels(
            codePoints.data(), codePoints.size(), BaseDirection::Auto, levels);
        EXPECT_GT(platform::textengine::layoutWork().bidiCalls, 2u);

        const auto length = static_cast<FriBidiStrIndex>(codePoints.size());
        std::vector<FriBidiCharType> types(codePoints.size());
        std::vector<FriBidiBracketType> brackets(codePoints.size());
        std::vector<FriBidiLevel> whole(codePoints.size());
        fribidi_get_bidi_types(codePoints.data(), length, types.data());
        fribidi_get_bracket_types(codePoints.data(), length, types.data(), brackets.data());
        FriBidiParType direction = FRIBIDI_PAR_ON;
        ASSERT_NE(fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length,
                                                      &direction, whole.data()),
                  0);
        EXPECT_EQ(paragraph, FRIBIDI_IS_RTL(direction) ? 1 : 0);
        EXPECT_EQ(levels, std::vector<uint8_t>(whole.begin(), whole.end()));
    }

    // One left-to-right run of 6000 code points, kerned pairs and all, in one line.
    const std::string latin = repeated("AVATAR To Wa, fi yT. ", 300);
    StyledLayout out;
    {
        const auto hold = platform::textengine::lockTextEngine();
        platform::textengine::StyledRequest request;
        request.width = 1e9;
        request.height = 1e9;
        platform::textengine::layoutWork() = {};
        platform::textengine::buildStyledLayout(
            request, latin, platform::textengine::FontFace::shared(*font_), out);
        EXPECT_GT(platform::textengine::layoutWork().shapingCalls, 5u);
    }
    ASSERT_EQ(out.lines.size(), 1u);
    const auto hold = platform::textengine::lockTextEngine();
    auto& face = platform::textengine::FontFace::of(*font_);
    face.activate();
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, latin.data(), static_cast<int>(latin.size()), 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face.hbFont(), buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    // The trailing space hangs: the line's glyphs stop before it.
    ASSERT_GE(count, out.lines[0].glyphCount);
    int64_t pen = 0;
    size_t differ = 0;
    for (size_t i = 0; i < out.lines[0].glyphCount; ++i) {
        const auto& g = out.glyphs[out.lines[0].firstGlyph + i];
        if (g.glyphId != infos[i].codepoint || g.x26 != pen + positions[i].x_offset) ++differ;
        pen += positions[i].x_advance;
    }
    hb_buffer_destroy(buffer);
    EXPECT_EQ(differ, 0u);
}

}  // namespace
