// Pictures at their own size and padding that repeats the edges, without a context: the sides a
// picture keeps, the area average that reduces it, the padding, and the decision where a context
// takes only power-of-two sides.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GLFixture.h"
#include "Texture2DSupport.h"
#include "Texture2DUpload.h"
#include "texture2d/picture/ImageSizing.h"

using namespace texturetest;
using platform::ContextKind;
using platform::RawPixelLayout;
using ImageSize = TextureOptions::ImageSize;
using Padding = TextureOptions::Padding;

namespace {

const char* const kImageLine =
    "-[Texture2D(Image) initWithImageRef:orientation:sizeToFit:pixelFormat:]";

std::shared_ptr<platform::Image> imageOf(int width, int height, const std::vector<Rgba>& pixels) {
    return platform::Image::fromPixels(RawPixelLayout::RGBA8888, size_t(width), size_t(height),
                                       pixels.data(), size_t(width) * 4);
}

std::vector<Rgba> texelsOf(const Texture2D::ConvertedImage& c) {
    std::vector<Rgba> texels(size_t(c.pixelsWide) * c.pixelsHigh);
    std::memcpy(texels.data(), c.pixels.get(), texels.size() * 4);
    return texels;
}

// Every picture's pixel distinct: x in red, y in green, both in blue.
std::vector<Rgba> gradient(int width, int height, uint8_t alpha = 255) {
    std::vector<Rgba> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back({uint8_t(x * 40), uint8_t(y * 50), uint8_t((x + y) * 20), alpha});
    return pixels;
}

struct SidesCase {
    uint32_t width, height, largest;
    platform::FittedSides expected;
};

TEST(PictureSizing, SidesKeepTheProportionUnderTheLargestSide) {
    const SidesCase cases[] = {
        {3000, 2000, 16384, {3000, 2000, 1.0f}},  // fits: its own sides
        {3000, 2000, 3000, {3000, 2000, 1.0f}},   // exactly the largest side
        {3000, 2000, 1000, {1000, 667, 1.0f / 3}},
        {2000, 3000, 1000, {667, 1000, 1.0f / 3}},
        {5, 3, 2, {2, 1, 0.4f}},
        {4000, 1, 1000, {1000, 1, 0.25f}},  // a side never rounds to nothing
    };
    for (const SidesCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " under " +
                     std::to_string(c.largest));
        const auto got = platform::fitSides(c.width, c.height, c.largest);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
        EXPECT_FLOAT_EQ(got.scale, c.expected.scale);
    }
}

// 5 x 3 under a largest side of 2 becomes 2 x 1: each texel averages two and a half columns of
// all three rows, the middle column shared half and half, colour weighted by alpha.
TEST(PictureSizing, ReductionAveragesTheAreaEachTexelCovers) {
    std::vector<Rgba> pixels(15);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) pixels[size_t(y * 5 + x)] = {uint8_t(x * 60), 90, 0, 255};
    pixels[0] = {200, 200, 200, 0};  // transparent: adds nothing to the colour
    auto image = imageOf(5, 3, pixels);
    ASSERT_TRUE(image);
    TextureOptions options;
    options.imageSize = ImageSize::Native;
    options.maxSide = 2;
    Error error;
    auto converted =
        detail::convertSizedImage(*image, platform::ImageOrientation::Up, false,
                                  kTexture2DPixelFormat_RGBA8888, options, {16384, true}, &error);
    ASSERT_TRUE(converted) << error.message;
    EXPECT_EQ(converted->pixelsWide, 2u);
    EXPECT_EQ(converted->pixelsHigh, 1u);
    EXPECT_FLOAT_EQ(converted->imageScale, 0.4f);
    EXPECT_EQ(converted->contentSize.width, 2.0f);
    // Left: columns 0, 1 and half of 2 over three rows, weight 7.5; the transparent pixel holds
    // premultiplied 0 in every channel. Red (0 x 2 + 60 x 3 + 120 x 1.5) / 7.5 = 48, green
    // 90 x 6.5 / 7.5 = 78, alpha 255 x 6.5 / 7.5 = 221. Right: half of 2, columns 3 and 4: red
    // (120 x 1.5 + 180 x 3 + 240 x 3) / 7.5 = 192.
    const std::vector<Rgba> expected = {{48, 78, 0, 221}, {192, 90, 0, 255}};
    EXPECT_EQ(texelsOf(*converted), expected);
}

// Turned a quarter, the texture's sides are the upright picture's and the reduction is of them.
TEST(PictureSizing, ReductionFollowsTheOrientation) {
    auto image = imageOf(6, 2, gradient(6, 2));
    ASSERT_TRUE(image);
    TextureOptions options;
    options.imageSize = ImageSize::Native;
    options.maxSide = 3;
    auto converted =
        detail::convertSizedImage(*image, platform::ImageOrientation::Left, false,
                                  kTexture2DPixelFormat_RGBA8888, options, {16384, true}, nullptr);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->pixelsWide, 1u);
    EXPECT_EQ(converted->pixelsHigh, 3u);
    EXPECT_FLOAT_EQ(converted->imageScale, 0.5f);
}

