// What the colour options do to an image's pixels before any upload (no GL needed): the ordered
// dither into the 16-bit layouts, measured against the 8-bit picture; and the colour encoding a
// PNG file declares.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/EncodedImages.h"
#include "texture2d/Texture2D.h"
#include "texture2d/TextureWriting.h"

using namespace texture2d;

namespace {

std::vector<uint8_t> png(int width, int height, int colorType, const std::vector<uint8_t>& rows) {
    imagetest::PngOptions o;
    o.width = width, o.height = height, o.colorType = colorType;
    return imagetest::encodePng(o, rows);
}

std::shared_ptr<const Image> imageOf(const std::vector<uint8_t>& file) {
    return Image::fromMemory(file.data(), file.size());
}

Texture2D::ConvertedImage convert(const Image& image, Texture2DPixelFormat format, bool dither) {
    TextureOptions options;
    options.dither = dither;
    Error error;
    auto converted =
        Texture2D::convertImage(image, ImageOrientation::Up, false, format, options, &error);
    EXPECT_TRUE(converted) << error.message;
    return std::move(*converted);
}

// One field of a native 16-bit word widened back to 8 bits, as GL widens it.
uint8_t widen(uint16_t word, int shift, int bits) {
    const uint32_t v = (word >> shift) & ((1u << bits) - 1);
    return uint8_t((v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1));
}

// A photo-like picture: smooth, slow ramps in each channel and a soft highlight, the kind of
// gradient that bands when its low bits are cut.
std::vector<uint8_t> gradient(int side) {
    std::vector<uint8_t> rows;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double u = x / double(side - 1), v = y / double(side - 1);
            const double glow = std::exp(-((u - 0.6) * (u - 0.6) + (v - 0.4) * (v - 0.4)) * 6);
            rows.push_back(uint8_t(std::lround(40 + 150 * u * 0.7 + 60 * glow)));
            rows.push_back(uint8_t(std::lround(60 + 90 * v + 40 * glow)));
            rows.push_back(uint8_t(std::lround(90 + 50 * (1 - u) * v + 30 * glow)));
        }
    return rows;
}

struct Measure {
    double psnr;      // of each pixel
    double seenPsnr;  // of the picture seen through a 4 x 4 box, as an eye sees a fine pattern
    size_t shades;    // distinct colours of the picture seen through the box
};

Measure measure565(const Texture2D::ConvertedImage& c, const std::vector<uint8_t>& reference,
                   int side) {
    const auto* words = reinterpret_cast<const uint16_t*>(c.pixels.get());
    std::vector<uint8_t> rgb;
    for (int i = 0; i < side * side; ++i)
        rgb.insert(rgb.end(),
                   {widen(words[i], 11, 5), widen(words[i], 5, 6), widen(words[i], 0, 5)});
    const auto psnr = [](double squared, size_t count) {
        return 10 * std::log10(255.0 * 255.0 / (squared / double(count)));
    };
    double squared = 0, seenSquared = 0;
    for (size_t i = 0; i < rgb.size(); ++i) squared += std::pow(rgb[i] - reference[i], 2.0);
    std::set<uint64_t> shades;
    size_t seen = 0;
    for (int y = 0; y + 4 <= side; ++y)
        for (int x = 0; x + 4 <= side; ++x) {
            uint64_t key = 0;
            for (int k = 0; k < 3; ++k) {
                int sum = 0, meant = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx) {
                        const size_t at = size_t((y + dy) * side + x + dx) * 3 + k;
                        sum += rgb[at];
                        meant += reference[at];
                    }
                seenSquared += std::pow((sum - meant) / 16.0, 2.0);
                ++seen;
                key = key << 16 | uint64_t(sum);
            }
            shades.insert(key);
        }
    return {psnr(squared, rgb.size()), psnr(seenSquared, seen), shades.size()};
}

// The Automatic choice for an opaque photo is RGB565: cut, it bands. Dithered, each pixel is a
// little further from the 8-bit picture (the pattern is noise, and cutting then widening is close
// to rounding), but the picture as seen, a few pixels at a time, is much nearer it and shows more
// of its shades.
TEST(Dither, Rgb565OfAPhotoLikeGradientIsNearerThePicture) {
    constexpr int kSide = 128;
    const auto rows = gradient(kSide);
    const auto image = imageOf(png(kSide, kSide, 2, rows));
    ASSERT_TRUE(image);
    const auto cut = convert(*image, kTexture2DPixelFormat_Automatic, false);
    const auto dithered = convert(*image, kTexture2DPixelFormat_Automatic, true);
    ASSERT_EQ(cut.pixelFormat, kTexture2DPixelFormat_RGB565);
    ASSERT_EQ(dithered.pixelFormat, kTexture2DPixelFormat_RGB565);
    const Measure before = measure565(cut, rows, kSide), after = measure565(dithered, rows, kSide);
    std::printf(
        "RGB565 against the 8-bit picture: cut %.2f dB a pixel, %.2f dB seen, %zu shades; "
        "dithered %.2f dB a pixel, %.2f dB seen, %zu shades\n",
        before.psnr, before.seenPsnr, before.shades, after.psnr, after.seenPsnr, after.shades);
    EXPECT_GT(after.seenPsnr, before.seenPsnr + 6.0);
    EXPECT_GT(after.shades, before.shades + before.shades / 5);
    EXPECT_GT(after.psnr, before.psnr - 3.0);
    // Deterministic: the same picture dithers to the same words.
    const auto again = convert(*image, kTexture2DPixelFormat_Automatic, true);
    EXPECT_EQ(std::memcmp(again.pixels.get(), dithered.pixels.get(), kSide * kSide * 2), 0);
}

