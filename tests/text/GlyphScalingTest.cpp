// Glyphs from a fixed-size strike scaled to the size asked for: where they land and what each
// pixel holds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/GlyphScaling.h"

namespace {

using platform::textengine::GlyphPixels;
using platform::textengine::scaleGlyph;

// Builds a glyph from rows listed top to bottom, with channels bytes to a pixel. left and top
// place its upper left corner relative to the pen, top counting upwards from the baseline, so a
// negative top lies below it. The caller must pass width * height * channels bytes, as nothing
// here checks it.
GlyphPixels glyph(int width, int height, int left, int top, std::vector<uint8_t> pixels,
                  int channels = 1) {
    GlyphPixels g;
    g.width = width;
    g.height = height;
    g.left = left;
    g.top = top;
    g.channels = channels;
    g.pixels = std::move(pixels);
    return g;
}

TEST(GlyphScaling, LandsOnThePixelsTheScaledGlyphCoversWithTheirAreaAverage) {
    struct Case {
        const char* name;
        GlyphPixels in;
        double scale;
        int width, height, left, top;
        // Left empty, it skips the comparison of values; the case that grows does so and has its
        // pixels checked after the loop.
        std::vector<uint8_t> pixels;  // within 2 of these
    };
    const std::vector<uint8_t> opaque8x8(64, 255);
    // Edges are scaled, then widened to whole pixels. Halving left 1, width 2 covers 0.5 to 1.5,
    // hence left 0 and width 2, and each of the four pixels gets 255 / 4, about 64. Averaging a
    // 255 with a 0 gives 127.5, hence 128.
    const Case cases[] = {
        {"halved, on whole pixels", glyph(8, 8, 2, 8, opaque8x8), 0.5, 4, 4, 1, 4,
         std::vector<uint8_t>(16, 255)},
        {"columns averaged",
         glyph(4, 2, 0, 2, {255, 0, 255, 0, 255, 0, 255, 0}),
         0.5,
         2,
         1,
         0,
         1,
         {128, 128}},
        {"rows averaged",
         glyph(2, 4, 0, 4, {255, 255, 0, 0, 255, 255, 0, 0}),
         0.5,
         1,
         2,
         0,
         2,
         {128, 128}},
        // Lies over [0.5, 1.5) both ways: a quarter of each of four pixels.
        {"half a pixel off",
         glyph(2, 2, 1, 1, {255, 255, 255, 255}),
         0.5,
         2,
         2,
         0,
         1,
         {64, 64, 64, 64}},
        {"below the baseline",
         glyph(4, 4, 0, -2, std::vector<uint8_t>(16, 255)),
         0.5,
         2,
         2,
         0,
         -1,
         {255, 255, 255, 255}},
        {"colour keeps its channels",
         glyph(2, 2, 0, 2,
               {200, 100, 50, 255, 200, 100, 50, 255, 200, 100, 50, 255, 200, 100, 50, 255}, 4),
         0.5,
         1,
         1,
         0,
         1,
         {200, 100, 50, 255}},
        {"grown", glyph(2, 2, 0, 2, {255, 255, 255, 255}), 2.0, 4, 4, 0, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GlyphPixels out = scaleGlyph(c.in, c.scale);
        EXPECT_EQ(out.channels, c.in.channels);
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        EXPECT_EQ(out.left, c.left);
        EXPECT_EQ(out.top, c.top);
        // Rows are packed without padding, so the size follows from the dimensions alone.
        ASSERT_EQ(out.pixels.size(), size_t(out.width * out.height * out.channels));
        for (size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_LE(std::abs(int(out.pixels[i]) - int(c.pixels[i])), 2) << "byte " << i;
    }
    // Grown 2x: the middle is the glyph itself, the edges fade into what lies outside it.
    const GlyphPixels grown = scaleGlyph(glyph(2, 2, 0, 2, {255, 255, 255, 255}), 2.0);
    ASSERT_EQ(grown.pixels.size(), 16u);
    // In rows of four, index 5 is row 1, column 1 and index 10 is row 2, column 2, both in the
    // middle; index 0 is a corner.
    EXPECT_EQ(grown.pixels[5], 255);
    EXPECT_EQ(grown.pixels[10], 255);
    EXPECT_LT(grown.pixels[0], 255);
}

TEST(GlyphScaling, AnEmptyGlyphOrAScaleThatIsNoScaleGivesNothing) {
    const GlyphPixels one = glyph(1, 1, 0, 1, {255});
    // The last scale is positive and finite, but shrinks a single pixel to practically nothing, so
    // it must give an empty result as well.
    for (double scale : {0.0, -1.0, std::nan(""), 1e-9})
        EXPECT_TRUE(scaleGlyph(one, scale).pixels.empty()) << scale;
    // An ordinary scale here, so the empty result can come only from the glyph having no pixels.
    EXPECT_TRUE(scaleGlyph(glyph(0, 0, 0, 0, {}), 0.5).pixels.empty());
}

}  // namespace
