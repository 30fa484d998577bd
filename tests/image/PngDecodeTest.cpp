// PNG decoding: every colour type and depth, tRNS and interlacing, checked pixel by pixel
// against values worked out here from the samples that were encoded.

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>

#include "raster/Image.h"
#include "support/EncodedImages.h"

using namespace platform;

namespace {

constexpr int kWidth = 9;  // not a whole number of bytes at 1, 2 and 4 bits
constexpr int kHeight = 7;

// The sample encoded for channel c of pixel (x, y): varied, and for 16 bits one whose low byte
// tells scaling (rounds to k) from stripping (takes the high byte, k + 1 for large k).
unsigned sample(int x, int y, int c, int depth) {
    // At most 56 + 78 + 87 + 3 = 224, so at 8 bits the modulo below changes nothing, while lower
    // depths keep only the low bits.
    const unsigned k = unsigned(x * 7 + y * 13 + c * 29 + 3);
    // Pixel (7, 3), channel 0 has k = 91, and 455 % 255 = 200, so the sample is 200 * 257 + 100 =
    // 51500. Scaling gives 51500 / 257 = 200.4, hence 200, but the high byte is 201. The largest
    // possible sample, 254 * 257 + 100 = 65378, still fits in 16 bits.
    if (depth == 16) return (k * 5 % 255) * 257 + 100;
    return k % (1u << depth);
}

// What that sample reads as in 8 bits.
uint8_t eightBit(unsigned value, int depth) {
    // Low depths are stretched so that the largest sample becomes 255: 1 * 255, 3 * 85 and 15 *
    // 17. The 16-bit case undoes the formula in sample() exactly, so it holds only for values made
    // there; change the two together.
    switch (depth) {
        case 1:
            return uint8_t(value * 255);
        case 2:
            return uint8_t(value * 85);
        case 4:
            return uint8_t(value * 17);
        case 16:
            return uint8_t((value - 100) / 257);
        default:
            return uint8_t(value);
    }
}

// Rounds to nearest, so the decoder has to round the same way: 200 at alpha 128 is 100.39 and
// becomes 100. Truncating would differ for many pixels.
uint8_t premultiplied(uint8_t c, uint8_t a) {
    return uint8_t(std::lround(c * a / 255.0));
}

// 37 is odd, so within one channel all 256 indices give different values and a wrong index can't
// go unnoticed. Index 3 gives 122, 223 and 68.
uint8_t paletteEntry(unsigned index, int channel) {
    return uint8_t((index * 37 + unsigned(channel) * 101 + 11) % 256);
}
uint8_t paletteAlpha(unsigned index) {
    return uint8_t((index * 53 + 7) % 256);
}

// The fields up to transparency steer the encoding, and those from layout on are what the decoded
// image must report. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct PngCase {
    const char* name;
    int colorType;
    int depth;
    bool interlaced;
    bool transparency;  // a tRNS chunk
    RawPixelLayout layout;
    ColorSpaceModel model;
    ImageAlphaInfo alphaInfo;
    size_t bitsPerPixel;
};

// Samples stored per pixel in the file, not colours shown: a palette pixel is a single index.
int channels(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}

// Packs the samples of every pixel MSB first, as PNG rows hold them.
std::vector<uint8_t> packRows(const PngCase& c) {
    const int n = channels(c.colorType);
    // Each row is rounded up to whole bytes: nine 1-bit pixels take 2 bytes, nine 4-bit ones take
    // 5.
    const size_t rowBytes = (size_t(kWidth) * n * c.depth + 7) / 8;
    // The zeros matter, since samples below 16 bits are ORed into place.
    std::vector<uint8_t> rows(rowBytes * kHeight, 0);
    for (int y = 0; y < kHeight; ++y) {
        // Starts again for each row, so a row begins on a byte boundary and the spare bits of the
        // one before stay zero.
        size_t bit = 0;
        uint8_t* row = rows.data() + y * rowBytes;
        for (int x = 0; x < kWidth; ++x) {
            for (int ch = 0; ch < n; ++ch, bit += size_t(c.depth)) {
                const unsigned v = sample(x, y, ch, c.depth);
                if (c.depth == 16) {
                    // 16-bit samples are stored high byte first.
                    row[bit / 8] = uint8_t(v >> 8);
                    row[bit / 8 + 1] = uint8_t(v);
                } else {
                    // At 2 bits, pixel 5 starts at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4.
                    // Depths of 1, 2, 4 and 8 divide 8, so a sample never straddles two bytes.
                    row[bit / 8] |= uint8_t(v << (8 - c.depth - bit % 8));
                }
            }
        }
    }
    return rows;
}

