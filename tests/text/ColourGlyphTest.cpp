// Colour glyphs drawn from outlines: a layered glyph (COLR over a CPAL palette) in its palette's
// colours on the colour layer, or as coverage where there is none.

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "text/Font.h"
#include "text/StyledText.h"

namespace {

using texttest::Canvas;
using Rgba = std::array<uint8_t, 4>;

// The font made by fonts/make-colour-layers-font: U+E000 is a square, left half red, right blue.
std::shared_ptr<platform::Font> colourLayersFont() {
    static const bool added = [] {
        const std::string file =
            std::string(ZINTRA_SOURCE_DIR) + "/tests/text/fonts/ColourLayers.ttf";
        return FcConfigAppFontAddFile(FcConfigGetCurrent(),
                                      reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
    }();
    EXPECT_TRUE(added);
    return platform::Font::fontWithName("Zintra Test Colour Layers", 40);
}

TEST(ColourGlyphs, LayeredGlyphsTakeTheirPalettesColours) {
    auto font = colourLayersFont();
    ASSERT_NE(font, nullptr);
    constexpr int kSide = 64;
    Canvas coverage(kSide, kSide);
    std::vector<uint8_t> layer(kSide * kSide * 4, 0);
    const platform::RgbaBitmapView colour{layer.data(), kSide, kSide, kSide * 4};
    platform::drawStyledText(coverage.view(), {kSide, kSide}, "\uE000", *font, {}, &colour);

    // The square's ink: 800 units at 40 pixels an em is 32 pixels a side.
    int left = kSide, right = -1, top = kSide, bottom = -1;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            if (layer[size_t(y * kSide + x) * 4 + 3] == 0) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, 0) << "nothing on the colour layer";
    EXPECT_NEAR(right - left + 1, 32, 1);
    EXPECT_NEAR(bottom - top + 1, 32, 1);
    const auto at = [&](int x, int y) {
        const uint8_t* p = &layer[size_t(y * kSide + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    const int middle = (top + bottom) / 2;
    EXPECT_EQ(at(left + 4, middle), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(right - 4, middle), (Rgba{0, 0, 255, 255}));
    for (uint8_t c : coverage.pixels) ASSERT_EQ(c, 0) << "a colour glyph also drawn as coverage";

    // Without a colour layer: the glyph's coverage, its alpha.
    Canvas alone(kSide, kSide);
    platform::drawStyledText(alone.view(), {kSide, kSide}, "\uE000", *font, {});
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) ASSERT_EQ(alone.at(x, y), at(x, y)[3]) << x << "," << y;
}

}  // namespace
