// Our own readers of TGA and the portable maps, each file decoded texel for texel as ImageMagick
// decodes it: files ImageMagick writes from one picture in each variant (checked to be that
// variant), and the variants it does not write, written here byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "MaintainedDecoder.h"
#include "Texels.h"
#include "formats/pictures/DeepPictures.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"
#include "raster/PixelRows.h"
#include "support/EncodedImages.h"
#include "support/ShellWords.h"

namespace platform {
namespace {

using imagetest::Reference;
using namespace std::string_literals;

// 7 x 5, every pixel different, alpha from 0 to 255.
std::vector<uint8_t> sourcePicture() {
    std::vector<uint8_t> rows;
    // Red changes with x and green with y, so a reader that swaps, mirrors or shifts texels gives
    // a different picture. Blue wraps in its byte: at x = 6, y = 4 it is 413, stored as 157.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            // Alpha runs along diagonals, so each row starts at another place in the cycle and
            // both ends, 0 and 255, turn up beside partial values. Premultiplying is thereby
            // tested at its limits and between them.
            const uint8_t alpha[5] = {255, 0, 64, 200, 255};
            rows.insert(rows.end(), {uint8_t(x * 40), uint8_t(y * 60 + 3), uint8_t(x * y * 17 + 5),
                                     alpha[(x + y) % 5]});
        }
    imagetest::PngOptions options;
    options.width = 7;
    options.height = 5;
    return imagetest::encodePng(options, rows);
}

// Little-endian words of a header written by hand.
std::string le16s(std::initializer_list<unsigned> words) {
    std::string s;
    // The low byte goes first: 0x7C00 becomes 00 7C. Each word has to fit in 16 bits, as anything
    // above is lost.
    for (unsigned w : words) s += {char(w & 255), char(w >> 8)};
    return s;
}

// Builds the 18-byte header with no identifier, the map's first entry at 0 and the origin at 0, 0.
// The type lands at byte 2, the depth at byte 16 and the descriptor at byte 17, which are the
// offsets the cases look at. Map entries, if there are any, must follow directly, and the pixels
// after them.
std::string tgaHeader(uint8_t type, uint8_t depth, uint8_t descriptor, unsigned width,
                      unsigned height, uint8_t mapType = 0, unsigned mapLength = 0,
                      uint8_t mapBits = 0) {
    std::string h = {0, char(mapType), char(type)};
    h += le16s({0, mapLength});
    h += char(mapBits);
    h += le16s({0, 0, width, height});
    return h + char(depth) + char(descriptor);
}

// One file to decode, with the checks that prove it is the variant its name claims. Without those
// checks, a change in what ImageMagick writes could leave a variant untested while the test still
// passes.
struct Case {
    const char* name;
    const char* file;
    // Written by ImageMagick from the source picture with these arguments, or else `bytes`.
    const char* convertArgs;
    // Used when `convertArgs` is null. An empty `convertArgs` is different: it still runs
    // ImageMagick, with its defaults.
    std::string bytes;
    // What the written file must hold to be the variant meant.
    std::string head;
    // The byte at this offset, masked with `mask`, must equal `value`. Left at zero, all three ask
    // for no more than a file that is not empty.
    size_t at = 0;
    uint8_t mask = 0, value = 0;
    // For a PSD: the image data's compression (0 flat, 1 PackBits).
    int psdCompression = -1;
};

// The compression of a PSD's image data, past its three sections; -1 when they do not fit.
int psdCompression(const std::string& file) {
    // Reads a big-endian number without checking bounds, so the size must be compared before each
    // call.
    auto be = [&](size_t at, int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | uint8_t(file[at + size_t(i)]);
        return v;
    };
    // The fixed header takes 26 bytes: signature 4, version 2, reserved 6, channels 2, height 4,
    // width 4, depth 2 and mode 2.
    size_t at = 26;
    for (int section = 0; section < 3; ++section) {
        // The third section's length is 8 bytes wide in version 2 (PSB) and 4 otherwise. Byte 5,
        // the version's low byte, is read only for that section, when the earlier size checks have
        // already shown that it exists.
        const int bytes = section == 2 && file[5] == 2 ? 8 : 4;
        if (file.size() < at + size_t(bytes)) return -1;
        // Steps over the length field and the bytes it counts. With three empty sections a PSD
        // goes 26, 30, 34, 38, and a PSB ends at 42.
        at += size_t(bytes) + size_t(be(at, bytes));
    }
    return file.size() < at + 2 ? -1 : int(be(at, 2));
}

const std::vector<Case>& cases() {
    // An `a.` file is converted from the source picture and a `b.` file is spelled out in bytes.
    // In the 15-bit run-length case, packet 0x83 repeats one pixel 4 times, past the 3-pixel row,
    // and packet 0x01 holds 2 literal pixels: 6 in all for 3 x 2. Strings holding a zero byte need
    // the `s` suffix, or they would end at that byte.
    static const std::vector<Case> kCases = {
        // TGA: byte 2 is the image type, byte 17 the descriptor (0x20 top, 0x10 right).
        {"tga_bottom_left", "a.tga", "", "", "", 2, 0xFF, 2},
        {"tga_top_left", "a.tga", "-orient TopLeft", "", "", 17, 0x30, 0x20},
        {"tga_top_right", "a.tga", "-orient TopRight", "", "", 17, 0x30, 0x30},
        {"tga_rgb", "a.tga", "-alpha off", "", "", 16, 0xFF, 24},
        {"tga_rle", "a.tga", "-compress RLE", "", "", 2, 0xFF, 10},
        {"tga_rle_top_left", "a.tga", "-compress RLE -orient TopLeft", "", "", 17, 0x30, 0x20},
        {"tga_mapped", "a.tga", "-alpha off -type Palette", "", "", 2, 0xFF, 1},
        {"tga_mapped_rle", "a.tga", "-alpha off -type Palette -compress RLE", "", "", 2, 0xFF, 9},
        {"tga_grey", "a.tga", "-alpha off -colorspace Gray", "", "", 2, 0xFF, 3},
        {"tga_grey_rle", "a.tga", "-alpha off -colorspace Gray -compress RLE", "", "", 2, 0xFF, 11},
        // 16-bit 1-5-5-5 with its alpha bit, top-left; 15-bit bottom-right, run-length (a run
        // crossing into the second row, then a literal).
        {"tga_16_alpha", "b.tga", nullptr,
         tgaHeader(2, 16, 0x21, 3, 2) + le16s({0x7C00, 0x83E0, 0x801F, 0xFFFF, 0x2108, 0x0000}), "",
         2, 0xFF, 2},
        {"tga_15_rle_bottom_right", "b.tga", nullptr,
         tgaHeader(10, 15, 0x10, 3, 2) + "\x83"s + le16s({0x1234}) + "\x01"s +
             le16s({0x7FFF, 0x03E0}),
         "", 2, 0xFF, 10},
        // Colour-mapped through 32-bit entries with alpha, and through 16-bit entries.
        {"tga_mapped_alpha", "b.tga", nullptr,
         tgaHeader(1, 8, 0x28, 2, 2, 1, 2, 32) + "\x10\x20\x30\x80"s + "\x40\x50\x60\xFF"s +
             "\x00\x01\x01\x00"s,
         "", 2, 0xFF, 1},
        {"tga_mapped_16", "b.tga", nullptr,
         tgaHeader(1, 8, 0x20, 2, 1, 1, 2, 16) + le16s({0x7C1F, 0x03FF}) + "\x01\x00"s, "", 2, 0xFF,
         1},
        // The portable maps.
        {"pbm_text", "a.pbm", "-compress none", "", "P1", 0, 0, 0},
        {"pbm_bits", "a.pbm", "", "", "P4", 0, 0, 0},
        {"pgm_text", "a.pgm", "-compress none", "", "P2", 0, 0, 0},
        {"pgm_binary", "a.pgm", "", "", "P5", 0, 0, 0},
        {"pgm_16_as_8", "a.pgm", "-depth 16 -evaluate multiply 0.9", "", "P5\n7 5\n65535\n"s, 0, 0,
         0},
        {"ppm_text", "a.ppm", "-compress none", "", "P3", 0, 0, 0},
        {"ppm_binary", "a.ppm", "", "", "P6", 0, 0, 0},
        {"pam_rgb_alpha", "a.pam", "", "",
         "P7\nWIDTH 7\nHEIGHT 5\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA", 0, 0, 0},
        {"pam_rgb", "a.pam", "-alpha off", "",
         "P7\nWIDTH 7\nHEIGHT 5\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\n", 0, 0, 0},
        {"pam_gray_alpha", "a.pam", "-colorspace Gray", "",
         "P7\nWIDTH 7\nHEIGHT 5\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA", 0, 0, 0},
        {"pam_gray", "a.pam", "-alpha off -colorspace Gray", "",
         "P7\nWIDTH 7\nHEIGHT 5\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\n", 0, 0, 0},
        {"pam_black_and_white_alpha", "b.pam", nullptr,
         "P7\n# by hand\nWIDTH 3\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nTUPLTYPE "
         "BLACKANDWHITE_ALPHA\nENDHDR\n"
         "\x01\x01\x00\x01\x01\x00"s,
         "P7", 0, 0, 0},
        {"pgm_maxval_9_text", "b.pgm", nullptr, "P2 4 1 # comment\n9\n0 3 7 9\n", "P2", 0, 0, 0},
        // PSD: the merged picture, PackBits or flat. (Grey with alpha is among the 16-bit cases:
        // ImageMagick 6.9 reads the alpha of 8-bit grey wrong.)
        {"psd_rle", "a.psd", "", "", "8BPS\0\1"s, 0, 0, 0, 1},
        {"psd_flat", "a.psd", "-compress None", "", "8BPS\0\1"s, 0, 0, 0, 0},
        {"psd_rgb", "a.psd", "-alpha off", "", "8BPS\0\1"s, 0, 0, 0, 1},
        {"psd_grey", "a.psd", "-alpha off -colorspace Gray", "", "8BPS\0\1"s, 0, 0, 0, 1},
        {"psb", "a.psb", "", "", "8BPS\0\2"s, 0, 0, 0, 1},
        {"psd_16_as_8", "a.psd", "-depth 16 -evaluate multiply 0.9", "", "8BPS\0\1"s, 0, 0, 0, 1},
    };
    return kCases;
}

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, a
// failing case would be shown as a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// GoogleTest makes a new fixture object for each test, so every case has its own `dir_` and writes
// its own source and target files into it.
class OwnReaders : public ::testing::TestWithParam<Case> {
protected:
    // The case's file, written and checked to be the variant meant.
    std::string written() {
        const Case& c = GetParam();
        const std::string path = dir_.file(c.file);
        // Null, not empty, is what selects the handwritten bytes. On the other path the target's
        // extension tells ImageMagick which format to write.
        if (c.convertArgs) {
            imagetest::writeFile(dir_.file("source.png"), sourcePicture());
            // EXPECT and not ASSERT, here and below: ASSERT returns without a value, which a
            // function returning a string cannot do. A failed conversion is therefore recorded and
            // the method runs on, so the lines after it must cope with a missing or short file.
            EXPECT_TRUE(imagetest::convertPicture(dir_.file("source.png"), c.convertArgs, path));
        } else {
            imagetest::writeFile(path, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        }
        const std::string file = testsupport::wholeFile(path);
        // `substr` from 0 gives what there is when the file is shorter than the head, so a short
        // file fails the comparison instead of throwing.
        EXPECT_EQ(file.substr(0, c.head.size()), c.head);
        EXPECT_GT(file.size(), c.at);
        if (c.psdCompression >= 0) {
            EXPECT_EQ(psdCompression(file), c.psdCompression);
        }
        // The size is tested again because the EXPECT_GT above does not stop the method, and
        // indexing past the end must not follow its failure.
        if (file.size() > c.at) {
            // For `tga_top_right` this keeps the two origin bits of byte 17 and wants both set,
            // 0x30, whatever the alpha-bit count in the lower bits is.
            EXPECT_EQ(uint8_t(file[c.at]) & c.mask, c.value);
        }
        return path;
    }

    imagetest::TempDir dir_;
};

TEST_P(OwnReaders, EveryTexelAsTheMaintainedDecoderHasIt) {
    const std::string path = written();
    // At 16 bits, rounded to 8 here: its own 8-bit output truncates 5-bit channels.
    const Reference want = imagetest::referenceDecode(path, 16);
    // An empty reference would make the loops below compare nothing, so the test has to stop here.
    ASSERT_FALSE(want.rgba.empty()) << "ImageMagick cannot read " << path;
    std::string error;
    ImageOrientation orientation = ImageOrientation::Up;
    const auto image = Image::decodeFile(path, &error, &orientation);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->width(), want.width);
    ASSERT_EQ(image->height(), want.height);
    // Both decoders give the rows as the file stores them, so the orientation is compared by
    // itself and no texel is moved to allow for it.
    EXPECT_EQ(orientation, want.orientation);
    for (uint32_t y = 0; y < want.height; ++y)
        for (uint32_t x = 0; x < want.width; ++x) {
            // The half-divisor 32767 makes the division round to nearest. A 5-bit 3 of 31 arrives
            // as about 6342: 6342 * 255 / 65535 is 24.68, so this gives 25 where truncating gives
            // 24. The largest product, 65535 * 255, fits easily in 32 bits.
            uint8_t w[4];
            for (int c = 0; c < 4; ++c)
                w[c] = uint8_t((want.rgba[(size_t(y) * want.width + x) * 4 + c] * 255u + 32767) /
                               65535);
            // The reference is straight and the image's texels are premultiplied, so the reference
            // is converted after it has been rounded to 8 bits. Doing these two steps the other
            // way round could differ by one, and the comparison allows no tolerance.
            const std::array<uint8_t, 4> premultiplied = {
                pixelrows::premultiply(w[0], w[3]), pixelrows::premultiply(w[1], w[3]),
                pixelrows::premultiply(w[2], w[3]), uint8_t(w[3])};
            ASSERT_EQ(imagetest::texel(*image, x, y), premultiplied) << x << ", " << y;
        }
}

// The case's name becomes the end of the test's name, so names must be unique within a list and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Variants, OwnReaders, ::testing::ValuesIn(cases()),
                         [](const auto& param) { return std::string(param.param.name); });