// The straight 8-bit channels of pixel (x, y) as the picture means them (gray: 1 or 2 values).
std::vector<uint8_t> meant(const PngCase& c, int x, int y) {
    const int n = channels(c.colorType);
    std::vector<uint8_t> out;
    // A palette's transparency is an alpha per entry, so this branch returns before the single
    // transparent colour is considered.
    if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
        const unsigned index = sample(x, y, 0, c.depth);
        out = {paletteEntry(index, 0), paletteEntry(index, 1), paletteEntry(index, 2)};
        if (c.transparency) out.push_back(paletteAlpha(index));
        return out;
    }
    for (int ch = 0; ch < n; ++ch) out.push_back(eightBit(sample(x, y, ch, c.depth), c.depth));
    if (c.transparency) {
        // The colour of pixel (1, 0) is the transparent one.
        bool same = true;
        // Compares the samples at the file's own depth, and all channels must match. Other pixels
        // can share the colour: in gray2_trns both (1, 0) and (5, 0) have sample 2, so both get
        // alpha 0.
        for (int ch = 0; ch < n; ++ch)
            same &= sample(x, y, ch, c.depth) == sample(1, 0, ch, c.depth);
        out.push_back(same ? 0 : 255);
    }
    return out;
}

std::vector<uint8_t> encode(const PngCase& c) {
    imagetest::PngOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.colorType = c.colorType;
    o.bitDepth = c.depth;
    o.interlaced = c.interlaced;
    if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
        // One entry for each index the depth allows, 16 at 4 bits, so whatever sample() yields has
        // a colour, and an alpha if the case asks for one.
        for (unsigned i = 0; i < (1u << c.depth); ++i)
            for (int ch = 0; ch < 3; ++ch) o.palette.push_back(paletteEntry(i, ch));
        if (c.transparency)
            for (unsigned i = 0; i < (1u << c.depth); ++i)
                o.paletteAlpha.push_back(paletteAlpha(i));
    } else if (c.transparency) {
        // Must stay the same pixel as in meant(), which works out the expected alpha from it. The
        // values are given at the image's own depth, not in 8 bits.
        for (int ch = 0; ch < channels(c.colorType); ++ch)
            o.transparentColor.push_back(uint16_t(sample(1, 0, ch, c.depth)));
    }
    // The rows are packed the same way for interlaced cases; only the option passed to the encoder
    // differs.
    return imagetest::encodePng(o, packRows(c));
}

constexpr auto Gray = PNG_COLOR_TYPE_GRAY;
constexpr auto GrayAlpha = PNG_COLOR_TYPE_GRAY_ALPHA;
constexpr auto Rgb = PNG_COLOR_TYPE_RGB;
constexpr auto Rgba = PNG_COLOR_TYPE_RGB_ALPHA;
constexpr auto Palette = PNG_COLOR_TYPE_PALETTE;
constexpr auto Mono = ColorSpaceModel::Monochrome;
// Differs only in case from Rgb above: this one is the colour space model expected of the image,
// the other the colour type written to the file.
constexpr auto RGB = ColorSpaceModel::RGB;
using L = RawPixelLayout;
using A = ImageAlphaInfo;

