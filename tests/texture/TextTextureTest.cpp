// Text to luminance textures: the sizes, an empty texture for no string, the font failure, and
// the drawn text itself (wrapping, centring, clipping).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "GLFixture.h"
#include "text/Font.h"
#include "texture2d/Texture2D.h"

using namespace texturetest;

namespace {

constexpr const char* kFont = "DejaVu Sans";
constexpr const char* kMethod = "-[Texture2D(Text) initWithString:dimensions:alignment:font:]: ";

// The luminance of every texel, row 0 (the top of the text) first.
struct Coverage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> value;

    explicit Coverage(const Texture2D& texture)
        : width(int(texture.pixelsWide())), height(int(texture.pixelsHigh())) {
        for (const Rgba& t : readTexels(texture)) value.push_back(t[0]);
    }
    uint8_t at(int x, int y) const { return value[size_t(y) * size_t(width) + size_t(x)]; }
};

// Half-open bounds of the ink in rows [top, bottom).
struct Ink {
    int left = std::numeric_limits<int>::max(), right = -1, top = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

Ink inkIn(const Coverage& c, int top, int bottom) {
    Ink ink;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < c.width; ++x)
            if (c.at(x, y)) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x + 1);
                if (ink.top < 0) ink.top = y;
                ink.bottom = y + 1;
            }
    return ink;
}

// Runs of rows holding ink, separated by empty rows: the lines of text.
std::vector<Ink> lines(const Coverage& c) {
    std::vector<Ink> out;
    int start = -1;
    for (int y = 0; y <= c.height; ++y) {
        bool inked = false;
        for (int x = 0; y < c.height && x < c.width && !inked; ++x) inked = c.at(x, y) != 0;
        if (inked && start < 0) start = y;
        if (!inked && start >= 0) {
            out.push_back(inkIn(c, start, y));
            start = -1;
        }
    }
    return out;
}

std::shared_ptr<Texture2D> text(const std::string& s, Size dimensions,
                                TextAlignment alignment = TextAlignment::Left, float size = 16) {
    return Texture2D::initWithString(&s, dimensions, alignment, kFont, size);
}

using TextTexture = GLTest;

TEST_F(TextTexture, SidesAreTheDimensionsCutAndRaisedToPowersOfTwo) {
    const struct {
        Size dimensions;
        UInteger width, height;
        float maxS, maxT;
    } cases[] = {
        {{100, 20}, 128, 32, 0.78125f, 0.625f},
        {{64, 64}, 64, 64, 1.0f, 1.0f},
        {{100.5f, 20}, 128, 32, 0.78515625f, 0.625f},
        {{128.5f, 20}, 128, 32, 1.00390625f, 0.625f},     // cut to 128, already a power of two
        {{3000, 30}, 4096, 32, 3000.0f / 4096, 0.9375f},  // no upper limit
        {{1, 1}, 1, 1, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dimensions.width) + "x" +
                     std::to_string(c.dimensions.height));
        auto texture = text("Zintra", c.dimensions);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->pixelFormat(), kTexture2DPixelFormat_L8);
        EXPECT_EQ(texture->pixelsWide(), c.width);
        EXPECT_EQ(texture->pixelsHigh(), c.height);
        EXPECT_EQ(texture->contentSize(), c.dimensions);
        EXPECT_EQ(texture->maxS(), c.maxS);
        EXPECT_EQ(texture->maxT(), c.maxT);
    }
}

TEST_F(TextTexture, NoStringGivesAnAllBlackTexture) {
    auto font = Font::fontWithName(kFont, 16);
    ASSERT_TRUE(font);
    auto texture = Texture2D::initWithString(nullptr, {100, 20}, TextAlignment::Left, font.get());
    ASSERT_TRUE(texture);
    for (const Rgba& t : readTexels(*texture)) ASSERT_EQ(t, (Rgba{{0, 0, 0, 255}}));
}