// The high byte goes first, as PSD headers and 16-bit portable maps need it: 333 becomes 01 4D.
std::string be16s(std::initializer_list<unsigned> words) {
    std::string s;
    for (unsigned w : words) s += {char(w >> 8), char(w & 255)};
    return s;
}
std::string leFloats(std::initializer_list<float> values) {
    std::string s;
    for (float f : values) {
        // The bits are copied out and then shifted, so the order of the bytes does not depend on
        // the host: 1.0f is 0x3F800000 and becomes 00 00 80 3F.
        uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; ++i) s += char(bits >> (8 * i) & 255);
    }
    return s;
}

// Kept deep: samples above 8 bits as 16-bit channels, a PFM's floats. The 16-bit files are
// scaled by 0.9 on the way, so that their two bytes differ.
const std::vector<Case>& deepCases() {
    // A maxval above 255 makes a binary map's samples two bytes wide, so 1000 tests both that
    // width and scaling up to 65535. In a PFM, a negative scale marks little-endian floats. The
    // handwritten one holds 2 x 2 pixels of 3 floats, among them 2 and -1, which lie outside the
    // range the reference can express.
    static const std::vector<Case> kCases = {
        {"pgm_16", "a.pgm", "-depth 16 -evaluate multiply 0.9", "", "P5", 0, 0, 0},
        {"ppm_16", "a.ppm", "-depth 16 -evaluate multiply 0.9", "", "P6", 0, 0, 0},
        {"pam_16_rgb_alpha", "a.pam", "-depth 16 -evaluate multiply 0.9", "",
         "P7\nWIDTH 7\nHEIGHT 5\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\n", 0, 0, 0},
        {"pgm_maxval_1000", "b.pgm", nullptr, "P5 3 1 1000\n" + be16s({0, 333, 1000}), "P5", 0, 0,
         0},
        {"ppm_text_maxval_1000", "b.ppm", nullptr, "P3\n2 1\n1000\n0 500 1000\n999 1 7\n", "P3", 0,
         0, 0},
        {"psd_16", "a.psd", "-depth 16 -evaluate multiply 0.9", "", "8BPS\0\1"s, 0, 0, 0, 1},
        {"psd_16_flat_grey", "a.psd",
         "-depth 16 -evaluate multiply 0.9 -colorspace Gray -compress None", "", "8BPS\0\1"s, 0, 0,
         0, 0},
        {"psb_16_rgb", "a.psb", "-depth 16 -evaluate multiply 0.9 -alpha off", "", "8BPS\0\2"s, 0,
         0, 0, 1},
        {"pfm_colour", "a.pfm", "", "", "PF\n7 5\n1.0\n", 0, 0, 0},
        {"pfm_grey", "a.pfm", "-colorspace Gray", "", "Pf\n", 0, 0, 0},
        {"pfm_little_endian", "b.pfm", nullptr,
         "PF\n2 2\n-1.0\n" +
             leFloats({0, 0.25f, 0.5f, 1, 2, -1, 0.125f, 0.75f, 0.375f, 0.0625f, 0.875f, 0.5f}),
         "PF", 0, 0, 0},
    };
    return kCases;
}

