// Every layout the library encodes, on pictures like those artists give it: the blocks decode (as
// the driver samples them) to within a floor of the original at each quality, a better quality
// never loses to a faster one, and the threads that share the blocks out never change them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "encoders/EncoderPictures.h"
#include "texture2d/Enums.h"
#include "texture2d/TextureFile.h"

using namespace texture2d;
using encoders::psnr;

namespace {

// The picture follows from the channels compared: Photo is opaque and serves the rows that leave
// alpha out, Sprite has varying alpha and serves those that compare all four, and NormalMap serves
// the two-channel rows.
enum class Picture { Photo, Sprite, NormalMap };

// One row of the table below. The channel mask keeps a layout from being judged on what it does
// not store: EAC_R11 is compared on red alone (0x1), EAC_RG11 on red and green (0x3).
struct Floor {
    Texture2DPixelFormat format;
    Picture picture;
    unsigned channels;  // the channels compared: bit 0 red ... bit 3 alpha
    double normalDb;    // the least PSNR at Normal quality, a little under what it measures
};

// clang-format off
constexpr Floor kFloors[] = {
    {kTexture2DPixelFormat_BC1_RGB,            Picture::Photo,  0x7, 32.8},
    {kTexture2DPixelFormat_BC1_SRGB,           Picture::Photo,  0x7, 32.8},
    {kTexture2DPixelFormat_BC1_RGBA,           Picture::Photo,  0x7, 32.8},
    {kTexture2DPixelFormat_BC1_SRGB_ALPHA,     Picture::Photo,  0x7, 32.8},
    {kTexture2DPixelFormat_BC2,                Picture::Sprite, 0xF, 33.7},
    {kTexture2DPixelFormat_BC2_SRGB,           Picture::Sprite, 0xF, 33.7},
    {kTexture2DPixelFormat_BC3,                Picture::Sprite, 0xF, 33.8},
    {kTexture2DPixelFormat_BC3_SRGB,           Picture::Sprite, 0xF, 33.8},
    {kTexture2DPixelFormat_BC7,                Picture::Sprite, 0xF, 36.6},
    {kTexture2DPixelFormat_BC7_SRGB,           Picture::Sprite, 0xF, 36.6},
    {kTexture2DPixelFormat_ASTC_4x4,           Picture::Sprite, 0xF, 36.8},
    {kTexture2DPixelFormat_ASTC_4x4_SRGB,      Picture::Sprite, 0xF, 36.8},
    {kTexture2DPixelFormat_ASTC_6x6,           Picture::Sprite, 0xF, 33.9},
    {kTexture2DPixelFormat_ASTC_8x8,           Picture::Sprite, 0xF, 31.8},
    {kTexture2DPixelFormat_ASTC_12x12,         Picture::Sprite, 0xF, 28.1},
    {kTexture2DPixelFormat_ETC1_RGB8,          Picture::Photo,  0x7, 32.8},
    {kTexture2DPixelFormat_ETC2_RGB8,          Picture::Photo,  0x7, 36.9},
    {kTexture2DPixelFormat_ETC2_SRGB8,         Picture::Photo,  0x7, 36.9},
    {kTexture2DPixelFormat_ETC2_RGB8A1,        Picture::Photo,  0x7, 36.9},
    {kTexture2DPixelFormat_ETC2_SRGB8A1,       Picture::Photo,  0x7, 36.9},
    {kTexture2DPixelFormat_ETC2_RGBA8,         Picture::Sprite, 0xF, 37.6},
    {kTexture2DPixelFormat_ETC2_SRGB8_ALPHA8,  Picture::Sprite, 0xF, 37.6},
    {kTexture2DPixelFormat_EAC_R11,            Picture::Photo,  0x1, 45.8},
    {kTexture2DPixelFormat_EAC_RG11,           Picture::NormalMap, 0x3, 45.2},
    {kTexture2DPixelFormat_BC4,                Picture::Photo,  0x1, 46.2},
    {kTexture2DPixelFormat_BC5,                Picture::NormalMap, 0x3, 44.5},
    {kTexture2DPixelFormat_RGB_PVRTC4,         Picture::Photo,  0x7, 31.0},
    {kTexture2DPixelFormat_RGBA_PVRTC4,        Picture::Sprite, 0xF, 30.8},
    {kTexture2DPixelFormat_RGB_PVRTC2,         Picture::Photo,  0x7, 28.2},
    {kTexture2DPixelFormat_RGBA_PVRTC2,        Picture::Sprite, 0xF, 27.3},
};
// clang-format on

const Floor* floorFor(Texture2DPixelFormat format) {
    // Each format has at most one row, so the first match is the right one. The pointer leads into
    // a constant table and stays valid.
    for (const Floor& f : kFloors)
        if (f.format == format) return &f;
    // Null means the table has no row; the caller must check before reading through it.
    return nullptr;
}

RgbaLevel pictureOf(Picture picture, uint32_t width, uint32_t height) {
    switch (picture) {
        case Picture::Photo:
            return encoders::photoPicture(width, height);
        case Picture::Sprite:
            return encoders::spritePicture(width, height);
        case Picture::NormalMap:
            return encoders::normalMapPicture(width, height);
    }
    // Reached just by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new picture is not handled.
    return {};
}

// PVRTC takes only sides that are powers of two: it is measured on the nearest such picture.
bool powerOfTwoSidesOnly(Texture2DPixelFormat format) {
    // Goes by the name, so a new PVRTC layout is covered without a list to update. The name must
    // not be null, which holds for formats from encodableFormats().
    return std::string(texture2DPixelFormatName(format)).find("PVRTC") != std::string::npos;
}

// Walks the numeric values from 1 up to the first without a name, keeping those the encoder
// accepts. A gap in the named values would end the walk early. A layout that becomes encodable
// joins the tests by itself, but then needs a floor.
std::vector<Texture2DPixelFormat> encodableFormats() {
    std::vector<Texture2DPixelFormat> formats;
    for (int32_t f = 1; texture2DPixelFormatName(Texture2DPixelFormat(f)); ++f)
        if (canEncodeBlocks(Texture2DPixelFormat(f))) formats.push_back(Texture2DPixelFormat(f));
    return formats;
}

// Encodes the picture, decodes the blocks and returns the PSNR over the given channels. The size
// checks matter to the result: psnr compares no further than the shorter buffer and gives infinity
// when there is nothing to compare, so an empty decode would clear any floor and show up in these
// checks alone.
double measure(Texture2DPixelFormat format, const RgbaLevel& picture, unsigned channels,
               EncodeQuality quality) {
    EncodeOptions options;
    options.quality = quality;
    Error error;
    const auto blocks =
        encodeBlocks(format, picture.rgba.data(), picture.width, picture.height, options, &error);
    EXPECT_EQ(blocks.size(), texture2DLevelBytes(format, picture.width, picture.height))
        << error.message;
    const auto decoded =
        decodeTextureLevel(format, {picture.width, picture.height, blocks}, &error);
    EXPECT_EQ(decoded.size(), picture.rgba.size()) << error.message;
    return psnr(picture.rgba, decoded, channels);
}

}  // namespace