TEST_F(TextTexture, MissingFontIsReportedUnderTheFontMethod) {
    const std::string s = "score";
    const struct {
        const char* what;
        std::function<std::shared_ptr<Texture2D>()> make;
    } cases[] = {
        {"unknown name",
         [&] {
             return Texture2D::initWithString(&s, {64, 16}, TextAlignment::Left, "No Such Typeface",
                                              12);
         }},
        {"size out of range",
         [&] {
             return Texture2D::initWithString(&s, {64, 16}, TextAlignment::Left, kFont, 0);
         }},
        {"null font",
         [&] {
             return Texture2D::initWithString(&s, {64, 16}, TextAlignment::Left,
                                              static_cast<const Font*>(nullptr));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(c.make());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(kMethod) + "Invalid font\n");
    }
}

// Three words in a rectangle one word wide: three lines, each holding one whole word placed as
// that word alone is placed when centred, and nothing beyond the rectangle.
TEST_F(TextTexture, WrapsBetweenWordsAndCentresEachLine) {
    // No dotted letters: a line is one unbroken run of inked rows.
    const std::string words[] = {"Zebra", "woods", "hum"};
    std::vector<Ink> alone;
    int widest = 0;
    for (const auto& w : words) {
        auto t = text(w, {200, 24});
        ASSERT_TRUE(t);
        alone.push_back(inkIn(Coverage(*t), 0, 24));
        ASSERT_FALSE(alone.back().empty()) << w;
        widest = std::max(widest, alone.back().right);
    }
    const float width = float(widest + 6);
    for (size_t i = 0; i + 1 < alone.size(); ++i)
        ASSERT_LT(width, alone[i].right + alone[i + 1].right) << "two words would fit a line";

    // The same words centred alone in that width, for where each line must sit.
    std::vector<Ink> centred;
    for (const auto& w : words) {
        auto t = text(w, {width, 24}, TextAlignment::Center);
        ASSERT_TRUE(t);
        centred.push_back(inkIn(Coverage(*t), 0, 24));
    }

    auto texture = text("Zebra woods hum", {width, 90}, TextAlignment::Center);
    ASSERT_TRUE(texture);
    const Coverage coverage(*texture);
    const auto found = lines(coverage);
    ASSERT_EQ(found.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(words[i]);
        EXPECT_NEAR(found[i].left, centred[i].left, 1);
        EXPECT_NEAR(found[i].right, centred[i].right, 1);
        EXPECT_NEAR(found[i].right - found[i].left, alone[i].right - alone[i].left, 1);
        // Centred: as much room on the left as on the right, give or take the side bearings.
        EXPECT_NEAR(found[i].left, int(width) - found[i].right, 3);
        if (i) {
            EXPECT_GT(found[i].top, found[i - 1].bottom);
        }
    }
    EXPECT_TRUE(inkIn(coverage, 90, coverage.height).empty());
    EXPECT_LE(found.back().bottom, 90);
}

TEST_F(TextTexture, NothingIsDrawnOutsideTheRectangle) {
    const struct {
        const char* text;
        Size dimensions;
    } cases[] = {
        {"Unbreakablewordthatisfartoolong", {40, 30}},    // wider than the rectangle
        {"one two three four five six seven", {60, 24}},  // more lines than fit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto texture = text(c.text, c.dimensions);
        ASSERT_TRUE(texture);
        const Coverage coverage(*texture);
        const Ink ink = inkIn(coverage, 0, coverage.height);
        ASSERT_FALSE(ink.empty());
        EXPECT_LE(ink.right, int(c.dimensions.width));
        EXPECT_LE(ink.bottom, int(c.dimensions.height));
    }
}

TEST_F(TextTexture, EmptyOrNegativeDimensionsFailCleanly) {
    for (Size dimensions :
         {Size{0, 0}, Size{-5, 20}, Size{64, -1}, Size{0.5f, 0.5f}, Size{std::nanf(""), 20}}) {
        SCOPED_TRACE(std::to_string(dimensions.width) + "x" + std::to_string(dimensions.height));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(text("score", dimensions));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string(kMethod) + "Failed creating BitmapContext\n");
    }
}

// Text never comes back as an empty texture reported as success: a side GL cannot hold is GL's
// refusal (before any buffer is made), more pixels than a bitmap may have is the bitmap failure.
TEST_F(TextTexture, OversizedTextFailsWithOneLine) {
    const std::string glRefusal =
        "OpenGL error 0x0501 in "
        "-[Texture2D initWithData:pixelFormat:pixelsWide:pixelsHigh:contentSize:]\n";
    const std::string noBitmap = std::string(kMethod) + "Failed creating BitmapContext\n";
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    ASSERT_EQ(maxSide, 16384) << "the sizes below assume GL's largest texture is 16384";
    const int names = liveTextureNames();
    const struct {
        Size dimensions;
        const std::string& line;
    } cases[] = {
        {{20000, 20}, glRefusal},       // 32768 wide
        {{20, 16385}, glRefusal},       // 32768 high
        {{100000, 100000}, glRefusal},  // 131072 a side: 16 GiB if it were drawn
        {{1e9f, 16}, glRefusal},        // 2^30 wide: the software driver crashes on such a row
        {{10000, 5000}, noBitmap},      // 16384 x 8192: GL would take it, but 128 Mi pixels
        {{10000, 10000}, noBitmap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dimensions.width) + "x" +
                     std::to_string(c.dimensions.height));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(text("Zintra", c.dimensions));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    EXPECT_EQ(liveTextureNames(), names);
}

// The widest text texture, with a width a fraction past it: the text is drawn, not dropped.
TEST_F(TextTexture, TextAFractionPastTheWidestTextureIsDrawn) {
    auto texture = text("Zintra", {16384.5f, 20});
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelsWide(), 16384u);
    const Ink ink = inkIn(Coverage(*texture), 0, 32);
    ASSERT_FALSE(ink.empty());
    EXPECT_LT(ink.left, 8);
    EXPECT_LE(ink.bottom, 20);
}

TEST_F(TextTexture, InvalidUtf8StillMakesATexture) {
    for (const std::string& s :
         {std::string("\xff\xfe score"), std::string("ab\xc0\x80"),
          std::string("\xed\xa0\x80 x \xf4\x90\x80\x80"), std::string("tail \xe2\x82")}) {
        testing::internal::CaptureStdout();
        auto texture = text(s, {64, 20});
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ASSERT_TRUE(texture);
        const Coverage coverage(*texture);
        const Ink ink = inkIn(coverage, 0, coverage.height);
        EXPECT_FALSE(ink.empty());
        EXPECT_LE(ink.right, 64);
        EXPECT_LE(ink.bottom, 20);
    }
}

}  // namespace
