/*
 * Draws short texts into small gray canvases and judges the result from the pixels and the size
 * handed back. A fixture supplies one font, and each test makes its own canvas, calls drawText,
 * then counts ink, takes its bounds or compares two canvases byte for byte. Where lines matter,
 * layoutText is called with the same rect, text, font and alignment as the drawing, so its lines
 * tell where the ink should be. Several tests fill the canvas with a nonzero gray first, so that a
 * pixel left alone can be told from one that was written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "TextTestSupport.h"
#include "text/Font.h"
#include "text/TextRenderer.h"

namespace {

using platform::Font;
using platform::makeRect;
using platform::Rect;
using platform::TextAlignment;
using texttest::Canvas;
using texttest::inkBounds;

class DrawText : public testing::Test {
protected:
    // A failed assertion here also keeps the test body from running, so the tests dereference
    // font_ without checking it again.
    void SetUp() override {
        font_ = Font::fontWithName("DejaVu Sans", 18);
        ASSERT_NE(font_, nullptr);
    }
    std::shared_ptr<Font> font_;
};

TEST_F(DrawText, WhiteOnBlackCoverageReachesFullWhite) {
    Canvas canvas(64, 32);
    platform::drawText(canvas.view(), makeRect(0, 0, 64, 32), "Hi", *font_, TextAlignment::Left);
    // No fill gray is passed, so this also pins the default: full coverage on a zeroed canvas
    // gives 255. The coverage canvas in CompositesSourceOverInTheFillGray depends on that.
    EXPECT_EQ(*std::max_element(canvas.pixels.begin(), canvas.pixels.end()), 255);
    // Anti-aliased: some partial coverage too, on the round top of the i's dot or the stems' ends.
    EXPECT_TRUE(std::any_of(canvas.pixels.begin(), canvas.pixels.end(),
                            [](uint8_t p) { return p > 0 && p < 255; }));
}

TEST_F(DrawText, NothingIsWrittenOutsideTheRectOrTheBitmap) {
    // The j's ink reaches left of its pen, past a line's start.
    const std::string text =
        "jig Wrapped words, and Pneumonoultramicroscopicsilicovolcanoconiosis jaj";
    const Rect rects[] = {
        makeRect(10, 10, 60, 40),             // inside
        makeRect(-20, -7, 70, 50),            // hanging off the top-left corner
        makeRect(60, 50, 100, 100),           // hanging off the bottom-right corner
        makeRect(10.5f, 9.4f, 40.2f, 30.7f),  // fractional: only whole pixels inside count
        makeRect(30, 30, 3, 60),              // narrower than any letter
    };
    // Neither black nor white, so a stray write of 0 or 255 outside the rect shows up.
    constexpr uint8_t kSentinel = 7;
    for (const Rect& rect : rects) {
        Canvas canvas(100, 80, kSentinel);
        for (auto alignment : {TextAlignment::Left, TextAlignment::Center, TextAlignment::Right}) {
            // All three alignments go onto one canvas, so a stray pixel from any of them is still
            // there when the canvas is scanned.
            platform::drawText(canvas.view(), rect, text, *font_, alignment);
        }
        // Left and top round up, right and bottom round down, leaving the pixels that lie wholly
        // inside. The fractional rect runs from 10.5 to 50.7 across and 9.4 to 40.1 down, which
        // gives columns 11 to 49 and rows 10 to 39.
        const int x0 = static_cast<int>(std::ceil(rect.origin.x));
        const int y0 = static_cast<int>(std::ceil(rect.origin.y));
        const int x1 = static_cast<int>(std::floor(rect.origin.x + rect.size.width));
        const int y1 = static_cast<int>(std::floor(rect.origin.y + rect.size.height));
        int inked = 0;
        for (int y = 0; y < canvas.height; ++y) {
            for (int x = 0; x < canvas.width; ++x) {
                const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                if (!inside) {
                    ASSERT_EQ(canvas.at(x, y), kSentinel) << x << "," << y;
                } else {
                    inked += canvas.at(x, y) != kSentinel;
                }
            }
        }
        // Without this, a drawText that drew nothing at all would pass.
        EXPECT_GT(inked, 0);
    }
}

// Wrapping, not clipping, keeps the text inside: the ink of the wrapped lines adds up to the ink
// of the same lines drawn with room to spare.
TEST_F(DrawText, WrappedLinesLoseNothingToTheRectsEdges) {
    const std::string text = "Pneumonoultramicroscopicsilicovolcanoconiosis is long";
    // Tall enough that no wrapped line is dropped for want of height, which would make the two ink
    // counts differ for another reason.
    const auto narrow = makeRect(4, 0, 70, 400);
    Canvas wrapped(80, 400);
    platform::drawText(wrapped.view(), narrow, text, *font_, TextAlignment::Left);

    int separately = 0;
    for (const auto& line : platform::layoutText(narrow, text, *font_, TextAlignment::Left)) {
        // The pen starts 20 pixels in, so ink reaching left of it is counted rather than clipped,
        // and 400 pixels leave each line room on the right.
        Canvas roomy(400, 40);
        platform::drawText(
            roomy.view(), makeRect(20, 0, 400, 40),
            std::string_view(text).substr(line.byteStart, line.byteEnd - line.byteStart), *font_,
            TextAlignment::Left);
        separately += texttest::inkedPixels(roomy);
    }
    // Equal counts need lines whose ink doesn't overlap, since a pixel shared by two lines would
    // count once here and twice in the sum.
    EXPECT_EQ(texttest::inkedPixels(wrapped), separately);
}

// Ink per line, measured in the rows of each line's box.
std::vector<texttest::InkBox> inkPerLine(const Canvas& canvas,
                                         const std::vector<platform::TextLine>& lines,
                                         const Font& font) {
    std::vector<texttest::InkBox> boxes;
    for (const auto& line : lines) {
        // Undoes the layout, which puts a baseline one ascender below the top of its line's box.
        // The row range is then clamped to the canvas, as a box may reach past either end.
        const int top = static_cast<int>(line.baselineY - font.ascender());
        boxes.push_back(
            inkBounds(canvas, 0, std::max(top, 0),
                      std::min(top + static_cast<int>(font.lineHeight()), canvas.height)));
    }
    return boxes;
}

TEST_F(DrawText, CentredAndRightAlignedInkSitsWhereItShould) {
    // Letters with even side bearings, so that ink margins measure the alignment.
    const std::string text = "noon moon union onion mum nun";
    const auto rect = makeRect(8, 4, 120, 300);
    for (auto alignment : {TextAlignment::Left, TextAlignment::Center, TextAlignment::Right}) {
        Canvas canvas(140, 300);
        platform::drawText(canvas.view(), rect, text, *font_, alignment);
        const auto lines = platform::layoutText(rect, text, *font_, alignment);
        // Fatal, because the boxes of the first two lines are compared by index further down.
        ASSERT_GE(lines.size(), 3u);
        const auto boxes = inkPerLine(canvas, lines, *font_);
        for (const auto& box : boxes) {
            ASSERT_FALSE(box.empty);
            // The rect spans x from 8 to 128, so both margins are measured from its own edges and
            // not from those of the 140 pixel canvas.
            const int leftMargin = box.left - 8, rightMargin = 128 - box.right;
            switch (alignment) {
                case TextAlignment::Left:
                    // Two pixels of slack leave room for the letters' side bearings and for pens
                    // rounded to whole pixels.
                    EXPECT_LE(leftMargin, 2);
                    break;
                case TextAlignment::Center:
                    EXPECT_NEAR(leftMargin, rightMargin, 2);
                    break;
                case TextAlignment::Right:
                    EXPECT_LE(rightMargin, 2);
                    break;
            }
            // Whatever the alignment, the ink may not stick out of the rect on either side.
            EXPECT_GE(leftMargin, 0);
            EXPECT_GE(rightMargin, 0);
        }
        // And the lines really differ in length, or centring would prove nothing.
        EXPECT_NE(boxes[0].right - boxes[0].left, boxes[1].right - boxes[1].left);
    }
}

TEST_F(DrawText, LinesBelowTheRectAreNotDrawn) {
    const std::string text = "one\ntwo\nthree\nfour";
    const float height = 2.5f * font_->lineHeight();
    Canvas canvas(100, 200);
    const auto used = platform::drawText(canvas.view(), makeRect(0, 0, 100, height), text, *font_,
                                         TextAlignment::Left);
    // The size returned counts only the lines that were drawn: two line heights, not the 2.5 the
    // rect has room for.
    EXPECT_EQ(used.height, 2 * font_->lineHeight());
    // The third line would have fitted half; no part of it is drawn.
    EXPECT_LE(inkBounds(canvas).bottom, static_cast<int>(2 * font_->lineHeight()));
}

TEST_F(DrawText, CompositesSourceOverInTheFillGray) {
    const std::string text = "Ag%";
    const auto rect = makeRect(2, 2, 60, 30);
    // White on black, so each pixel of this canvas is the coverage itself and serves as the
    // reference for the tinted one.
    Canvas coverage(64, 34);
    platform::drawText(coverage.view(), rect, text, *font_, TextAlignment::Left);

    Canvas tinted(64, 34, 200);
    platform::drawText(tinted.view(), rect, text, *font_, TextAlignment::Left, 40);
    int partial = 0;
    for (size_t i = 0; i < coverage.pixels.size(); ++i) {
        const int c = coverage.pixels[i];
        // Coverage 0 keeps the background's 200 and 255 gives the fill's 40. In between, 128 gives
        // 200 - 160 * 128 / 255, about 119.7, so 120 is expected.
        const double expected = 200 + (40 - 200) * c / 255.0;
        // Half a gray level admits rounding to the nearest value and nothing coarser; the tiny
        // extra absorbs floating-point error.
        ASSERT_NEAR(tinted.pixels[i], expected, 0.5 + 1e-9) << i;
        partial += c > 0 && c < 255;
    }
    // Coverage of only 0 and 255 would never exercise the blending between the two grays.
    EXPECT_GT(partial, 10);
}

TEST_F(DrawText, SizesOfOneFaceStayApart) {
    // Sizes share FreeType's face object, which renders at whichever size is current: the one
    // made last. Sizes used nowhere else, so that nothing is rendered and cached beforehand.
    auto small = Font::fontWithName("DejaVu Sans", 17.25f);
    // Must be made after the small font and before anything is drawn, so that the small text is
    // rendered while the big size is the current one.
    auto big = Font::fontWithName("DejaVu Sans", 41);
    ASSERT_TRUE(small && big);
    const std::string text = "Sizes stay apart";
    const auto rect = makeRect(0, 0, 600, 60);

    Canvas first(600, 60);
    const auto smallSize =
        platform::drawText(first.view(), rect, text, *small, TextAlignment::Left);
    const auto ink = inkBounds(first);
    EXPECT_LE(ink.bottom - ink.top, small->lineHeight());
    EXPECT_LE(ink.right, smallSize.width + 2);

    Canvas other(600, 60);
    const auto bigSize = platform::drawText(other.view(), rect, text, *big, TextAlignment::Left);
    // 41 / 17.25 is about 2.4, so a factor of two leaves a margin for rounded advances.
    EXPECT_GT(bigSize.width, 2 * smallSize.width);

    Canvas again(600, 60);
    // Asks for the small size again after the big one has drawn. The pixels must match the first
    // canvas exactly, whatever was rendered in between.
    auto sameAsSmall = Font::fontWithName("dejavu sans", 17.25f);
    ASSERT_NE(sameAsSmall, nullptr);
    EXPECT_EQ(platform::drawText(again.view(), rect, text, *sameAsSmall, TextAlignment::Left),
              smallSize);
    EXPECT_EQ(first.pixels, again.pixels);
}

TEST_F(DrawText, MalformedUtf8DrawsAsReplacementCharacters) {
    struct Case {
        std::string bad;
        std::string repaired;
    };
    // Each repaired string spells U+FFFD as EF BF BD. A lone FF becomes one, the cut-off sequence
    // E2 82 becomes one for both bytes, and C0 AF becomes two, as C0 can't start a character.
    const Case cases[] = {
        {"\xFF", "\xEF\xBF\xBD"},
        {"a\xE2\x82", "a\xEF\xBF\xBD"},
        {"\xC0\xAF!", "\xEF\xBF\xBD\xEF\xBF\xBD!"},
    };
    const auto rect = makeRect(0, 0, 100, 30);
    for (const auto& c : cases) {
        Canvas bad(100, 30), repaired(100, 30);
        platform::drawText(bad.view(), rect, c.bad, *font_, TextAlignment::Left);
        platform::drawText(repaired.view(), rect, c.repaired, *font_, TextAlignment::Left);
        // Two blank canvases would be equal too, so some ink is required first.
        EXPECT_GT(texttest::inkedPixels(bad), 0);
        EXPECT_EQ(bad.pixels, repaired.pixels) << testing::PrintToString(c.bad);
    }
}

TEST_F(DrawText, EmptyTextAndBadTargetsDrawNothing) {
    Canvas canvas(40, 40, 9);
    const auto used = platform::drawText(canvas.view(), makeRect(0, 0, 40, 40), "", *font_,
                                         TextAlignment::Center);
    EXPECT_EQ(used, (platform::Size{0, 0}));
    EXPECT_TRUE(
        std::all_of(canvas.pixels.begin(), canvas.pixels.end(), [](uint8_t p) { return p == 9; }));

    // A row stride shorter than the width is refused rather than overrun; the size still comes
    // back.
    platform::GrayBitmapView broken{canvas.pixels.data(), 40, 40, 20};
    // Measuring doesn't depend on the bitmap: the width is positive although no pixel of the
    // canvas changes.
    const auto measured =
        platform::drawText(broken, makeRect(0, 0, 40, 40), "x", *font_, TextAlignment::Left);
    EXPECT_GT(measured.width, 0.0f);
    EXPECT_TRUE(
        std::all_of(canvas.pixels.begin(), canvas.pixels.end(), [](uint8_t p) { return p == 9; }));
}

}  // namespace