TEST(BlockEncoders, EachLayoutDecodesCloseToItsPictureAndBetterQualityNeverLoses) {
    for (const Texture2DPixelFormat format : encodableFormats()) {
        const std::string name = texture2DPixelFormatName(format);
        SCOPED_TRACE(name);
        const Floor* floor = floorFor(format);
        // Every ASTC block size is measured; the table holds the floors of a few, and the
        // largest block's floor stands for those between.
        if (!floor && name.rfind("ASTC_", 0) == 0)
            floor = floorFor(kTexture2DPixelFormat_ASTC_12x12);
        // Ends the whole test, not just this layout's turn, because the lines below read through
        // the pointer.
        ASSERT_NE(floor, nullptr) << "no floor for " << name;
        // Neither side is a multiple of 4: 61 is 15 blocks and one pixel, 45 is 11 blocks and one
        // pixel, so 4x4 layouts also have to fill partial blocks at the right and bottom.
        RgbaLevel picture = pictureOf(floor->picture, 61, 45);
        // The odd-sized picture is first used to check the refusal and its message, then replaced
        // by one of 64x32 that can be measured.
        if (powerOfTwoSidesOnly(format)) {
            Error error;
            EXPECT_TRUE(encodeBlocks(format, picture.rgba.data(), 61, 45, &error).empty());
            EXPECT_EQ(error.message,
                      name + " takes sides that are powers of two up to 4096, not 61x45");
            picture = pictureOf(floor->picture, 64, 32);
        }
        // All three qualities get the same picture and channels, so a difference between them
        // comes from the quality alone.
        const double fast = measure(format, picture, floor->channels, EncodeQuality::Fast);
        const double normal = measure(format, picture, floor->channels, EncodeQuality::Normal);
        const double best = measure(format, picture, floor->channels, EncodeQuality::Best);
        std::printf("%-22s fast %6.2f  normal %6.2f  best %6.2f dB\n", name.c_str(), fast, normal,
                    best);
        EXPECT_GE(normal, floor->normalDb);
        // The 0.05 dB is slack for near ties: with Fast at 33.00, Normal may measure 32.95 but no
        // less. Fast and Best have no floor of their own and are held to Normal through these two
        // comparisons.
        EXPECT_GE(normal, fast - 0.05);
        EXPECT_GE(best, normal - 0.05);
    }
}

