// Styled text textures: the three kinds with their exact edges, measuring against what the texture
// holds across alignments, widths and scripts, what fitted, fallback fonts, and refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "GLFixture.h"
#include "texture2d/Text.h"
#include "texture2d/Texture2D.h"

using namespace texturetest;

namespace {

using StyledText = GLTest;

std::shared_ptr<const Font> dejaVu(float size = 16) {
    return Font::fontWithName("DejaVu Sans", size);
}

// One channel of every texel, row 0 first.
std::vector<uint8_t> channel(const Texture2D& texture, int index) {
    std::vector<uint8_t> out;
    for (const Rgba& t : readTexels(texture)) out.push_back(t[size_t(index)]);
    return out;
}

// Works out one premultiplied channel of text laid over a background by the over operator. Colour
// 200 at alpha 180 with coverage 128 over nothing gives c = 180/255 * 128/255 = 0.354, so the
// colour channel is 200/255 * 0.354 * 255, rounded to 71, and the alpha channel 0.354 * 255,
// rounded to 90.
uint8_t expectedChannel(double colour, double alpha, double background, double bgAlpha,
                        int coverage, bool isAlpha) {
    const double c = alpha / 255.0 * coverage / 255.0;
    const double src = isAlpha ? c : colour / 255.0 * c;
    // The background is premultiplied by its own alpha before it is weighted. For the alpha
    // channel the colour arguments are ignored, which is why the callers may pass 0 as the fourth
    // colour.
    const double bg = isAlpha ? bgAlpha / 255.0 : background / 255.0 * bgAlpha / 255.0;
    // Rounding happens once, at the end. The test compares for equality, so rounding c or bg on
    // the way could put the expected byte off by one.
    return static_cast<uint8_t>(std::lround((src + bg * (1.0 - c)) * 255.0));
}

// The plain call's luminance serves as the coverage map for the whole test: the styled L8 and A8
// textures must hold the same bytes, and the RGBA texels must equal what expectedChannel derives
// from them. The string, box, alignment and font stay the same throughout, or the texels would not
// line up.
TEST_F(StyledText, LuminanceIsThePlainCallsTextAndTheOtherKindsFollowItsCoverage) {
    const std::string words = "Kinds of text: Agfy 12";
    const Size box{200, 40};
    auto font = dejaVu(18);
    ASSERT_NE(font, nullptr);
    auto plain = Texture2D::initWithString(&words, box, TextAlignment::Center, font.get());
    ASSERT_NE(plain, nullptr);
    TextStyle luminance;
    auto styled =
        Texture2D::initWithString(&words, box, TextAlignment::Center, font.get(), luminance);
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(styled->pixelFormat(), kTexture2DPixelFormat_L8);
    EXPECT_TRUE(styled->premultipliedAlpha());
    const std::vector<uint8_t> coverage = channel(*plain, 0);
    EXPECT_EQ(channel(*styled, 0), coverage) << "styled luminance differs from the plain call";
    int partial = 0;
    // Coverage 0 shows just the background and 255 the text at its own alpha; blending at the
    // edges shows in the values between. The sum counts those, and the assertion below stops the
    // test if there are too few to prove anything.
    for (uint8_t c : coverage) partial += c > 0 && c < 255;
    ASSERT_GT(partial, 50) << "too few anti-aliased edge pixels to test";

    TextStyle alpha;
    alpha.kind = TextKind::Alpha;
    alpha.color = {255, 0, 0, 255};  // ignored
    auto a8 = Texture2D::initWithString(&words, box, TextAlignment::Center, font.get(), alpha);
    ASSERT_NE(a8, nullptr);
    EXPECT_EQ(a8->pixelFormat(), kTexture2DPixelFormat_A8);
    EXPECT_FALSE(a8->premultipliedAlpha());
    EXPECT_EQ(channel(*a8, 3), coverage);

    struct Case {
        const char* name;
        TextColor color, background;
    };
    // The cases step through the terms of the formula: text alpha of 255 and below, over a
    // background that is absent, translucent or opaque. In the third, red at full coverage is
    // 200/255 * 180/255 + 10/255 * 128/255 * (1 - 180/255) = 0.5594, or 143 as a byte.
    const Case cases[] = {
        {"opaque red on transparent", {255, 0, 0, 255}, {0, 0, 0, 0}},
        {"translucent orange on transparent", {200, 100, 50, 180}, {0, 0, 0, 0}},
        {"translucent orange on translucent blue", {200, 100, 50, 180}, {10, 20, 230, 128}},
        {"white on opaque grey", {255, 255, 255, 255}, {90, 90, 90, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextStyle style;
        style.kind = TextKind::RGBA;
        style.color = c.color;
        style.background = c.background;
        auto rgba =
            Texture2D::initWithString(&words, box, TextAlignment::Center, font.get(), style);
        ASSERT_NE(rgba, nullptr);
        EXPECT_EQ(rgba->pixelFormat(), kTexture2DPixelFormat_RGBA8888);
        EXPECT_TRUE(rgba->premultipliedAlpha());
        const std::vector<Rgba> texels = readTexels(*rgba);
        ASSERT_EQ(texels.size(), coverage.size());
        const double colour[4] = {double(c.color.r), double(c.color.g), double(c.color.b), 0};
        const double bg[4] = {double(c.background.r), double(c.background.g),
                              double(c.background.b), 0};
        int wrong = 0;
        for (size_t i = 0; i < texels.size(); ++i) {
            for (int k = 0; k < 4; ++k) {
                const uint8_t want = expectedChannel(colour[k], c.color.a, bg[k], c.background.a,
                                                     coverage[i], k == 3);
                // The increment runs just on a mismatch, so wrong counts them all while no more
                // than five are printed.
                if (texels[i][size_t(k)] != want && wrong++ < 5)
                    ADD_FAILURE() << "texel " << i << " channel " << k << " coverage "
                                  << int(coverage[i]) << ": " << int(texels[i][size_t(k)])
                                  << " != " << int(want);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Every line the measurement lists is in a texture of the measured size, its ink inside the
// line's measured extent, and nothing is cut: the texture holds as much ink as the same lines
// drawn with room to spare.
TEST_F(StyledText, AMeasuredSizeHoldsEveryLineWhereTheMeasurementSays) {
    auto font = dejaVu(16);
    auto italic = Font::fontWithName("DejaVu Serif Italic", 16);  // its f and j overhang
    ASSERT_NE(font, nullptr);
    ASSERT_NE(italic, nullptr);
    const std::pair<const Font*, std::string> samples[] = {
        {font.get(), "The quick brown fox jumps over the lazy dog, and jumps again."},
        {font.get(), "שלום עולם, זהו טקסט ארוך בעברית שנשבר לשורות"},
        {font.get(), "مرحبا بالعالم هذا نص عربي طويل"},
        {font.get(), "Mixed: abc שלום עולם def 123 مرحبا end"},
        {font.get(), "Fallback 中文字 and ∑ symbols\nsecond paragraph"},
        {font.get(), "gjpqy Åÿ\n\nafter an empty line"},
        {font.get(), "Emoji \U0001F600 and \U0001F44D\U0001F3FD in a line \U0001F1EB\U0001F1F7"},
        {italic.get(), "jaf jump off, jiff of a fjord"},
    };
    const TextAlignment alignments[] = {TextAlignment::Left, TextAlignment::Center,
                                        TextAlignment::Right, TextAlignment::Natural};
    const float widths[] = {kUnboundedWidth, 150, 61};
    for (const auto& [sampleFont, text] : samples) {
        const float ascender = sampleFont->ascender(), descender = sampleFont->descender();
        for (TextAlignment alignment : alignments) {
            for (float width : widths) {
                SCOPED_TRACE(text + " alignment " + std::to_string(int(alignment)) + " width " +
                             std::to_string(width));
                Error error;
                const auto m = measureString(text, sampleFont, width, alignment, {}, &error);
                ASSERT_TRUE(m) << error.message;
                ASSERT_FALSE(m->lines.empty());
                // The measured size must be whole pixels, since it is passed unchanged as the
                // texture's dimensions below.
                EXPECT_EQ(m->size.width, std::ceil(m->size.width));
                for (const TextLine& line : m->lines) {
                    EXPECT_GE(line.left, 0.0f);
                    EXPECT_LE(line.right, m->size.width);
                    EXPECT_LE(line.left, line.right);
                }
                // The height is rounded up once, over the sum. Three lines of 18.6 would need 56
                // pixels; rounding each line first would give 57.
                EXPECT_EQ(m->size.height, std::ceil(float(m->lines.size()) * m->lineHeight));
                if (std::isfinite(width)) {
                    EXPECT_LE(m->size.width, std::ceil(width));
                }

                TextFit fit;
                auto texture = Texture2D::initWithString(&text, m->size, alignment, sampleFont,
                                                         TextStyle{}, {}, &fit, &error);
                ASSERT_NE(texture, nullptr) << error.message;
                EXPECT_TRUE(fit.complete);
                EXPECT_EQ(fit.bytes, text.size());
                EXPECT_EQ(fit.lines, m->lines.size());

                const std::vector<uint8_t> ink = channel(*texture, 0);
                const int w = int(texture->pixelsWide());
                long total = 0;
                std::vector<bool> lineHasInk(m->lines.size(), false);
                int outside = 0;
                for (size_t i = 0; i < ink.size(); ++i) {
                    if (!ink[i]) continue;
                    total += ink[i];
                    const int x = int(i % size_t(w)), y = int(i / size_t(w));
                    bool inside = false;
                    // The search ends at the first line whose extent holds the pixel. Where two
                    // extents overlap, the ink is credited to the earlier line.
                    for (size_t l = 0; l < m->lines.size() && !inside; ++l) {
                        const TextLine& line = m->lines[l];
                        const float fx = float(x), fy = float(y);
                        // The descender is negative, hence the sign change. With a baseline at 15,
                        // an ascender of 14.9 and a descender of -3.8, the line owns rows 0 to 18:
                        // ceil takes the edges out to whole pixels, and the lower and right bounds
                        // are exclusive.
                        if (fy >= line.baselineY - std::ceil(ascender) &&
                            fy < line.baselineY + std::ceil(-descender) && fx >= line.left &&
                            fx < line.right) {
                            inside = lineHasInk[l] = true;
                        }
                    }
                    if (!inside && outside++ < 3) {
                        ADD_FAILURE() << "ink at " << x << "," << y << " outside every line";
                    }
                }
                for (size_t l = 0; l < m->lines.size(); ++l) {
                    const TextLine& line = m->lines[l];
                    // A line with no bytes, like the one between the two newlines in a sample
                    // above, has no glyphs and so owes no ink.
                    if (line.byteEnd > line.byteStart) {
                        EXPECT_TRUE(lineHasInk[l]) << "line " << l;
                    }
                }

                // The same lines, one a paragraph, left-aligned with room on every side.
                std::string joined;
                // byteStart and byteEnd are offsets into text, so the slice is just what the
                // measurement put on that line. The added newline keeps the breaks where they
                // were, and the extra 64 pixels of width keep a line from wrapping again.
                for (const TextLine& line : m->lines)
                    joined += text.substr(line.byteStart, line.byteEnd - line.byteStart) + "\n";
                const Size roomy{m->size.width + 64, m->size.height + 64};
                auto reference = Texture2D::initWithString(&joined, roomy, TextAlignment::Left,
                                                           sampleFont, TextStyle{});
                ASSERT_NE(reference, nullptr);
                long referenceTotal = 0;
                // Sums are compared, not pixels, because alignment moves the lines sideways
                // between the two textures. A glyph cut at an edge would leave total below
                // referenceTotal.
                for (uint8_t v : channel(*reference, 0)) referenceTotal += v;
                EXPECT_EQ(total, referenceTotal) << "ink was cut off";
            }
        }
    }
}

// With the default direction each paragraph takes its own side: the Hebrew and Arabic lines end
// flush with the measured width, the English one starts at 0.
TEST_F(StyledText, NaturalAlignmentIsRightForRightToLeftParagraphsOnly) {
    auto font = dejaVu(16);
    const std::string text = "שלום עולם\nhello world\nمرحبا";
    const auto m = measureString(text, font.get(), kUnboundedWidth, TextAlignment::Natural);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->lines.size(), 3u);
    const bool rightToLeft[] = {true, false, true};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m->lines[i].rightToLeft, rightToLeft[i]);
        if (rightToLeft[i]) {
            EXPECT_EQ(m->lines[i].x + m->lines[i].width, m->size.width) << i;
        } else {
            EXPECT_EQ(m->lines[i].x, 0.0f) << i;
        }
    }
    // A set direction overrides what the paragraphs' own letters say, so even the Hebrew and
    // Arabic lines count as left to right and start at 0.
    TextStyle ltr;
    ltr.direction = TextDirection::LeftToRight;
    const auto forced =
        measureString(text, font.get(), kUnboundedWidth, TextAlignment::Natural, ltr);
    ASSERT_TRUE(forced);
    for (const TextLine& line : forced->lines) {
        EXPECT_FALSE(line.rightToLeft);
        EXPECT_EQ(line.x, 0.0f);
    }
}

// The measurement at width 100 says where the lines break, and the first two textures are then
// made two lines high at the same width, so the expected byte counts can be read from m. One fit
// object is reused, and the checks rely on each call filling it afresh.
TEST_F(StyledText, TheFitSaysHowMuchOfTheStringTheTextureHolds) {
    auto font = dejaVu(16);
    const std::string text = "one two three four five six seven eight nine ten eleven twelve";
    const auto m = measureString(text, font.get(), 100, TextAlignment::Left);
    ASSERT_TRUE(m);
    // Four lines guarantee that two lines of height leave text over and that m->lines[2] exists.
    ASSERT_GE(m->lines.size(), 4u);
    const Size twoLines{100, 2 * m->lineHeight};

    TextFit fit;
    ASSERT_NE(Texture2D::initWithString(&text, twoLines, TextAlignment::Left, font.get(),
                                        TextStyle{}, {}, &fit),
              nullptr);
    EXPECT_FALSE(fit.complete);
    // truncated speaks of an ellipsis having been set, not of lost text in general: here text is
    // lost and the flag stays false.
    EXPECT_FALSE(fit.truncated);
    EXPECT_EQ(fit.lines, 2u);
    // The count runs to the start of the third line, so bytes between the second line's byteEnd
    // and that point, such as a space at the break, would count as set too.
    EXPECT_EQ(fit.bytes, m->lines[2].byteStart) << "the third line's text was not set";
    EXPECT_EQ(fit.characters, fit.bytes) << "ASCII";

    TextStyle ellipsis;
    ellipsis.ellipsis = true;
    ASSERT_NE(Texture2D::initWithString(&text, twoLines, TextAlignment::Left, font.get(), ellipsis,
                                        {}, &fit),
              nullptr);
    EXPECT_FALSE(fit.complete);
    EXPECT_TRUE(fit.truncated);
    EXPECT_EQ(fit.lines, 2u);
    EXPECT_GT(fit.bytes, m->lines[1].byteStart);
    EXPECT_LE(fit.bytes, m->lines[1].byteEnd) << "the ellipsis takes room from the second line";

    // There are no spaces here, so the line must break between ideographs. A cut in the middle of
    // a character would make bytes something other than three times characters: 9 bytes are 3
    // characters, 10 are no whole number.
    const std::string multiByte = "日本語の文章はとても長いです日本語の文章はとても長いです";
    ASSERT_NE(Texture2D::initWithString(&multiByte, {60, 20}, TextAlignment::Left, font.get(),
                                        TextStyle{}, {}, &fit),
              nullptr);
    EXPECT_EQ(fit.lines, 1u);
    EXPECT_EQ(fit.bytes, fit.characters * 3) << "three bytes a character";
    EXPECT_FALSE(fit.complete);

    const std::string small = "fits";
    ASSERT_NE(Texture2D::initWithString(&small, {64, 32}, TextAlignment::Left, font.get(), ellipsis,
                                        {}, &fit),
              nullptr);
    EXPECT_TRUE(fit.complete);
    EXPECT_FALSE(fit.truncated);
    EXPECT_EQ(fit.bytes, small.size());
    EXPECT_EQ(fit.characters, 4u);
    EXPECT_EQ(fit.lines, 1u);

    // A null string is accepted, unlike a null font: nothing was left out, so the fit is complete
    // with zero lines.
    ASSERT_NE(Texture2D::initWithString(nullptr, {8, 8}, TextAlignment::Left, font.get(),
                                        TextStyle{}, {}, &fit),
              nullptr)
        << "no string: an empty texture";
    EXPECT_TRUE(fit.complete);
    EXPECT_EQ(fit.lines, 0u);
}

// A cluster too wide for the texture is set alone on its line all the same, cut at the edge: the
// fit says the text did not fit.
TEST_F(StyledText, AClusterWiderThanTheTextureIsReportedCut) {
    auto font = dejaVu(32);
    TextStyle ellipsis;
    ellipsis.ellipsis = true;
    struct Case {
        const char* name;
        std::string text;
        Size size;
        TextStyle style;
        bool truncated, clipped;
    };
    // The 256-pixel height gives each W of WWW a line of its own. The letter with its two
    // combining marks is one cluster of 5 bytes, counted in full although its edge is cut. The
    // ellipsis case sets both flags, because in 8 pixels the ellipsis itself is too wide.
    const Case cases[] = {
        {"a letter", "W", {8, 64}, {}, false, true},
        {"a letter under marks", "a\u0301\u0323", {6, 64}, {}, false, true},
        {"letters each on its line", "WWW", {8, 256}, {}, false, true},
        {"the ellipsis alone", "W W W", {8, 40}, ellipsis, true, true},
        {"a letter that fits", "W", {64, 64}, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFit fit;
        ASSERT_NE(Texture2D::initWithString(&c.text, c.size, TextAlignment::Left, font.get(),
                                            c.style, {}, &fit),
                  nullptr);
        EXPECT_EQ(fit.clipped, c.clipped);
        EXPECT_EQ(fit.truncated, c.truncated);
        EXPECT_EQ(fit.complete, !c.clipped && !c.truncated);
        // Clipping cuts ink, not text, so a clipped string still counts to its last byte; an
        // ellipsis replaces text, so no full count is expected then.
        if (!c.truncated) {
            EXPECT_EQ(fit.bytes, c.text.size()) << "set, if cut";
        }
    }
}

// Sides of 2^31 pixels and more round up to no texture side: too large, with the largest this
// context takes, not "at least one pixel".
TEST_F(StyledText, SidesPastTwoToTheThirtyFirstAreTooLarge) {
    auto font = dejaVu(16);
    const std::string text = "x";
    GLint largest = 0;
    // The limit differs between contexts and appears in the error message, so it is read from the
    // current one.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    struct Case {
        Size size;
        std::string side;
    };
    // 2147483648 is 2^31, the first value a signed 32-bit int cannot hold, and a float stores it
    // exactly. The strings are the sides as the message prints them, with six significant digits
    // at most. Width and height are both tried.
    const Case cases[] = {
        {{2147483648.0f, 8}, "2.14748e+09"},
        {{8, 1e20f}, "1e+20"},
        {{8, INFINITY}, "inf"},
    };
    for (const Case& c : cases) {
        Error error;
        EXPECT_EQ(Texture2D::initWithString(&text, c.size, TextAlignment::Left, font.get(),
                                            TextStyle{}, {}, nullptr, &error),
                  nullptr);
        EXPECT_EQ(error.kind, ErrorKind::TooLarge) << c.side;
        EXPECT_EQ(error.message, "Invalid dimensions: a side of " + c.side +
                                     " pixels is too large (at most " + std::to_string(largest) +
                                     " here)");
    }
}

// A character DejaVu Sans lacks is drawn in a font that has it, in place, not as a box.
TEST_F(StyledText, CharactersTheFontLacksAreDrawnWithAFallbackFont) {
    auto font = dejaVu(24);
    // Returns an empty vector if no texture was made. EXPECT is used since an ASSERT needs a
    // function that returns void, and this lambda returns the bytes.
    auto inkIn = [&](const std::string& text) {
        auto texture = Texture2D::initWithString(&text, {128, 32}, TextAlignment::Left, font.get(),
                                                 TextStyle{});
        EXPECT_NE(texture, nullptr);
        std::vector<uint8_t> v = texture ? channel(*texture, 0) : std::vector<uint8_t>{};
        return v;
    };
    const auto ideograph = inkIn("中");
    const auto box = inkIn("\U000F0000");  // private use: no font has it, the missing-glyph box
    long ink = 0;
    for (uint8_t v : ideograph) ink += v;
    // The bound equals 40 fully covered pixels, 10200 in sum, which rules out a blank. The
    // comparison with the box then rules out the missing-glyph shape.
    EXPECT_GT(ink, 255 * 40);
    EXPECT_NE(ideograph, box);

    const auto m = measureString("a中b", font.get(), kUnboundedWidth, TextAlignment::Left);
    const auto ab = measureString("ab", font.get(), kUnboundedWidth, TextAlignment::Left);
    ASSERT_TRUE(m && ab);
    // Subtracting the width of ab leaves what the ideograph adds. At size 24 an em is 24 pixels,
    // so the bound of 20 allows for a slightly narrower glyph.
    EXPECT_GE(m->lines[0].width - ab->lines[0].width, 20.0f) << "an ideograph is about an em wide";
}

// Emoji come from the colour emoji font installed by setup, a font of fixed-size colour bitmaps:
// scaled to the font's size, in their own colours in the RGBA kind (over the text's colour and
// background, never tinted), as their alpha in the other kinds.
TEST_F(StyledText, ColourEmojiAreDrawnInTheirOwnColoursAtTheFontsSize) {
    const float size = 32;
    auto font = dejaVu(size);
    const std::string face = "\U0001F600";  // grinning face: yellow, with dark eyes and mouth
    const Size box{64, 64};
    auto make = [&](TextKind kind, TextColor color, TextColor background) {
        TextStyle style;
        style.kind = kind;
        style.color = color;
        style.background = background;
        auto texture =
            Texture2D::initWithString(&face, box, TextAlignment::Left, font.get(), style);
        EXPECT_NE(texture, nullptr);
        return texture ? readTexels(*texture) : std::vector<Rgba>{};
    };
    const std::vector<Rgba> blueText = make(TextKind::RGBA, {0, 0, 255, 255}, {0, 0, 0, 0});
    ASSERT_EQ(blueText.size(), 64u * 64u);

    // Its ink: about an em each way, and mostly the face's yellow, which a swap of red and blue or
    // the text's blue would not give.
    int left = 64, right = -1, top = 64, bottom = -1, yellow = 0, partial = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Rgba& t = blueText[size_t(y * 64 + x)];
            if (t[3] == 0) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
            yellow += t[3] == 255 && t[0] > 200 && t[1] > 140 && t[2] < 100;
            partial += t[3] < 255;
        }
    }
    // right starts at -1 and stays there if no texel had alpha, so this catches an empty picture
    // before the extents are computed.
    ASSERT_GE(right, 0) << "no emoji drawn";
    const int inkWidth = right - left + 1, inkHeight = bottom - top + 1;
    // At size 32 the bounds are 25.6 and 41.6, so the ink must be 26 to 41 pixels each way.
    EXPECT_GE(inkWidth, 0.8 * size);
    EXPECT_LE(inkWidth, 1.3 * size);
    EXPECT_GE(inkHeight, 0.8 * size);
    EXPECT_LE(inkHeight, 1.3 * size);
    EXPECT_GT(yellow, inkWidth * inkHeight / 3);
    EXPECT_GT(partial, 20) << "the edges should be anti-aliased";
    const auto measured = measureString(face, font.get(), kUnboundedWidth, TextAlignment::Left);
    ASSERT_TRUE(measured);
    EXPECT_GE(measured->lines[0].width, 0.9f * size);
    EXPECT_LE(measured->lines[0].width, 1.5f * size);
    EXPECT_LE(bottom, measured->baseline + 0.35f * size) << "sits on the baseline";

    // Not tinted by the text's colour; laid over the background by the over operator.
    EXPECT_EQ(make(TextKind::RGBA, {255, 0, 0, 128}, {0, 0, 0, 0}), blueText);
    const TextColor grey{90, 100, 110, 255};
    const std::vector<Rgba> onGrey = make(TextKind::RGBA, {0, 0, 255, 255}, grey);
    const uint8_t bg[4] = {grey.r, grey.g, grey.b, 255};
    int wrong = 0;
    for (size_t i = 0; i < onGrey.size(); ++i) {
        for (size_t k = 0; k < 4; ++k) {
            // blueText is premultiplied already, so it is added as it stands and the background
            // fills what its alpha leaves. A value of 100 at alpha 128 over 90 gives 100 + (90 *
            // 127 + 127) / 255 = 145; the 127 rounds the integer division to nearest.
            const int want = blueText[i][k] + (bg[k] * (255 - blueText[i][3]) + 127) / 255;
            // One step of difference is allowed, since blueText was itself rounded to bytes before
            // being blended again here.
            if (std::abs(onGrey[i][k] - want) > 1 && wrong++ < 5)
                ADD_FAILURE() << "texel " << i << " channel " << k << ": " << int(onGrey[i][k])
                              << " != " << want;
        }
    }
    EXPECT_EQ(wrong, 0);

    // The coverage kinds hold its alpha.
    const std::vector<Rgba> alpha = make(TextKind::Alpha, {}, {});
    const std::vector<Rgba> luminance = make(TextKind::Luminance, {}, {});
    ASSERT_EQ(alpha.size(), blueText.size());
    ASSERT_EQ(luminance.size(), blueText.size());
    // The two coverage textures are held against the alpha of the reference, which has a
    // transparent background and so carries the emoji's alpha alone.
    for (size_t i = 0; i < blueText.size(); ++i) {
        ASSERT_EQ(alpha[i][3], blueText[i][3]) << "texel " << i;
        ASSERT_EQ(luminance[i][0], blueText[i][3]) << "texel " << i;
    }
}

TEST_F(StyledText, RefusesWhatItCannotUse) {
    auto font = dejaVu(16);
    const std::string text = "x";
    TextStyle badKind;
    // The casts make values outside the enums, to show that a kind or direction is checked before
    // it is used.
    badKind.kind = static_cast<TextKind>(3);
    TextStyle badDirection;
    badDirection.direction = static_cast<TextDirection>(-1);
    struct Case {
        const char* name;
        const Font* font;
        Size size;
        TextAlignment alignment;
        TextStyle style;
        ErrorKind kind;
    };
    // Each row spoils one argument and leaves the others usable, so the error kind can be traced
    // to it. Sides of 20000 and 1e9 fit a 32-bit int and come back as GLError, whereas sides from
    // 2^31 up are TooLarge in the test above.
    const Case cases[] = {
        {"no font", nullptr, {8, 8}, TextAlignment::Left, {}, ErrorKind::NoSuchFont},
        {"alignment",
         font.get(),
         {8, 8},
         static_cast<TextAlignment>(4),
         {},
         ErrorKind::InvalidArgument},
        {"kind", font.get(), {8, 8}, TextAlignment::Left, badKind, ErrorKind::InvalidArgument},
        {"direction",
         font.get(),
         {8, 8},
         TextAlignment::Left,
         badDirection,
         ErrorKind::InvalidArgument},
        {"zero width", font.get(), {0, 8}, TextAlignment::Left, {}, ErrorKind::InvalidArgument},
        {"not a number", font.get(), {NAN, 8}, TextAlignment::Left, {}, ErrorKind::InvalidArgument},
        {"past GL's limit", font.get(), {20000, 8}, TextAlignment::Left, {}, ErrorKind::GLError},
        {"far past GL's limit", font.get(), {1e9f, 8}, TextAlignment::Left, {}, ErrorKind::GLError},
    };
    for (const Case& c : cases) {
        Error error;
        TextFit fit;
        // The 99 is a marker: finding 0 afterwards shows that a refused call resets the fit and
        // does not leave it as it was.
        fit.lines = 99;
        EXPECT_EQ(Texture2D::initWithString(&text, c.size, c.alignment, c.font, c.style, {}, &fit,
                                            &error),
                  nullptr)
            << c.name;
        EXPECT_EQ(error.kind, c.kind) << c.name << ": " << error.message;
        EXPECT_EQ(fit.lines, 0u) << c.name;
    }
    Error error;
    EXPECT_FALSE(measureString(text, font.get(), -1, TextAlignment::Left, {}, &error));
    EXPECT_EQ(error.kind, ErrorKind::InvalidArgument);
    EXPECT_FALSE(measureString(text, font.get(), NAN, TextAlignment::Left, {}, &error));
    EXPECT_FALSE(measureString(text, nullptr, 10, TextAlignment::Left, {}, &error));
    // The last kind checked was InvalidArgument, so NoSuchFont here proves that the error was
    // written anew.
    EXPECT_EQ(error.kind, ErrorKind::NoSuchFont);
    EXPECT_FALSE(measureString(text, font.get(), 10, TextAlignment::Left, badKind, &error));
}

}  // namespace
