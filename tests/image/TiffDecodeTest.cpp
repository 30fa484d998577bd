// TIFF decoding against files written with libtiff's own writer from a known pattern: depths,
// photometric kinds, strips and tiles, planar data, compression and the Orientation tag.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <fstream>
#include <iterator>
#include <vector>

#include "Texels.h"
#include "raster/Image.h"
#include "support/EncodedImages.h"

using namespace platform;

namespace {

using Rgba = std::array<uint8_t, 4>;

// In tiles the picture is 2 x 2 of them: the right ones hold 5 real columns (21 - 16), the bottom
// ones 2 real rows (18 - 16). In strips of 4 rows it is five strips, the last with 2 rows. A 1-bit
// row is 21 bits, so its third byte is partly padding.
constexpr uint32_t kWidth = 21;  // tiles of 16 leave partial ones on both edges
constexpr uint32_t kHeight = 18;

// The 8-bit value of sample c of pixel (x, y). 16-bit files store it times 257, so that any
// scaling back to 8 bits gives it exactly.
uint8_t sample(uint32_t x, uint32_t y, int c) {
    // The sum wraps modulo 256: x = 20, y = 17, c = 0 gives 620, stored as 108. The 71 between
    // channels makes swapped channels or planes show up as wrong values.
    return uint8_t(x * 11 + y * 23 + unsigned(c) * 71 + 9);
}
// Green differs for each index from 0 to 255, so a wrong index cannot give the right colour.
Rgba paletteColor(unsigned i) {
    return {uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7 + 1), 255};
}

// The first fields go into the file's tags as they are; layout and reported are what the decoder
// has to answer for that file.
struct TiffCase {
    const char* name;
    uint16_t photometric;
    uint16_t bits;
    uint16_t samples;  // with alpha: the last one, unassociated
    bool tiled;
    bool planar;
    uint16_t compression;
    uint16_t orientation;
    RawPixelLayout layout;
    ImageOrientation reported;
};

// Alpha is inferred from the sample count alone: 2 is gray and alpha, 4 is RGB and alpha. A case
// with four samples of another kind, such as CMYK, would be taken for one with alpha.
bool hasAlpha(const TiffCase& c) {
    return c.samples == 2 || c.samples == 4;
}

// Pixel (x, y) as the case means it, straight.
Rgba meant(const TiffCase& c, uint32_t x, uint32_t y) {
    // Sample 0 is an index here, not a brightness; the colour comes from the same function that
    // fills the file's colour map.
    if (c.photometric == PHOTOMETRIC_PALETTE) return paletteColor(sample(x, y, 0));
    // The stored bit is the same for both bilevel kinds, only its meaning flips. Pixel (0, 0) has
    // its bit set, so it is black when the minimum is white and white when the minimum is black.
    if (c.bits == 1) {
        const bool set = (x + y) % 3 == 0;
        const bool white = c.photometric == PHOTOMETRIC_MINISWHITE ? !set : set;
        return {uint8_t(white ? 255 : 0), uint8_t(white ? 255 : 0), uint8_t(white ? 255 : 0), 255};
    }
    // Alpha is taken from channel 3 of the pattern even for gray and alpha, where the file has it
    // in sample 1; stored() makes the same choice, and the two must stay in step.
    const uint8_t alpha = hasAlpha(c) ? sample(x, y, 3) : 255;
    if (c.photometric != PHOTOMETRIC_RGB)
        return {sample(x, y, 0), sample(x, y, 0), sample(x, y, 0), alpha};
    return {sample(x, y, 0), sample(x, y, 1), sample(x, y, 2), alpha};
}

Rgba premultiplied(Rgba c) {
    // Rounds to the nearest value: 200 at alpha 128 is (25600 + 127) / 255 = 100. At alpha 255 the
    // colour is unchanged, so opaque cases can pass through here too. The comparison is exact, so
    // the rounding matters.
    for (int i = 0; i < 3; ++i) c[size_t(i)] = uint8_t((c[size_t(i)] * c[3] + 127) / 255);
    return c;
}

// The stored value of sample s of pixel (x, y): gray+alpha keeps its alpha in sample 1.
unsigned stored(const TiffCase& c, uint32_t x, uint32_t y, int s) {
    if (c.bits == 1) return (x + y) % 3 == 0;
    // For gray and alpha, sample 1 becomes channel 3; for RGBA, sample 3 is channel 3 already.
    const int channel = (hasAlpha(c) && s == c.samples - 1) ? 3 : s;
    const unsigned v = sample(x, y, channel);
    // Times 257 repeats the byte in both halves: 0xAB becomes 0xABAB, and 255 becomes 65535, the
    // full 16-bit range.
    return c.bits == 16 ? v * 257 : v;
}