// The expected columns follow one pattern: gray takes one byte, or two with alpha, and colour
// always takes four, the last being filler when there is no alpha. Alpha is expected
// premultiplied, whether it comes from a channel, a palette or a transparent colour.
const PngCase kCases[] = {
    {"gray1", Gray, 1, false, false, L::Gray8, Mono, A::None, 8},
    {"gray2", Gray, 2, false, false, L::Gray8, Mono, A::None, 8},
    {"gray4", Gray, 4, false, false, L::Gray8, Mono, A::None, 8},
    {"gray8", Gray, 8, false, false, L::Gray8, Mono, A::None, 8},
    {"gray16", Gray, 16, false, false, L::Gray8, Mono, A::None, 8},
    {"gray8_trns", Gray, 8, false, true, L::GrayAlpha88, Mono, A::PremultipliedLast, 16},
    {"gray2_trns", Gray, 2, false, true, L::GrayAlpha88, Mono, A::PremultipliedLast, 16},
    {"gray_alpha8", GrayAlpha, 8, false, false, L::GrayAlpha88, Mono, A::PremultipliedLast, 16},
    {"gray_alpha16", GrayAlpha, 16, false, false, L::GrayAlpha88, Mono, A::PremultipliedLast, 16},
    {"rgb8", Rgb, 8, false, false, L::RGBX8888, RGB, A::NoneSkipLast, 32},
    {"rgb16", Rgb, 16, false, false, L::RGBX8888, RGB, A::NoneSkipLast, 32},
    {"rgb8_trns", Rgb, 8, false, true, L::RGBA8888, RGB, A::PremultipliedLast, 32},
    {"rgb16_trns", Rgb, 16, false, true, L::RGBA8888, RGB, A::PremultipliedLast, 32},
    {"rgba8", Rgba, 8, false, false, L::RGBA8888, RGB, A::PremultipliedLast, 32},
    {"rgba16", Rgba, 16, false, false, L::RGBA8888, RGB, A::PremultipliedLast, 32},
    {"palette1", Palette, 1, false, false, L::RGBX8888, RGB, A::NoneSkipLast, 32},
    {"palette2", Palette, 2, false, false, L::RGBX8888, RGB, A::NoneSkipLast, 32},
    {"palette4", Palette, 4, false, false, L::RGBX8888, RGB, A::NoneSkipLast, 32},
    {"palette8", Palette, 8, false, false, L::RGBX8888, RGB, A::NoneSkipLast, 32},
    {"palette4_trns", Palette, 4, false, true, L::RGBA8888, RGB, A::PremultipliedLast, 32},
    {"interlaced_rgba8", Rgba, 8, true, false, L::RGBA8888, RGB, A::PremultipliedLast, 32},
    {"interlaced_gray4", Gray, 4, true, false, L::Gray8, Mono, A::None, 8},
    {"interlaced_palette8_trns", Palette, 8, true, true, L::RGBA8888, RGB, A::PremultipliedLast,
     32},
};

// GoogleTest finds this by argument type and shows the case's name in failures instead of the
// struct's raw bytes.
void PrintTo(const PngCase& c, std::ostream* out) {
    *out << c.name;
}

class PngDecode : public testing::TestWithParam<PngCase> {};

TEST_P(PngDecode, PropertiesAndEveryPixel) {
    const PngCase& c = GetParam();
    const auto bytes = encode(c);
    std::string error;
    const auto image = Image::decodeMemory(bytes.data(), bytes.size(), &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width(), size_t(kWidth));
    EXPECT_EQ(image->height(), size_t(kHeight));
    EXPECT_EQ(image->pixelLayout(), c.layout);
    ASSERT_TRUE(image->colorSpace());
    EXPECT_EQ(image->colorSpace()->model(), c.model);
    EXPECT_EQ(image->alphaInfo(), c.alphaInfo);
    EXPECT_EQ(image->bitsPerPixel(), c.bitsPerPixel);
    EXPECT_EQ(image->bitsPerComponent(), 8u);

    const size_t pixelBytes = c.bitsPerPixel / 8;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Steps by the image's own bytesPerRow, so padding at the end of rows would do no
            // harm.
            const uint8_t* got = image->pixels() + y * image->bytesPerRow() + x * pixelBytes;
            std::vector<uint8_t> want = meant(c, x, y);
            const bool gray = c.model == Mono;
            // meant() appends alpha last, so the count tells whether there is one: 2 values for
            // gray, 4 for colour.
            const bool alpha = want.size() == (gray ? 2u : 4u);
            // Alpha itself is left as it is. In palette4_trns, pixel (0, 0) has index 3, colour
            // 122, 223, 68 and alpha 166, so 79, 145, 44, 166 is expected.
            if (alpha)
                for (size_t ch = 0; ch + 1 < want.size(); ++ch)
                    want[ch] = premultiplied(want[ch], want.back());
            else if (!gray)
                want.push_back(255);  // the filler byte
            // Stops at the first wrong pixel, since one decoding mistake would usually repeat over
            // the whole picture.
            ASSERT_EQ(std::vector<uint8_t>(got, got + pixelBytes), want)
                << c.name << " pixel " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, PngDecode, testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