// A type of its own keeps the two lists apart: with one shared fixture, each instantiation would
// run both tests, and deep files would reach the 8-bit test and the other way round. `written()`
// is inherited unchanged.
class OwnReadersDeep : public OwnReaders {};

TEST_P(OwnReadersDeep, EverySampleAsTheMaintainedDecoderHasItAt16Bits) {
    const std::string path = written();
    const Reference want = imagetest::referenceDecode(path, 16);
    ASSERT_FALSE(want.rgba.empty()) << "ImageMagick cannot read " << path;
    std::string error;
    ImageOrientation orientation = ImageOrientation::Up;
    DeepImage deep;
    // A deep file comes back through `deep` and leaves the returned image empty. An empty return
    // alone does not show success, so `deep` is checked next.
    EXPECT_FALSE(decodeFileKeepingDepth(path, &deep, &error, &orientation));
    ASSERT_TRUE(deep) << error;
    ASSERT_EQ(deep.width, want.width);
    ASSERT_EQ(deep.height, want.height);
    const bool floats = std::string(GetParam().file).ends_with(".pfm");
    EXPECT_EQ(deep.samples, floats ? DeepSamples::Float : DeepSamples::Unorm16);
    for (size_t i = 0; i < size_t(want.width) * want.height; ++i) {
        const uint16_t* w = &want.rgba[i * 4];
        std::array<uint16_t, 4> got{}, premultiplied{};
        for (int c = 0; c < 4; ++c) {
            // Alpha passes through and colour is multiplied by it, rounded to nearest: 10000 at
            // alpha 20000 gives 3052. The product is made in uint32_t because two large 16-bit
            // samples overflow an int. Even 65535 * 65535 + 32767 still fits.
            premultiplied[c] = c == 3 ? w[3] : uint16_t((uint32_t{w[c]} * w[3] + 32767) / 65535);
            if (floats) {
                float f = 0;
                // Float pixels take 16 bytes, four channels of 4. The buffer is addressed in
                // bytes, so the value is copied out instead of being read through a cast pointer.
                std::memcpy(&f, deep.pixels.get() + i * 16 + c * 4, 4);
                // The reference has 16-bit integers, so the float is limited to 0..1 first: 2
                // compares as 65535 and -1 as 0. That hides whether such values were kept, which
                // the test after this one checks on the floats themselves.
                got[c] = uint16_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 65535));
            } else {
                // Unorm16 pixels take 8 bytes, each channel with its low byte first, whatever
                // order the file used.
                got[c] = uint16_t(deep.pixels[i * 8 + c * 2] | deep.pixels[i * 8 + c * 2 + 1] << 8);
            }
        }
        ASSERT_EQ(got, premultiplied) << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, OwnReadersDeep, ::testing::ValuesIn(deepCases()),
                         [](const auto& param) { return std::string(param.param.name); });