// Returns void because the ASSERT macros leave the function with a plain return. The tags are set
// before any pixels are written, since libtiff sizes its strips and tiles from them.
void writeTiff(const TiffCase& c, const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, c.orientation);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, c.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    if (hasAlpha(c)) {
        // Unassociated means that the colours are stored straight, so the decoder has to
        // premultiply them itself.
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // A TIFF colour map has 16-bit entries, one for each of the 256 values of an 8-bit index,
    // hence the factor 257 again.
    std::vector<uint16_t> red(256), green(256), blue(256);
    if (c.photometric == PHOTOMETRIC_PALETTE) {
        for (unsigned i = 0; i < 256; ++i) {
            const Rgba p = paletteColor(i);
            red[i] = uint16_t(p[0] * 257), green[i] = uint16_t(p[1] * 257),
            blue[i] = uint16_t(p[2] * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }

    // Packs samples MSB first: all of a pixel's (contiguous) or one plane's.
    auto pack = [&](uint32_t x0, uint32_t y, uint32_t count, int plane) {
        const int perPixel = c.planar ? 1 : c.samples;
        // Rounded up to whole bytes: 21 one-bit pixels take 3 bytes. The zero fill is needed
        // because the narrower samples are ORed in below.
        std::vector<uint8_t> out((size_t(count) * perPixel * c.bits + 7) / 8, 0);
        size_t bit = 0;
        for (uint32_t x = x0; x < x0 + count; ++x) {
            for (int s = 0; s < perPixel; ++s, bit += c.bits) {
                // Tiles reach past the picture's right and bottom edges; the samples there are
                // padding and are written as 0.
                const unsigned v =
                    x < kWidth && y < kHeight ? stored(c, x, y, c.planar ? plane : s) : 0;
                if (c.bits == 16) {
                    const uint16_t word = uint16_t(v);
                    std::memcpy(&out[bit / 8], &word, 2);  // native order, as libtiff takes it
                } else {
                    // For 1-bit samples the first lands in bit 7 and the eighth in bit 0; for
                    // 8-bit ones the shift is 0. This works for depths that divide 8, as no sample
                    // then straddles two bytes.
                    out[bit / 8] |= uint8_t(v << (8 - c.bits - bit % 8));
                }
            }
        }
        return out;
    };
    const int planes = c.planar ? c.samples : 1;
    if (c.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
        for (int plane = 0; plane < planes; ++plane)
            for (uint32_t ty = 0; ty < kHeight; ty += 16)
                for (uint32_t tx = 0; tx < kWidth; tx += 16) {
                    // TIFFWriteTile takes a full 16 x 16 tile at the edges as well, so 16 rows are
                    // packed even where 2 are real.
                    std::vector<uint8_t> tile;
                    for (uint32_t y = ty; y < ty + 16; ++y) {
                        const auto row = pack(tx, y, 16, plane);
                        tile.insert(tile.end(), row.begin(), row.end());
                    }
                    ASSERT_GE(TIFFWriteTile(tif, tile.data(), tx, ty, 0, uint16_t(plane)), 0);
                }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
        for (int plane = 0; plane < planes; ++plane)
            for (uint32_t y = 0; y < kHeight; ++y) {
                // The rows go in ascending order, one whole plane after another, as a compressed
                // strip cannot be written out of order.
                auto row = pack(0, y, kWidth, plane);
                ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, uint16_t(plane)), 1);
            }
    }
    // Closing writes the directory, so the file cannot be read back before this.
    TIFFClose(tif);
}

using L = RawPixelLayout;
using O = ImageOrientation;
constexpr uint16_t None = COMPRESSION_NONE, Lzw = COMPRESSION_LZW,
                   Deflate = COMPRESSION_ADOBE_DEFLATE;
constexpr uint16_t Gray = PHOTOMETRIC_MINISBLACK, White = PHOTOMETRIC_MINISWHITE,
                   Rgb = PHOTOMETRIC_RGB, Palette = PHOTOMETRIC_PALETTE;
constexpr uint16_t Top = ORIENTATION_TOPLEFT;

