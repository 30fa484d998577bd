// Pictures stored turned or mirrored come out upright, whichever of the eight orientations they
// carry: given directly, or read from a JPEG's EXIF tag.

#include <gtest/gtest.h>

#include "GLFixture.h"
#include "ImageFixtures.h"
#include "texture2d/Texture2D.h"

using namespace texturetest;

namespace {

constexpr std::array<Rgba, 4> kQuarters{
    {{{220, 30, 30, 255}}, {{30, 200, 60, 255}}, {{40, 50, 210, 255}}, {{240, 220, 40, 255}}}};

// The EXIF value that stands for each orientation.
int exifValueOf(ImageOrientation o) {
    constexpr int values[] = {1, 3, 8, 6, 2, 4, 5, 7};
    return values[static_cast<int>(o)];
}

constexpr ImageOrientation kAllOrientations[] = {
    ImageOrientation::Up,           ImageOrientation::Down,         ImageOrientation::Left,
    ImageOrientation::Right,        ImageOrientation::UpMirrored,   ImageOrientation::DownMirrored,
    ImageOrientation::LeftMirrored, ImageOrientation::RightMirrored};

// Texels against the upright picture in the content area, zero beyond it; the first mismatch.
std::string compareUpright(const std::vector<Rgba>& texels, int textureWidth,
                           const Picture& upright, int tolerance, int* mismatches) {
    *mismatches = 0;
    std::string first;
    for (size_t i = 0; i < texels.size(); ++i) {
        const int x = int(i) % textureWidth, y = int(i) / textureWidth;
        const bool inside = x < upright.width && y < upright.height;
        const Rgba want = inside ? upright.pixels[size_t(y * upright.width + x)] : Rgba{};
        if (near(texels[i], want, inside ? tolerance : 0)) continue;
        if (!(*mismatches)++)
            first = std::to_string(x) + "," + std::to_string(y) + ": " + str(texels[i]) +
                    ", want " + str(want);
    }
    return first;
}

using Orientation = GLTest;

// A 30 x 40 upright picture, stored as each orientation needs (40 x 30 for the quarter turns):
// always a 32 x 64 texture with the picture in its top-left 30 x 40.
TEST_F(Orientation, EveryOrientationTurnsTheStoredPictureUpright) {
    const Picture upright{30, 40, quarters(30, 40, kQuarters)};
    for (ImageOrientation o : kAllOrientations) {
        SCOPED_TRACE("orientation " + std::to_string(static_cast<int>(o)));
        const Picture stored = storedForExif(upright, exifValueOf(o));
        const auto image = platform::Image::fromPixels(
            platform::RawPixelLayout::RGBA8888, size_t(stored.width), size_t(stored.height),
            stored.pixels.data(), size_t(stored.width) * 4);
        auto texture = Texture2D::initWithImageRef(texturetest::handle(image).get(), o, false,
                                                   kTexture2DPixelFormat_RGBA8888);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->pixelsWide(), 32u);
        EXPECT_EQ(texture->pixelsHigh(), 64u);
        EXPECT_EQ(texture->contentSize(), (Size{30, 40}));
        int mismatches = 0;
        const std::string first = compareUpright(readTexels(*texture), 32, upright, 2, &mismatches);
        EXPECT_EQ(mismatches, 0) << first;
    }
}

// With sizeToFit the turned picture is stretched over the whole texture: a 48 x 20 stored picture
// upright is 48 x 20 (32 x 16 texture) or, turned a quarter, 20 x 48 (16 x 32), and its quarters
// must fill the texture's quarters.
TEST_F(Orientation, SizeToFitStretchesEveryOrientationOverTheWholeTexture) {
    const struct {
        ImageOrientation orientation;
        int width, height;  // upright
    } cases[] = {
        {ImageOrientation::Up, 48, 20},           {ImageOrientation::Down, 48, 20},
        {ImageOrientation::Left, 20, 48},         {ImageOrientation::Right, 20, 48},
        {ImageOrientation::UpMirrored, 48, 20},   {ImageOrientation::DownMirrored, 48, 20},
        {ImageOrientation::LeftMirrored, 20, 48}, {ImageOrientation::RightMirrored, 20, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(static_cast<int>(c.orientation)));
        const Picture upright{c.width, c.height, quarters(c.width, c.height, kQuarters)};
        const Picture stored = storedForExif(upright, exifValueOf(c.orientation));
        ASSERT_EQ(stored.width, 48);
        const auto image = platform::Image::fromPixels(
            platform::RawPixelLayout::RGBA8888, size_t(stored.width), size_t(stored.height),
            stored.pixels.data(), size_t(stored.width) * 4);
        auto texture = Texture2D::initWithImageRef(texturetest::handle(image).get(), c.orientation,
                                                   true, kTexture2DPixelFormat_RGBA8888);
        ASSERT_TRUE(texture);
        const int width = c.width == 48 ? 32 : 16, height = c.width == 48 ? 16 : 32;
        EXPECT_EQ(texture->pixelsWide(), UInteger(width));
        EXPECT_EQ(texture->pixelsHigh(), UInteger(height));
        EXPECT_EQ(texture->contentSize(), (Size{float(width), float(height)}));
        EXPECT_EQ(texture->maxS(), 1.0f);
        EXPECT_EQ(texture->maxT(), 1.0f);
        // Each texel shows its quarter's colour, away from the seams that scaling blurs.
        const auto texels = readTexels(*texture);
        int mismatches = 0;
        std::string first;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (std::abs(2 * x + 1 - width) <= 4 || std::abs(2 * y + 1 - height) <= 4) continue;
                const Rgba want =
                    kQuarters[size_t((y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1))];
                const Rgba& got = texels[size_t(y * width + x)];
                if (!near(got, want, 2) && !mismatches++)
                    first = std::to_string(x) + "," + std::to_string(y) + ": " + str(got) +
                            ", want " + str(want);
            }
        EXPECT_EQ(mismatches, 0) << first;
    }
}

// One 64 x 32 picture written as eight JPEGs, each stored under its EXIF orientation: all eight
// load as the same upright texture. Flat 16 x 16 blocks keep the codec's loss small.
TEST_F(Orientation, ExifTaggedJpegsLoadUpright) {
    const Picture upright{64, 32, quarters(64, 32, kQuarters)};
    TempDir dir;
    for (int exif = 1; exif <= 8; ++exif) {
        SCOPED_TRACE("EXIF " + std::to_string(exif));
        const Picture stored = storedForExif(upright, exif);
        std::vector<uint8_t> rgb;
        for (const Rgba& p : stored.pixels) rgb.insert(rgb.end(), {p[0], p[1], p[2]});
        const std::string path = dir.file("photo" + std::to_string(exif) + ".jpg");
        writeFile(path, encodeJpeg(stored.width, stored.height, rgb, 95,
                                   exifOrientationPayload(uint16_t(exif))));

        auto texture = Texture2D::initWithImagePath(path);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->pixelFormat(), kTexture2DPixelFormat_RGB565);
        EXPECT_EQ(texture->pixelsWide(), 64u);
        EXPECT_EQ(texture->pixelsHigh(), 32u);
        EXPECT_EQ(texture->contentSize(), (Size{64, 32}));
        int mismatches = 0;
        // 565 quantisation and the codec together stay well within this; the colours differ by
        // far more.
        const std::string first =
            compareUpright(readTexels(*texture), 64, upright, 20, &mismatches);
        EXPECT_EQ(mismatches, 0) << first;
    }
}

}  // namespace
