#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "text/Font.h"
#include "text/FontFace.h"
#include "text/TextRenderer.h"

namespace {

using platform::Font;

TEST(Font, NamesNoInstalledFontCarriesMakeNoFont) {
    // fontconfig answers every one of these with some DejaVu face; none of them is that face.
    const std::string names[] = {"No Such Font Zq",
                                 "",
                                 "Helvetica",
                                 "Arial",
                                 "DejaVu",
                                 "DejaVu Sans Extra Wide",
                                 std::string("DejaVu Sans\0x", 13)};
    for (const auto& name : names) {
        std::string error;
        EXPECT_EQ(Font::fontWithName(name, 12, &error), nullptr) << name;
        EXPECT_NE(error.find("no font named"), std::string::npos) << error;
    }
}

TEST(Font, FamilyFullAndPostScriptNamesResolveCaseInsensitively) {
    struct Case {
        const char* request;
        const char* fontName;
    };
    const Case cases[] = {
        {"DejaVu Sans", "DejaVuSans"},
        {"dejavu sans", "DejaVuSans"},
        {"DEJAVU SANS MONO", "DejaVuSansMono"},
        {"DejaVu Serif", "DejaVuSerif"},
        {"DejaVu Sans Bold", "DejaVuSans-Bold"},
        {"dejavusans-bold", "DejaVuSans-Bold"},
        {"DejaVuSerif-Bold", "DejaVuSerif-Bold"},
    };
    for (const auto& c : cases) {
        auto font = Font::fontWithName(c.request, 14);
        ASSERT_NE(font, nullptr) << c.request;
        EXPECT_EQ(font->fontName(), c.fontName) << c.request;
    }
}

// The decision documented in Font.h: exactly the three generic families resolve, to real fonts.
TEST(Font, GenericFamiliesResolveToTheSystemsChoiceAndOtherAliasesDoNot) {
    auto sans = Font::fontWithName("sans-serif", 16);
    auto serif = Font::fontWithName("Serif", 16);
    auto mono = Font::fontWithName("monospace", 16);
    ASSERT_TRUE(sans && serif && mono);
    EXPECT_EQ(sans->familyName(), "DejaVu Sans");
    EXPECT_EQ(serif->familyName(), "DejaVu Serif");
    EXPECT_EQ(mono->familyName(), "DejaVu Sans Mono");
    EXPECT_NE(sans->fontName(), "sans-serif");

    // What "monospace" resolves to really is monospaced.
    const auto wide = platform::makeRect(0, 0, 1000, 100);
    const auto narrowWidth =
        platform::layoutText(wide, "iiiiii", *mono, platform::TextAlignment::Left)[0].width;
    const auto wideWidth =
        platform::layoutText(wide, "MMMMMM", *mono, platform::TextAlignment::Left)[0].width;
    EXPECT_EQ(narrowWidth, wideWidth);

    for (const char* alias : {"sans", "mono", "cursive", "fantasy", "system-ui"}) {
        EXPECT_EQ(Font::fontWithName(alias, 16), nullptr) << alias;
    }
}

TEST(Font, MakingTheSameFontAgainReusesFaceAndSize) {
    auto first = Font::fontWithName("DejaVu Sans Mono", 23.5f);
    ASSERT_NE(first, nullptr);
    const auto afterFirst = Font::cacheStats();

    // Same face and size, asked for by another of its names.
    auto again = Font::fontWithName("DejaVuSansMono", 23.5f);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(&platform::textengine::FontFace::of(*again),
              &platform::textengine::FontFace::of(*first));
    EXPECT_EQ(Font::cacheStats().facesOpened, afterFirst.facesOpened);
    EXPECT_EQ(Font::cacheStats().sizesCreated, afterFirst.sizesCreated);

    // Another size of the same face: a new size, not a new face.
    auto bigger = Font::fontWithName("DejaVu Sans Mono", 31);
    ASSERT_NE(bigger, nullptr);
    EXPECT_NE(&platform::textengine::FontFace::of(*bigger),
              &platform::textengine::FontFace::of(*first));
    EXPECT_EQ(Font::cacheStats().facesOpened, afterFirst.facesOpened);
    EXPECT_EQ(Font::cacheStats().sizesCreated, afterFirst.sizesCreated + 1);
}

TEST(Font, SizesOutOfRangeMakeNoFont) {
    const float bad[] = {0.0f,
                         -5.0f,
                         std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         1e9f,
                         Font::kMaxPointSize + 0.5f,
                         1.0f / 256.0f};
    for (float size : bad) {
        std::string error;
        EXPECT_EQ(Font::fontWithName("DejaVu Sans", size, &error), nullptr) << size;
        EXPECT_FALSE(error.empty()) << size;
    }
    EXPECT_NE(Font::fontWithName("DejaVu Sans", Font::kMaxPointSize), nullptr);
    EXPECT_NE(Font::fontWithName("DejaVu Sans", 0.5f), nullptr);
}

TEST(Font, MetricsArePixelsAndScaleWithSize) {
    auto small = Font::fontWithName("DejaVu Sans", 20);
    auto large = Font::fontWithName("DejaVu Sans", 40);
    ASSERT_TRUE(small && large);
    EXPECT_GT(small->ascender(), 0.0f);
    EXPECT_LT(small->descender(), 0.0f);
    // DejaVu Sans: 0.93 em above the baseline, 0.24 below, 1.16 em from line to line.
    EXPECT_NEAR(small->ascender(), 20 * 0.928f, 1.0f);
    EXPECT_NEAR(small->descender(), -20 * 0.236f, 1.0f);
    EXPECT_NEAR(small->lineHeight(), 20 * 1.164f, 1.0f);
    EXPECT_NEAR(large->lineHeight(), 2 * small->lineHeight(), 2.0f);
    EXPECT_GE(small->lineHeight(), small->ascender() - small->descender() - 1.0f);
}

// A font of fixed-size bitmaps only (the colour emoji font from setup: one strike of 109 pixels)
// has any size, its metrics scaled from the strike's: 0.93 em up, 0.25 down, 1.17 from line to
// line, whole pixels as a scalable face's are.
TEST(Font, AFontOfFixedSizesTakesAnySize) {
    for (float size : {12.0f, 40.0f, 200.0f}) {
        SCOPED_TRACE(size);
        std::string error;
        auto emoji = Font::fontWithName("Noto Color Emoji", size, &error);
        ASSERT_NE(emoji, nullptr) << error;
        EXPECT_NEAR(emoji->ascender(), size * 0.927f, 1.0f);
        EXPECT_NEAR(emoji->descender(), -size * 0.248f, 1.0f);
        EXPECT_NEAR(emoji->lineHeight(), size * 1.174f, 1.0f);
        EXPECT_EQ(emoji->ascender(), std::round(emoji->ascender()));
    }
}

}  // namespace