// The refusals test reuses the first entry for its damaged files. The names become test names, so
// they must be unique and hold just letters, digits and underscores.
const TiffCase kCases[] = {
    {"rgb8_strips", Rgb, 8, 3, false, false, None, Top, L::RGBX8888, O::Up},
    {"rgb8_tiles_lzw", Rgb, 8, 3, true, false, Lzw, Top, L::RGBX8888, O::Up},
    {"rgb16_planar", Rgb, 16, 3, false, true, Deflate, Top, L::RGBX8888, O::Up},
    {"rgba8_unassociated", Rgb, 8, 4, false, false, None, Top, L::RGBA8888, O::Up},
    {"rgba16_tiles", Rgb, 16, 4, true, false, None, Top, L::RGBA8888, O::Up},
    {"gray8_tiles", Gray, 8, 1, true, false, None, Top, L::Gray8, O::Up},
    {"gray16", Gray, 16, 1, false, false, Deflate, Top, L::Gray8, O::Up},
    {"gray_alpha8", Gray, 8, 2, false, false, None, Top, L::GrayAlpha88, O::Up},
    {"bilevel_min_is_white", White, 1, 1, false, false, None, Top, L::Gray8, O::Up},
    {"bilevel_min_is_black", Gray, 1, 1, true, false, None, Top, L::Gray8, O::Up},
    {"palette8", Palette, 8, 1, false, false, Lzw, Top, L::RGBX8888, O::Up},
    {"orientation_bottom_right", Rgb, 8, 3, false, false, None, ORIENTATION_BOTRIGHT, L::RGBX8888,
     O::Down},
    {"orientation_right_top", Gray, 8, 1, true, false, None, ORIENTATION_RIGHTTOP, L::Gray8,
     O::Right},
};

void PrintTo(const TiffCase& c, std::ostream* out) {
    *out << c.name;
}

class TiffDecode : public testing::TestWithParam<TiffCase> {};

// Pixels come back in stored order, with the Orientation tag as the orientation.
TEST_P(TiffDecode, EveryPixelInStoredOrder) {
    const TiffCase& c = GetParam();
    imagetest::TempDir dir;
    writeTiff(c, dir.file("a.tif"));
    std::string error;
    // Starts as Left, which no case expects, so an orientation the decoder fails to set is
    // noticed.
    ImageOrientation orientation = O::Left;
    const auto image = Image::decodeFile(dir.file("a.tif"), &error, &orientation);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->pixelLayout(), c.layout);
    EXPECT_EQ(orientation, c.reported);
    // The size is asserted before the loop because texel() reads at x and y without a bounds
    // check.
    ASSERT_EQ(image->width(), kWidth);
    ASSERT_EQ(image->height(), kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(imagetest::texel(*image, x, y), premultiplied(meant(c, x, y)))
                << "pixel " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Variants, TiffDecode, testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(TiffDecodeRefusals, OneLineReasons) {
    imagetest::TempDir dir;
    writeTiff(kCases[0], dir.file("a.tif"));
    std::ifstream in(dir.file("a.tif"), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::string error;
    // The cuts start at 4 bytes, where the TIFF signature is complete, so the reason can be
    // expected to name the format.
    for (size_t n = 4; n < bytes.size(); n += 7) {
        EXPECT_FALSE(Image::decodeMemory(bytes.data(), n, &error)) << n << " bytes";
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(error.rfind("TIFF: ", 0), 0u) << error;
    }

    // The width tag is the first entry of the directory libtiff wrote: make it huge.
    auto huge = bytes;
    // Bytes 4 to 7 of the header hold the directory's offset. The directory is a 2-byte entry
    // count, then entries of 12 bytes: tag at +2, type at +4, count at +6 and value at +10.
    uint32_t directory = 0;
    std::memcpy(&directory, &huge[4], 4);
    ASSERT_EQ(huge[directory + 2], 0x00);  // tag 256, little-endian
    ASSERT_EQ(huge[directory + 3], 0x01);
    const uint32_t width = 100000;
    // 100000 does not fit a 16-bit SHORT, so the entry's type becomes LONG along with its value.
    huge[directory + 4] = 4;  // LONG
    std::memcpy(&huge[directory + 10], &width, 4);
    EXPECT_FALSE(Image::decodeMemory(huge.data(), huge.size(), &error));
    EXPECT_EQ(error.rfind("TIFF: image too large", 0), 0u) << error;
}

}  // namespace