// A flat colour between two levels of a field: cut, every pixel takes the lower level; dithered,
// each 8 x 8 tile takes the upper one in proportion, so its mean is the colour's own (within one
// threshold step). Alpha too in RGBA4444, where colour never rises above its alpha; RGBA5551
// stays opaque.
TEST(Dither, EachLayoutKeepsAFlatColoursMeanLevel) {
    const struct {
        Texture2DPixelFormat format;
        int colorType;
        std::vector<uint8_t> pixel;
        int shift, bits;  // the field measured
        double mean;      // its mean level, in its own steps
        uint16_t alwaysSet;
    } cases[] = {
        {kTexture2DPixelFormat_RGB565, 2, {4, 0, 0}, 11, 5, 4 * 31 / 255.0, 0},
        {kTexture2DPixelFormat_RGB565, 2, {0, 130, 0}, 5, 6, 130 * 63 / 255.0, 0},
        {kTexture2DPixelFormat_RGBA5551, 2, {0, 0, 100}, 1, 5, 100 * 31 / 255.0, 1},
        {kTexture2DPixelFormat_RGBA4444, 6, {255, 255, 255, 40}, 0, 4, 40 * 15 / 255.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(texture2DPixelFormatName(c.format)) + " shift " +
                     std::to_string(c.shift));
        std::vector<uint8_t> rows;
        for (int i = 0; i < 64; ++i) rows.insert(rows.end(), c.pixel.begin(), c.pixel.end());
        const auto image = imageOf(png(8, 8, c.colorType, rows));
        ASSERT_TRUE(image);
        for (const bool dither : {false, true}) {
            const auto converted = convert(*image, c.format, dither);
            const auto* words = reinterpret_cast<const uint16_t*>(converted.pixels.get());
            double sum = 0;
            for (int i = 0; i < 64; ++i) {
                sum += (words[i] >> c.shift) & ((1u << c.bits) - 1);
                EXPECT_EQ(words[i] & c.alwaysSet, c.alwaysSet);
                if (c.format == kTexture2DPixelFormat_RGBA4444) {
                    EXPECT_LE(words[i] >> 12, words[i] & 15u) << "red above alpha";
                }
            }
            if (dither) {
                EXPECT_NEAR(sum / 64, c.mean, 1 / 64.0 + 1e-9);
            } else {
                EXPECT_EQ(sum / 64, std::floor(c.mean));
            }
        }
    }
}

// Packing RGBA bytes dithered gives the words an image of the same pixels is dithered to, in
// each 16-bit layout; elsewhere it packs as packRgba8 does.
TEST(Dither, PackingRgbaBytesDithersAsImagesAre) {
    constexpr int kSide = 16;
    std::vector<uint8_t> rgba;
    for (int i = 0; i < kSide * kSide; ++i)
        rgba.insert(rgba.end(), {uint8_t(i * 7), uint8_t(i / 3), uint8_t(200 - i / 2), 255});
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i + 3]);
    const auto image = imageOf(png(kSide, kSide, 2, rgb));
    ASSERT_TRUE(image);
    for (const auto format : {kTexture2DPixelFormat_RGB565, kTexture2DPixelFormat_RGBA5551,
                              kTexture2DPixelFormat_RGBA4444}) {
        SCOPED_TRACE(texture2DPixelFormatName(format));
        const auto converted = convert(*image, format, true);
        const auto packed = packRgba8Dithered(format, rgba.data(), kSide, kSide);
        ASSERT_EQ(packed.size(), size_t(kSide * kSide * 2));
        EXPECT_EQ(std::memcmp(packed.data(), converted.pixels.get(), packed.size()), 0);
    }
    EXPECT_EQ(packRgba8Dithered(kTexture2DPixelFormat_RGB888, rgba.data(), kSide, kSide),
              packRgba8(kTexture2DPixelFormat_RGB888, rgba.data(), kSide, kSide));
}