TEST(BlockEncoders, ThreadsShareTheBlocksOutWithoutChangingThem) {
    // 37x21: a partial block at the right and bottom, and more block rows than threads.
    // (64x32 where only powers of two will do.)
    for (const Texture2DPixelFormat format : encodableFormats()) {
        SCOPED_TRACE(texture2DPixelFormatName(format));
        const bool powersOfTwo = powerOfTwoSidesOnly(format);
        const RgbaLevel picture =
            encoders::spritePicture(powersOfTwo ? 64 : 37, powersOfTwo ? 32 : 21);
        EncodeOptions one, many;
        one.threads = 1;
        // In 4x4 blocks 37x21 is 10 columns by 6 rows, twice as many rows as threads.
        many.threads = 3;
        const auto a =
            encodeBlocks(format, picture.rgba.data(), picture.width, picture.height, one);
        const auto b =
            encodeBlocks(format, picture.rgba.data(), picture.width, picture.height, many);
        // Two refused encodes would both be empty and compare equal, so that case is ruled out
        // first.
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a, b);
    }
}

TEST(BlockEncoders, OptionsOutOfRangeAreRefused) {
    const RgbaLevel picture = encoders::photoPicture(8, 8);
    // Returns whether the options were refused, and checks that the error agrees: InvalidArgument
    // with the full message when no blocks come back, None when they do. The Error is new on each
    // call, so an earlier refusal cannot leak into a later check.
    const auto refused = [&](EncodeOptions options) {
        Error error;
        const bool empty =
            encodeBlocks(kTexture2DPixelFormat_BC1_RGB, picture.rgba.data(), 8, 8, options, &error)
                .empty();
        EXPECT_EQ(error.kind, empty ? ErrorKind::InvalidArgument : ErrorKind::None);
        if (empty) {
            EXPECT_EQ(error.message,
                      "encoder options out of range: quality Fast, Normal or Best; weights "
                      "finite, at least 0, not all 0");
        }
        return empty;
    };
    EncodeOptions options;
    EXPECT_FALSE(refused(options));
    options.channelWeights[3] = 0;  // alpha ignored: fine
    EXPECT_FALSE(refused(options));
    // Alpha is still 0 from the case above, which was accepted, so the negative red weight is what
    // gets refused.
    options.channelWeights[0] = -1;
    EXPECT_TRUE(refused(options));
    // Back to the defaults, so that each case below has a single reason to be refused.
    options = {};
    // NaN compares false with everything, so a test for weights below 0 would not catch it by
    // itself.
    options.channelWeights[1] = std::nanf("");
    EXPECT_TRUE(refused(options));
    options = {};
    for (float& w : options.channelWeights) w = 0;
    EXPECT_TRUE(refused(options));
    options = {};
    // A value that is none of the three named qualities, made by a cast.
    options.quality = EncodeQuality(3);
    EXPECT_TRUE(refused(options));
}

TEST(BlockEncoders, ChannelWeightsSteerTheError) {
    // Green weighed far above red: green comes out closer, red further, than with even weights.
    const RgbaLevel picture = encoders::photoPicture(32, 32);
    // The channel is a psnr mask with one bit set: 0x1 for red, 0x2 for green.
    const auto error = [&](const EncodeOptions& options, unsigned channel) {
        const auto blocks =
            encodeBlocks(kTexture2DPixelFormat_BC1_RGB, picture.rgba.data(), 32, 32, options);
        return psnr(picture.rgba,
                    decodeTextureLevel(kTexture2DPixelFormat_BC1_RGB, {32, 32, blocks}), channel);
    };
    EncodeOptions even, green;
    // Blue keeps its default weight; green now counts 40 times as much as red.
    green.channelWeights[0] = 0.1f;
    green.channelWeights[1] = 4;
    // A BC1 block has one pair of end colours and one index per pixel for all its channels, so a
    // gain in green is paid for elsewhere. Checking that red gets worse as well shows the weights
    // trading one channel for another.
    EXPECT_GT(error(green, 0x2), error(even, 0x2));
    EXPECT_LT(error(green, 0x1), error(even, 0x1));
}
