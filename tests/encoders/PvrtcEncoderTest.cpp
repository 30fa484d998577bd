// The PVRTC encoder, 2 and 4 bits a pixel, RGB and RGBA: what its blocks decode to (through the
// library's own decoder, which samples as the driver does) where the picture leaves no doubt, the
// modes it writes, the sides it refuses, and its files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "encoders/EncoderPictures.h"
#include "texture2d/Enums.h"
#include "texture2d/TextureFile.h"

using namespace texture2d;
using encoders::psnr;

namespace {

constexpr Texture2DPixelFormat kPvrtcLayouts[] = {
    kTexture2DPixelFormat_RGB_PVRTC4, kTexture2DPixelFormat_RGBA_PVRTC4,
    kTexture2DPixelFormat_RGB_PVRTC2, kTexture2DPixelFormat_RGBA_PVRTC2};

bool holdsAlpha(Texture2DPixelFormat format) {
    return texture2DPixelFormatFacts(format)->alpha;
}

RgbaLevel oneColour(uint32_t width, uint32_t height, const uint8_t (&rgba)[4]) {
    RgbaLevel level{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (size_t i = 0; i < level.rgba.size(); i += 4) std::memcpy(&level.rgba[i], rgba, 4);
    return level;
}

std::vector<uint8_t> encoded(Texture2DPixelFormat format, const RgbaLevel& picture,
                             EncodeQuality quality = EncodeQuality::Normal) {
    EncodeOptions options;
    options.quality = quality;
    Error error;
    auto blocks =
        encodeBlocks(format, picture.rgba.data(), picture.width, picture.height, options, &error);
    EXPECT_EQ(error.message, "");
    return blocks;
}

std::vector<uint8_t> roundTrip(Texture2DPixelFormat format, const RgbaLevel& picture,
                               EncodeQuality quality = EncodeQuality::Normal) {
    return decodeTextureLevel(format,
                              {picture.width, picture.height, encoded(format, picture, quality)});
}

uint64_t word(const std::vector<uint8_t>& blocks, size_t i) {
    uint64_t w;
    std::memcpy(&w, blocks.data() + 8 * i, 8);
    return w;
}

}  // namespace

TEST(PvrtcEncoder, OneColourDecodesToItselfAtEverySize) {
    // 8-bit values a colour A can hold exactly: opaque R5 G5 B4 (165, 57, 156), and translucent
    // A3 R4 G4 B3 (206, 49, 181 at alpha 170), which the RGB layouts take as opaque.
    const uint8_t colours[2][4] = {{165, 57, 156, 255}, {206, 49, 181, 170}};
    // From one pixel (which still takes two blocks each way) to non-square textures of many.
    const uint32_t sizes[][2] = {{1, 1}, {2, 4}, {8, 8}, {16, 8}, {32, 8}, {8, 32}, {64, 64}};
    for (const Texture2DPixelFormat format : kPvrtcLayouts)
        for (const auto& colour : colours)
            for (const auto& size : sizes)
                for (const EncodeQuality quality : {EncodeQuality::Fast, EncodeQuality::Best}) {
                    SCOPED_TRACE(std::string(texture2DPixelFormatName(format)) + " " +
                                 std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                                 " alpha " + std::to_string(colour[3]));
                    const RgbaLevel picture = oneColour(size[0], size[1], colour);
                    uint8_t expected[4] = {colour[0], colour[1], colour[2], colour[3]};
                    if (!holdsAlpha(format)) expected[3] = 255;
                    EXPECT_EQ(roundTrip(format, picture, quality),
                              oneColour(size[0], size[1], expected).rgba);
                }
}

TEST(PvrtcEncoder, SidesThatAreNotPowersOfTwoUpTo4096AreRefusedInOneLine) {
    struct Case {
        uint32_t width, height;
        const char* message;
    };
    const Case cases[] = {
        {61, 45, "RGBA_PVRTC4 takes sides that are powers of two up to 4096, not 61x45"},
        {16, 12, "RGBA_PVRTC4 takes sides that are powers of two up to 4096, not 16x12"},
        {8192, 8, "RGBA_PVRTC4 takes sides that are powers of two up to 4096, not 8192x8"},
    };
    for (const Case& c : cases) {
        const RgbaLevel picture = encoders::photoPicture(c.width, c.height);
        Error error;
        EXPECT_TRUE(encodeBlocks(kTexture2DPixelFormat_RGBA_PVRTC4, picture.rgba.data(), c.width,
                                 c.height, &error)
                        .empty());
        EXPECT_EQ(error.kind, ErrorKind::InvalidArgument);
        EXPECT_EQ(error.message, c.message);
    }
}

TEST(PvrtcEncoder, TheRgbLayoutsTakeEveryPixelAsOpaque) {
    // A sprite's clear pixels and their colours: the RGB blocks are those of the opaque picture.
    const RgbaLevel sprite = encoders::spritePicture(32, 32);
    RgbaLevel opaque = sprite;
    for (size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;
    for (const Texture2DPixelFormat format :
         {kTexture2DPixelFormat_RGB_PVRTC4, kTexture2DPixelFormat_RGB_PVRTC2}) {
        SCOPED_TRACE(texture2DPixelFormatName(format));
        EXPECT_EQ(encoded(format, sprite), encoded(format, opaque));
    }
}

TEST(PvrtcEncoder, ACutOutKeepsItsEdgeThroughPunchThrough) {
    // Alpha 0 or 255 only, over colour that changes everywhere: 4bpp blocks along the edge take
    // the punch-through mode, and every pixel keeps its alpha.
    RgbaLevel picture = encoders::spritePicture(32, 32);
    for (size_t i = 3; i < picture.rgba.size(); i += 4)
        picture.rgba[i] = picture.rgba[i] < 128 ? 0 : 255;
    const auto blocks = encoded(kTexture2DPixelFormat_RGBA_PVRTC4, picture);
    const auto decoded = decodeTextureLevel(kTexture2DPixelFormat_RGBA_PVRTC4, {32, 32, blocks});
    EXPECT_EQ(psnr(picture.rgba, decoded, 0x8), psnr({}, {}));  // infinite: every alpha exact
    size_t punchThrough = 0;
    for (size_t i = 0; i < blocks.size() / 8; ++i) punchThrough += (word(blocks, i) >> 32) & 1;
    EXPECT_GT(punchThrough, 0u);
}

TEST(PvrtcEncoder, TwoBitsAPixelUseEveryModulationMode) {
    // Best on a photo: one bit a pixel, and the checkerboard averaged from all four neighbours,
    // from those above and below, and from those beside.
    const RgbaLevel picture = encoders::photoPicture(64, 64);
    const auto blocks = encoded(kTexture2DPixelFormat_RGB_PVRTC2, picture, EncodeQuality::Best);
    std::set<std::string> modes;
    for (size_t i = 0; i < blocks.size() / 8; ++i) {
        const uint64_t w = word(blocks, i);
        modes.insert(!((w >> 32) & 1) ? "direct"
                     : !(w & 1)       ? "around"
                     : (w >> 20) & 1  ? "vertical"
                                      : "horizontal");
    }
    EXPECT_EQ(modes, (std::set<std::string>{"around", "direct", "horizontal", "vertical"}));
}

TEST(PvrtcEncoder, EdgesBlendWithTheOppositeSideAndAreFittedSo) {
    // A picture that tiles, as PVRTC textures wrap: the blocks along each edge also colour the
    // pixels of the opposite one, and those pixels come out as close to the picture as the
    // ones inside.
    constexpr double kTurn = 2 * 3.14159265358979;
    RgbaLevel picture{32, 32, std::vector<uint8_t>(32 * 32 * 4)};
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            uint8_t* p = &picture.rgba[(size_t(y) * 32 + x) * 4];
            p[0] = encoders::clampByte(128 + 90 * std::sin(kTurn * x / 32) +
                                       30 * std::cos(kTurn * y / 16));
            p[1] = encoders::clampByte(128 + 80 * std::cos(kTurn * (x + y) / 32));
            p[2] = encoders::clampByte(128 + 70 * std::sin(kTurn * y / 32));
            p[3] = 255;
        }
    for (const Texture2DPixelFormat format : kPvrtcLayouts) {
        SCOPED_TRACE(texture2DPixelFormatName(format));
        const auto decoded = roundTrip(format, picture);
        std::vector<uint8_t> ringIn, ringOut, insideIn, insideOut;
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                const bool ring = x < 2 || x >= 30 || y < 2 || y >= 30;
                const size_t i = (size_t(y) * 32 + x) * 4;
                auto& in = ring ? ringIn : insideIn;
                auto& out = ring ? ringOut : insideOut;
                in.insert(in.end(), &picture.rgba[i], &picture.rgba[i] + 4);
                out.insert(out.end(), &decoded[i], &decoded[i] + 4);
            }
        const double ringDb = psnr(ringIn, ringOut, 0x7), insideDb = psnr(insideIn, insideOut, 0x7);
        EXPECT_GT(ringDb, insideDb - 1.0);
    }
}