// Converted for sRGB, a picture is named by the sRGB form of its layout (Automatic: SRGB8 opaque,
// SRGB8_ALPHA8 with alpha) and holds the bytes its linear twin would.
TEST(SrgbConversion, NamesTheSrgbFormOfTheLayout) {
    const auto opaque = imageOf(png(2, 1, 2, {188, 10, 20, 30, 40, 50}));
    const auto clear = imageOf(png(2, 1, 6, {188, 10, 20, 255, 30, 40, 50, 128}));
    ASSERT_TRUE(opaque && clear);
    const struct {
        const Image* image;
        Texture2DPixelFormat asked, linear, expected;
    } cases[] = {
        {opaque.get(), kTexture2DPixelFormat_Automatic, kTexture2DPixelFormat_RGB888,
         kTexture2DPixelFormat_SRGB8},
        {clear.get(), kTexture2DPixelFormat_Automatic, kTexture2DPixelFormat_RGBA8888,
         kTexture2DPixelFormat_SRGB8_ALPHA8},
        {opaque.get(), kTexture2DPixelFormat_RGBA8888, kTexture2DPixelFormat_RGBA8888,
         kTexture2DPixelFormat_SRGB8_ALPHA8},
        {clear.get(), kTexture2DPixelFormat_SRGB8, kTexture2DPixelFormat_RGB888,
         kTexture2DPixelFormat_SRGB8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(texture2DPixelFormatName(c.asked)) + " to " +
                     texture2DPixelFormatName(c.expected));
        TextureOptions options;
        options.srgb = true;
        Error error;
        const auto srgb = Texture2D::convertImage(*c.image, ImageOrientation::Up, false, c.asked,
                                                  options, &error);
        ASSERT_TRUE(srgb) << error.message;
        EXPECT_EQ(srgb->pixelFormat, c.expected);
        const auto linear = convert(*c.image, c.linear, false);
        const size_t bytes = c.linear == kTexture2DPixelFormat_RGB888 ? 6 : 8;
        EXPECT_EQ(std::memcmp(srgb->pixels.get(), linear.pixels.get(), bytes), 0);
    }
}

// The encoding a PNG file declares, from its sRGB, iCCP or gAMA chunk, in that order of
// precedence; nothing else changes in what is decoded.
TEST(PngColourSpace, IsWhatItsChunksDeclare) {
    const std::vector<uint8_t> rows{10, 20, 30};
    const auto plain = png(1, 1, 2, rows);
    const auto iccp = [](const std::string& name) {
        std::vector<uint8_t> data(name.begin(), name.end());
        data.insert(data.end(), {0, 0, 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
        return data;
    };
    const auto gama = [](uint32_t g) {
        return std::vector<uint8_t>{uint8_t(g >> 24), uint8_t(g >> 16), uint8_t(g >> 8),
                                    uint8_t(g)};
    };
    const struct {
        const char* what;
        std::vector<std::pair<const char*, std::vector<uint8_t>>> chunks;
        ImageColourSpace expected;
    } cases[] = {
        {"none", {}, ImageColourSpace::Unstated},
        {"sRGB", {{"sRGB", {0}}}, ImageColourSpace::SRGB},
        {"gAMA 1/2.2", {{"gAMA", gama(45455)}}, ImageColourSpace::SRGB},
        {"gAMA 1/2.2 less 2%", {{"gAMA", gama(44546)}}, ImageColourSpace::SRGB},
        {"gAMA 1/2.2 and 2% more", {{"gAMA", gama(46364)}}, ImageColourSpace::SRGB},
        {"gAMA just below", {{"gAMA", gama(44545)}}, ImageColourSpace::Other},
        {"gAMA just above", {{"gAMA", gama(46365)}}, ImageColourSpace::Other},
        {"gAMA 1", {{"gAMA", gama(100000)}}, ImageColourSpace::Other},
        {"iCCP named sRGB", {{"iCCP", iccp("sRGB IEC61966-2.1")}}, ImageColourSpace::SRGB},
        {"iCCP named otherwise", {{"iCCP", iccp("Display P3")}}, ImageColourSpace::Other},
        {"iCCP over gAMA",
         {{"gAMA", gama(100000)}, {"iCCP", iccp("srgb")}},
         ImageColourSpace::SRGB},
        {"sRGB over iCCP", {{"iCCP", iccp("wide")}, {"sRGB", {1}}}, ImageColourSpace::SRGB},
        {"damaged sRGB", {{"sRGB", {0, 0}}}, ImageColourSpace::Unstated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = plain;
        for (const auto& [type, data] : c.chunks) file = imagetest::withPngChunk(file, type, data);
        Error error;
        const auto image = Image::fromMemory(file.data(), file.size(), &error);
        ASSERT_TRUE(image) << error.message;
        EXPECT_EQ(image->colourSpace(), c.expected);
        const auto converted = convert(*image, kTexture2DPixelFormat_RGB888, false);
        EXPECT_EQ(std::vector<uint8_t>(converted.pixels.get(), converted.pixels.get() + 3), rows);
    }
}

}  // namespace