// A PFM's floats are kept as they are, past 0..1 too, and an 8-bit map stays 8-bit.
TEST(OwnReadersDeep, FloatsOutsideZeroToOneAndEightBitMaps) {
    imagetest::TempDir dir;
    const std::string pfm = dir.file("a.pfm"), pgm = dir.file("a.pgm");
    // The positive scale makes the floats big-endian: 40 00 00 00 is 2 and BF 80 00 00 is -1.
    const std::string big = "Pf 2 1 1\n\x40\x00\x00\x00\xBF\x80\x00\x00"s;  // 2, -1
    imagetest::writeFile(pfm, std::vector<uint8_t>(big.begin(), big.end()));
    imagetest::writeFile(pgm, {'P', '5', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', 7});
    // The same object serves both decodes on purpose. It is full after the first, so finding it
    // empty after the 8-bit map shows that the second call cleared it.
    DeepImage deep;
    std::string error;
    EXPECT_FALSE(decodeFileKeepingDepth(pfm, &deep, &error, nullptr));
    ASSERT_TRUE(deep) << error;
    float f[8];
    std::memcpy(f, deep.pixels.get(), sizeof f);
    // One grey float is spread over red, green and blue, and alpha is set to 1, so 2 grey pixels
    // make 8 floats. The values are compared exactly, without clamping.
    EXPECT_EQ(std::vector<float>(f, f + 8), (std::vector<float>{2, 2, 2, 1, -1, -1, -1, 1}));
    const auto image = decodeFileKeepingDepth(pgm, &deep, &error, nullptr);
    ASSERT_TRUE(image) << error;
    EXPECT_FALSE(deep);
    EXPECT_EQ(image->pixelLayout(), RawPixelLayout::Gray8);
    EXPECT_EQ(image->pixels()[0], 7);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

std::string be32s(uint32_t v) {
    // 300000 is 0x000493E0 and becomes 00 04 93 E0.
    return {char(v >> 24), char(v >> 16 & 255), char(v >> 8 & 255), char(v & 255)};
}

// A PSD (or PSB, version 2) header, empty sections, and the image data's compression.
std::string psd(unsigned version, unsigned channels, uint32_t height, uint32_t width,
                unsigned depth, unsigned mode, unsigned compression) {
    // Height comes before width in the file, and in this function's parameters too. These fields
    // make up the 26 bytes that `psdCompression` skips.
    std::string f = "8BPS" + be16s({version}) + std::string(6, '\0') + be16s({channels}) +
                    be32s(height) + be32s(width) + be16s({depth, mode});
    // Three zero lengths: 4 + 4 + 4 bytes in a PSD, and 4 + 4 + 8 in a PSB, whose third length is
    // wider.
    f += std::string(version == 2 ? 16 : 12, '\0');
    return f + be16s({compression});
}

// The reason given when no reader accepts the bytes. It is compared character for character, so a
// change to the list of formats in the decoder's message has to be made here as well.
constexpr const char* kNotAPicture =
    "not a PNG, JPEG, GIF, BMP, ICO, CUR, TIFF, WebP, Radiance HDR, OpenEXR, PBM, PGM, PPM, PAM, "
    "PFM, QOI, PSD, PSB, AVIF, HEIF, HEIC, JPEG XL, SVG or TGA image";

// Hostile and broken files: one line each, before any pixel memory for what the file cannot hold.
TEST(OwnReadersRefusals, OneLineReasons) {
    // Six bytes serve either as two 24-bit pixels or as a two-entry 24-bit colour map, depending
    // on the header in front of them.
    const std::string rgb = "\x10\x20\x30\x40\x50\x60"s;
    // In a PackBits row a control byte, read as signed n, repeats the next byte 1 - n times when
    // negative. For a row of 4, 0xFA is -6 and makes 7, past the end, while 0xFE is -2 and makes
    // 3, too few. The case at the caps is 16384 x 4096, exactly 67108864 pixels, so it passes the
    // size check and has to be refused for its zero row lengths.
    const struct {
        const char* what;
        std::string file;
        const char* reason;
    } kCases[] = {
        {"TGA huge", tgaHeader(2, 32, 8, 16385, 1) + "\0\0\0\0"s,
         "TGA: image too large: 16385 x 1 pixels (at most 16384 a side and 67108864 pixels)"},
        {"TGA short", tgaHeader(2, 24, 0, 4, 4) + rgb, "TGA: truncated pixel data"},
        {"TGA far too short for its packets", tgaHeader(10, 24, 0, 1000, 1000) + "\x81\0\0\0"s,
         "TGA: truncated run-length data"},
        {"TGA packet cut short", tgaHeader(10, 24, 0, 2, 1) + "\x01\0\0\0\0\0"s,
         "TGA: truncated run-length data"},
        {"TGA index past the map", tgaHeader(1, 8, 0, 1, 1, 1, 2, 24) + rgb + "\x05",
         "TGA: colour index 5 outside the map (0 to 1)"},
        {"TGA map past the end", tgaHeader(1, 8, 0, 1, 1, 1, 200, 24) + rgb,
         "TGA: truncated colour map"},
        {"TGA identifier past the end", "\xC8"s + tgaHeader(2, 24, 0, 1, 1).substr(1) + rgb,
         "TGA: truncated identifier"},
        // Headers that do not agree with themselves are no TGA at all.
        {"TGA of 17-bit pixels", tgaHeader(2, 17, 0, 1, 1) + rgb, kNotAPicture},
        {"TGA colour-mapped without a map", tgaHeader(1, 8, 0, 1, 1) + rgb, kNotAPicture},
        {"PPM huge", "P6 16385 1 255\n\1\2\3",
         "PPM: image too large: 16385 x 1 pixels (at most 16384 a side and 67108864 pixels)"},
        {"PPM side of many digits", "P6 99999999999 1 255\n", "PPM: width has too many digits"},
        {"PPM no pixels", "P6 0 1 255\n", "PPM: no pixels"},
        {"PGM short", "P5 4 4 255\n\1\2\3", "PGM: truncated pixel data"},
        {"PGM maxval", "P5 2 1 70000\n\1\2\3\4", "PGM: maxval 70000 outside 1 to 65535"},
        {"PGM sample past maxval", "P2 2 1 9\n3 12\n", "PGM: sample 12 above maxval 9"},
        {"PGM no maxval", "P2 2 1", "PGM: truncated header: no maxval"},
        {"PBM stray digit", "P1 2 1\n0 2\n", "PBM: a pixel other than 0 or 1"},
        {"PAM other tuples",
         "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n\1\2\3\4",
         "PAM: tuple type CMYK is not read"},
        {"PAM depth against tuples",
         "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n\1\2\3",
         "PAM: tuple type RGB_ALPHA of depth 3"},
        {"PAM no end", "P7\nWIDTH 1\nHEIGHT 1\n", "PAM: truncated header"},
        {"PAM no maxval", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nENDHDR\n\1",
         "PAM: header without WIDTH, HEIGHT, DEPTH or MAXVAL"},
        {"PFM scale 0", "PF\n2 2\n0\n", "PFM: scale \"0\" is not a number other than 0"},
        {"PFM too many floats", "PF\n4097 4097\n1\n\1\2\3\4",
         "PFM: image too large: 4097 x 4097 pixels (at most 16777216 pixels of floats)"},
        {"PFM short", "Pf\n2 2\n-1\n\1\2\3\4", "PFM: truncated pixel data"},
        {"PSD CMYK", psd(1, 4, 1, 1, 8, 4, 0) + "\1\2\3\4",
         "PSD: CMYK colour is not read (greyscale and RGB are)"},
        {"PSD Lab", psd(1, 3, 1, 1, 8, 9, 0) + "\1\2\3",
         "PSD: Lab colour is not read (greyscale and RGB are)"},
        {"PSD indexed", psd(1, 1, 1, 1, 8, 2, 0) + "\1",
         "PSD: indexed colour is not read (greyscale and RGB are)"},
        {"PSD multichannel", psd(1, 2, 1, 1, 8, 7, 0) + "\1\2",
         "PSD: multichannel colour is not read (greyscale and RGB are)"},
        {"PSD floats", psd(1, 3, 1, 1, 32, 3, 0) + std::string(12, '\1'),
         "PSD: 32-bit channels are not read (8 and 16 are)"},
        {"PSD zip", psd(1, 3, 1, 1, 8, 3, 2) + "\1\2\3",
         "PSD: zip-compressed image data is not read"},
        {"PSD huge", psd(1, 3, 16385, 1, 8, 3, 0),
         "PSD: image too large: 1 x 16385 pixels (at most 16384 a side and 67108864 pixels)"},
        {"PSB huge", psd(2, 3, 300000, 300000, 8, 3, 0),
         "PSB: image too large: 300000 x 300000 pixels (at most 16384 a side and 67108864 pixels)"},
        {"PSD short", psd(1, 3, 2, 2, 8, 3, 0) + std::string(11, '\1'),
         "PSD: truncated image data"},
        {"PSD counts short", psd(1, 3, 1000, 1000, 8, 3, 1) + "\0\1",
         "PSD: truncated run-length counts"},
        {"PSD rows of no bytes, at the caps",
         psd(1, 3, 4096, 16384, 8, 3, 1) + std::string(4096 * 3 * 2, '\0'),
         "PSD: run-length row shorter than the picture"},
        {"PSD rows past the end",
         psd(1, 1, 1, 4, 8, 1, 1) + be16s({300}) +
             "\x03"
             "abcd",
         "PSD: truncated image data"},
        {"PSD run past the row", psd(1, 1, 1, 4, 8, 1, 1) + be16s({2}) + "\xFA\x07",
         "PSD: run past the row's end"},
        {"PSD row short", psd(1, 1, 1, 4, 8, 1, 1) + be16s({2}) + "\xFE\x07",
         "PSD: run-length row shorter than the picture"},
        {"PSD section past the end",
         "8BPS\0\1"s + std::string(6, '\0') + be16s({3}) + be32s(1) + be32s(1) + be16s({8, 3}) +
             be32s(1000),
         "PSD: truncated sections"},
    };
    for (const auto& c : kCases) {
        // Declared inside the loop, so a reason left by one case cannot satisfy the next.
        std::string error;
        FailureKind kind = FailureKind::Corrupt;
        const auto start = std::chrono::steady_clock::now();
        // EXPECT lets the remaining cases run after a failure, and `what` tells which one it was.
        EXPECT_FALSE(Image::decodeMemory(reinterpret_cast<const uint8_t*>(c.file.data()),
                                         c.file.size(), &error, nullptr, &kind))
            << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
        // Not a speed figure: a bound against work on the declared size.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.what;
    }
}

// Every cut of a file short of its end is refused with a line, whatever the variant.
TEST(OwnReadersRefusals, EveryTruncationFails) {
    // Every file ends on the last byte it needs, so any cut takes away something required. The
    // text map ends in a one-digit sample for this reason: a final 16 cut to 1 would still be a
    // complete picture. In the PSB, the row counts 2, 5 and 5 are 4 bytes wide, and each row
    // unpacks to 4 bytes, 2 pixels of 16 bits.
    const std::string files[] = {
        tgaHeader(2, 24, 0x20, 2, 2) + "abcdefghijkl",
        tgaHeader(10, 32, 0x08, 3, 1) + "\x82wxyz"s,
        "P6 2 2 255\nabcdefghijkl",
        "P3 2 1 255\n1 2 3 4 5 6",
        "P7\nWIDTH 1\nHEIGHT 2\nDEPTH 2\nMAXVAL 65535\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\nabcdefgh",
        "Pf\n1 2\n-1\nabcdefgh",
        psd(1, 2, 1, 2, 8, 1, 0) + "abcd",
        psd(2, 3, 1, 2, 16, 3, 1) + be32s(2) + be32s(5) + be32s(5) +
            "\xFD\x01"
            "\x03"
            "abcd"
            "\x03"
            "abcd",
    };
    for (const std::string& file : files) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
        std::string error;
        // The whole file must decode first. Otherwise a file broken in some other way would fail
        // at every length and prove nothing about cutting it.
        ASSERT_TRUE(Image::decodeMemory(bytes, file.size(), &error)) << file << ": " << error;
        for (size_t size = 1; size < file.size(); ++size) {
            // The cut is copied to a buffer of its own size. In the original string the missing
            // bytes would still lie just past the end, and a reader running over would find them
            // and seem to work.
            std::vector<uint8_t> cut(bytes, bytes + size);
            // Cleared so that a message from the previous length cannot pass for this one's.
            error.clear();
            EXPECT_FALSE(Image::decodeMemory(cut.data(), cut.size(), &error))
                << file << " " << size;
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A 2.0 file's extension area says what the alpha bits hold: nothing (opaque), alpha (then
// premultiplied here), or colour already premultiplied (kept, never brighter than alpha).
TEST(OwnReadersTga, TheExtensionAreaSaysWhatAlphaIs) {
    // Builds the same two pixels each time and changes only the attributes byte, so any difference
    // in the result comes from that byte.
    auto withFooter = [](int attributes) {
        // Pixels are stored blue, green, red, alpha. Descriptor 0x28 means top-left origin with 8
        // alpha bits.
        std::string file = tgaHeader(2, 32, 0x28, 2, 1) + "\x40\x80\xC0\x80\x90\x90\x90\x80"s;
        // The extension area starts right after the pixels, at 18 + 8 = 26. The footer stores this
        // offset as a low and a high word, with the high one fixed at 0, so it must stay below
        // 65536.
        const size_t area = file.size();
        std::string extension(495, '\0');
        // The area opens with its own length, low byte first: 495 is EF 01. The attributes byte is
        // its last, at 494.
        extension[0] = char(495 & 255), extension[1] = char(495 >> 8);
        extension[494] = char(attributes);
        file += extension;
        // Its offset, no developer area, and the footer's 18-byte signature, whose last eight
        // bytes the reader checks.
        file += le16s({unsigned(area), 0, 0, 0}) + std::string(10, 'X') + "-XFILE.\0"s;
        return file;
    };
    // With 0 or 2 the alpha byte 0x80 is ignored and texels are opaque. With 3 the colour is
    // multiplied: 0xC0 is 192, and 192 * 128 / 255 is 96.4, so 0x60. With 4 it is limited to alpha
    // instead: 0xC0 and 0x90 come down to 0x80, while 0x40 stays.
    const struct {
        int attributes;
        RawPixelLayout layout;
        std::array<uint8_t, 4> first, second;
    } kCases[] = {
        {0, RawPixelLayout::RGBX8888, {0xC0, 0x80, 0x40, 255}, {0x90, 0x90, 0x90, 255}},
        {2, RawPixelLayout::RGBX8888, {0xC0, 0x80, 0x40, 255}, {0x90, 0x90, 0x90, 255}},
        {3, RawPixelLayout::RGBA8888, {0x60, 0x40, 0x20, 0x80}, {0x48, 0x48, 0x48, 0x80}},
        {4, RawPixelLayout::RGBA8888, {0x80, 0x80, 0x40, 0x80}, {0x80, 0x80, 0x80, 0x80}},
    };
    for (const auto& c : kCases) {
        // Adds the attributes value to each failure in this pass, since the assertions below do
        // not name the case.
        SCOPED_TRACE(c.attributes);
        const std::string file = withFooter(c.attributes);
        std::string error;
        const auto image =
            Image::decodeMemory(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->pixelLayout(), c.layout);
        EXPECT_EQ(imagetest::texel(*image, 0, 0), c.first);
        EXPECT_EQ(imagetest::texel(*image, 1, 0), c.second);
    }
}

}  // namespace
}  // namespace platform