TEST(PvrtcEncoder, ChannelWeightsSteerTheError) {
    // Green weighed far above red: green comes out closer, red further, than with even weights.
    const RgbaLevel picture = encoders::photoPicture(32, 32);
    for (const Texture2DPixelFormat format :
         {kTexture2DPixelFormat_RGB_PVRTC4, kTexture2DPixelFormat_RGB_PVRTC2}) {
        SCOPED_TRACE(texture2DPixelFormatName(format));
        const auto error = [&](const EncodeOptions& options, unsigned channel) {
            const auto blocks = encodeBlocks(format, picture.rgba.data(), 32, 32, options);
            return psnr(picture.rgba, decodeTextureLevel(format, {32, 32, blocks}), channel);
        };
        EncodeOptions even, green;
        green.channelWeights[0] = 0.1f;
        green.channelWeights[1] = 4;
        EXPECT_GT(error(green, 0x2), error(even, 0x2));
        EXPECT_LT(error(green, 0x1), error(even, 0x1));
    }
}

TEST(PvrtcEncoder, Ktx2FilesHoldTheRgbaLayoutsAndReadBack) {
    // Vulkan numbers only the PVRTC formats with alpha: the RGB layouts stay in KTX 1.1.
    const RgbaLevel picture = encoders::spritePicture(16, 16);
    for (const Texture2DPixelFormat format : kPvrtcLayouts) {
        SCOPED_TRACE(texture2DPixelFormatName(format));
        TextureToWrite texture;
        texture.layout = format;
        texture.levels.push_back({16, 16, encoded(format, picture)});
        Error error;
        const auto bytes = ktx2FileBytes(texture, KtxSupercompression::None, &error);
        if (!holdsAlpha(format)) {
            EXPECT_TRUE(bytes.empty());
            EXPECT_EQ(error.message, std::string("KTX 2.0 has no format number for ") +
                                         texture2DPixelFormatName(format));
            continue;
        }
        const auto file = textureFileFromMemory(bytes.data(), bytes.size(), false, &error);
        ASSERT_TRUE(file) << error.message;
        EXPECT_EQ(file->container, "KTX2");
        EXPECT_EQ(file->layout, format);
        EXPECT_EQ(file->colourModel, 164);  // the data format descriptor's PVRTC model
        ASSERT_EQ(file->levels.size(), 1u);
        EXPECT_EQ(file->levels[0].bytes, texture.levels[0].bytes);
    }
}