TEST(PictureSizing, ExtendEdgesRepeatsTheRightColumnAndBottomRow) {
    auto image = imageOf(3, 5, gradient(3, 5));
    ASSERT_TRUE(image);
    TextureOptions options;
    options.padding = Padding::ExtendEdges;
    auto extended =
        detail::convertSizedImage(*image, platform::ImageOrientation::Up, false,
                                  kTexture2DPixelFormat_RGBA8888, options, {16384, true}, nullptr);
    auto plain = detail::convertImage(*image, platform::ImageOrientation::Up, false,
                                      kTexture2DPixelFormat_RGBA8888, nullptr);
    ASSERT_TRUE(extended && plain);
    ASSERT_EQ(extended->pixelsWide, 4u);
    ASSERT_EQ(extended->pixelsHigh, 8u);
    const auto got = texelsOf(*extended), classic = texelsOf(*plain);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE("texel " + std::to_string(x) + "," + std::to_string(y));
            // The picture itself is untouched; each padding texel is its nearest edge texel.
            const int ex = std::min(x, 2), ey = std::min(y, 4);
            EXPECT_EQ(got[size_t(y * 4 + x)], classic[size_t(ey * 4 + ex)]);
            if (x > 2 || y > 4) {
                EXPECT_EQ(classic[size_t(y * 4 + x)], (Rgba{0, 0, 0, 0}));
            }
        }
}

// Every layout holds whole texels of its own size: the repeat copies them whole.
TEST(PictureSizing, ExtendEdgesInEveryImageLayout) {
    auto image = imageOf(3, 3, gradient(3, 3));
    ASSERT_TRUE(image);
    TextureOptions options;
    options.padding = Padding::ExtendEdges;
    for (const Texture2DPixelFormat format :
         {kTexture2DPixelFormat_RGB565, kTexture2DPixelFormat_RGB888, kTexture2DPixelFormat_LA88,
          kTexture2DPixelFormat_A8}) {
        SCOPED_TRACE(texture2DPixelFormatName(format));
        auto c = detail::convertSizedImage(*image, platform::ImageOrientation::Up, false, format,
                                           options, {16384, true}, nullptr);
        ASSERT_TRUE(c);
        const size_t bpp = upload::levelBytes(format, 1, 1);
        const uint8_t* p = c->pixels.get();
        EXPECT_EQ(0, std::memcmp(p + 3 * bpp, p + 2 * bpp, bpp));              // row 0, column 3
        EXPECT_EQ(0, std::memcmp(p + 3 * 4 * bpp, p + 2 * 4 * bpp, 4 * bpp));  // row 3 is row 2
    }
}

struct NpotCase {
    ContextKind kind;
    bool listsExtension;
    bool takes;
};

TEST(PictureSizing, WhichContextsTakeSidesOtherThanPowersOfTwo) {
    const NpotCase cases[] = {
        {ContextKind::GLES1, false, false},
        {ContextKind::GLES1, true, true},
        {ContextKind::GLES2, false, true},
        {ContextKind::GLES3, false, true},
        {ContextKind::DesktopCompatibility, false, true},
        {ContextKind::DesktopCore, false, true},
        {ContextKind::None, true, false},
    };
    for (const NpotCase& c : cases) {
        SCOPED_TRACE(std::string(platform::contextKindName(c.kind)) +
                     (c.listsExtension ? " with" : " without"));
        EXPECT_EQ(platform::takesNonPowerOfTwoSides(c.kind, c.listsExtension), c.takes);
    }
}

// Where the context cannot have the picture's own sides: one line, then the classic texture.
TEST(PictureSizing, WithoutNonPowerOfTwoSidesTheLineAndThePowerOfTwoRule) {
    auto image = imageOf(3, 5, gradient(3, 5));
    ASSERT_TRUE(image);
    std::vector<std::string> lines;
    const FailureSink previous =
        setFailureSink([&](const std::string& line) { lines.push_back(line); });
    TextureOptions options;
    options.imageSize = ImageSize::Native;
    auto converted =
        detail::convertSizedImage(*image, platform::ImageOrientation::Up, false,
                                  kTexture2DPixelFormat_RGBA8888, options, {16384, false}, nullptr);
    setFailureSink(previous);
    const std::vector<std::string> expected = {
        std::string(kImageLine) +
        ": the context has no textures of sides other than powers of two: the picture is fitted "
        "into power-of-two sides\n"};
    EXPECT_EQ(lines, expected);
    auto classic = detail::convertImage(*image, platform::ImageOrientation::Up, false,
                                        kTexture2DPixelFormat_RGBA8888, nullptr);
    ASSERT_TRUE(converted && classic);
    EXPECT_EQ(converted->pixelsWide, 4u);
    EXPECT_EQ(converted->pixelsHigh, 8u);
    EXPECT_EQ(texelsOf(*converted), texelsOf(*classic));
}

TEST(PictureSizing, NoSuchSizeOrPaddingIsRefused) {
    auto image = imageOf(2, 2, gradient(2, 2));
    ASSERT_TRUE(image);
    TextureOptions badSize, badPadding;
    badSize.imageSize = static_cast<ImageSize>(7);
    badPadding.padding = static_cast<Padding>(-1);
    std::vector<std::string> lines;
    const FailureSink previous =
        setFailureSink([&](const std::string& line) { lines.push_back(line); });
    for (const TextureOptions& o : {badSize, badPadding})
        EXPECT_FALSE(Texture2D::convertImage(
            *detail::makeImage(image, platform::ImageOrientation::Up), ImageOrientation::Up, false,
            kTexture2DPixelFormat_RGBA8888, o));
    setFailureSink(previous);
    const std::vector<std::string> expected = {std::string(kImageLine) + ": no such image size\n",
                                               std::string(kImageLine) + ": no such padding\n"};
    EXPECT_EQ(lines, expected);
}

}  // namespace
