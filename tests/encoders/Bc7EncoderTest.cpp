// The BC7 encoder, read back by the library's own decoder: which modes each quality writes, a
// block of one colour held exactly, opaque pixels kept opaque, and the channel weights obeyed.

#include <gtest/gtest.h>

#include <array>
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

constexpr EncodeQuality kQualities[] = {EncodeQuality::Fast, EncodeQuality::Normal,
                                        EncodeQuality::Best};

const char* nameOf(EncodeQuality quality) {
    return quality == EncodeQuality::Fast     ? "Fast"
           : quality == EncodeQuality::Normal ? "Normal"
                                              : "Best";
}

std::vector<uint8_t> encode(const RgbaLevel& picture, EncodeQuality quality,
                            Texture2DPixelFormat format = kTexture2DPixelFormat_BC7) {
    EncodeOptions options;
    options.quality = quality;
    Error error;
    auto blocks =
        encodeBlocks(format, picture.rgba.data(), picture.width, picture.height, options, &error);
    EXPECT_EQ(blocks.size(), texture2DLevelBytes(format, picture.width, picture.height))
        << error.message;
    return blocks;
}

std::vector<uint8_t> decode(const std::vector<uint8_t>& blocks, uint32_t width, uint32_t height) {
    return decodeTextureLevel(kTexture2DPixelFormat_BC7, {width, height, blocks});
}

// The modes of the blocks, as the first byte's lowest set bit numbers them.
std::set<int> modesOf(const std::vector<uint8_t>& blocks) {
    std::set<int> modes;
    for (size_t i = 0; i < blocks.size(); i += 16)
        modes.insert(blocks[i] ? __builtin_ctz(blocks[i]) : 8);
    return modes;
}

}  // namespace

TEST(Bc7Encoder, EachQualityWritesItsModes) {
    const RgbaLevel pictures[] = {encoders::photoPicture(64, 64), encoders::spritePicture(64, 64),
                                  encoders::normalMapPicture(64, 64)};
    struct Case {
        EncodeQuality quality;
        std::set<int> modes;
    } const kCases[] = {
        {EncodeQuality::Fast, {5, 6}},
        {EncodeQuality::Normal, {1, 3, 5, 6, 7}},
        {EncodeQuality::Best, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(nameOf(c.quality));
        std::set<int> seen;
        for (const RgbaLevel& picture : pictures) {
            const auto modes = modesOf(encode(picture, c.quality));
            seen.insert(modes.begin(), modes.end());
        }
        EXPECT_EQ(seen, c.modes);
    }
}

TEST(Bc7Encoder, ABlockOfOneColourDecodesExactly) {
    // Every grey, and colours whose channels differ in every way, with and without alpha.
    std::vector<std::array<uint8_t, 4>> colours;
    for (int v = 0; v < 256; ++v) colours.push_back({uint8_t(v), uint8_t(v), uint8_t(v), 255});
    for (int v = 0; v < 256; v += 3)
        colours.push_back({uint8_t(v), uint8_t(255 - v), uint8_t(v * 7), uint8_t(v ^ 0x5A)});
    // One colour a 4x4 block, side by side in a strip.
    const uint32_t width = uint32_t(colours.size()) * 4, height = 4;
    RgbaLevel strip{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            std::memcpy(&strip.rgba[(size_t(y) * width + x) * 4], colours[x / 4].data(), 4);
    for (const EncodeQuality quality : kQualities) {
        SCOPED_TRACE(nameOf(quality));
        const auto decoded = decode(encode(strip, quality), width, height);
        for (size_t i = 0; i < colours.size(); ++i) {
            const uint8_t* got = &decoded[i * 16];
            EXPECT_EQ(std::vector<uint8_t>(got, got + 4),
                      std::vector<uint8_t>(colours[i].begin(), colours[i].end()))
                << "colour " << i;
        }
    }
}

TEST(Bc7Encoder, OpaquePixelsStayOpaqueWhateverAlphaWeighs) {
    // With alpha weighed 0 nothing in the error keeps it at 255: the encoder must.
    const RgbaLevel pictures[] = {encoders::photoPicture(48, 40),
                                  encoders::normalMapPicture(48, 40)};
    for (const float alphaWeight : {1.0f, 0.0f})
        for (const EncodeQuality quality : kQualities)
            for (const RgbaLevel& picture : pictures) {
                SCOPED_TRACE(std::string(nameOf(quality)) + " alpha weight " +
                             std::to_string(alphaWeight));
                EncodeOptions options;
                options.quality = quality;
                options.channelWeights[3] = alphaWeight;
                const auto blocks =
                    encodeBlocks(kTexture2DPixelFormat_BC7, picture.rgba.data(), 48, 40, options);
                const auto decoded = decode(blocks, 48, 40);
                ASSERT_EQ(decoded.size(), picture.rgba.size());
                size_t notOpaque = 0;
                for (size_t i = 3; i < decoded.size(); i += 4) notOpaque += decoded[i] != 255;
                EXPECT_EQ(notOpaque, 0u);
            }
}

TEST(Bc7Encoder, ChannelWeightsSteerTheError) {
    // Alpha weighed far above colour: alpha comes out closer, colour further, than with even
    // weights; at every quality.
    const RgbaLevel picture = encoders::spritePicture(32, 32);
    for (const EncodeQuality quality : kQualities) {
        SCOPED_TRACE(nameOf(quality));
        const auto measure = [&](float colourWeight, float alphaWeight, unsigned channels) {
            EncodeOptions options;
            options.quality = quality;
            for (int c = 0; c < 3; ++c) options.channelWeights[c] = colourWeight;
            options.channelWeights[3] = alphaWeight;
            return psnr(picture.rgba,
                        decode(encodeBlocks(kTexture2DPixelFormat_BC7, picture.rgba.data(), 32, 32,
                                            options),
                               32, 32),
                        channels);
        };
        EXPECT_GT(measure(0.05f, 4, 0x8), measure(1, 1, 0x8));
        EXPECT_LT(measure(0.05f, 4, 0x7), measure(1, 1, 0x7));
    }
}

TEST(Bc7Encoder, TheSrgbLayoutTakesTheSameBlocks) {
    // Its error is measured on the values stored, so the blocks are the same.
    const RgbaLevel picture = encoders::spritePicture(20, 12);
    for (const EncodeQuality quality : kQualities) {
        SCOPED_TRACE(nameOf(quality));
        EXPECT_EQ(encode(picture, quality, kTexture2DPixelFormat_BC7_SRGB),
                  encode(picture, quality));
    }
}

TEST(Bc7Encoder, Ktx2FilesHoldTheBlocksAndReadBack) {
    // Two levels of each layout, plain and supercompressed: the descriptor names the BC7 colour
    // model and the layout's transfer function, and the blocks come back as written.
    const RgbaLevel picture = encoders::spritePicture(10, 6), half = encoders::photoPicture(5, 3);
    for (const auto format : {kTexture2DPixelFormat_BC7, kTexture2DPixelFormat_BC7_SRGB}) {
        TextureToWrite texture;
        texture.layout = format;
        texture.levels = {{10, 6, encode(picture, EncodeQuality::Fast, format)},
                          {5, 3, encode(half, EncodeQuality::Fast, format)}};
        for (const auto scheme : {KtxSupercompression::None, KtxSupercompression::Zstd}) {
            SCOPED_TRACE(std::string(texture2DPixelFormatName(format)) +
                         (scheme == KtxSupercompression::Zstd ? " zstd" : ""));
            Error error;
            const auto bytes = ktx2FileBytes(texture, scheme, &error);
            ASSERT_FALSE(bytes.empty()) << error.message;
            const auto file = textureFileFromMemory(bytes.data(), bytes.size(), true, &error);
            ASSERT_TRUE(file) << error.message;
            EXPECT_EQ(file->layout, format);
            EXPECT_EQ(file->colourModel, 134);
            EXPECT_EQ(file->transferFunction, format == kTexture2DPixelFormat_BC7_SRGB ? 2 : 1);
            ASSERT_EQ(file->levels.size(), 2u);
            for (size_t i = 0; i < 2; ++i)
                EXPECT_EQ(file->levels[i].bytes, texture.levels[i].bytes);
        }
    }
}

TEST(Bc7Encoder, EachQualityReachesItsFloor) {
    // Floors 0.08 dB under what each quality measures (RGBA), close enough that a search stopping
    // short of what its quality asks for (no least squares, p-bits measured wrong) falls below.
    const struct {
        const char* name;
        RgbaLevel picture;
        double fast, normal, best;
    } kCases[] = {
        {"photo", encoders::photoPicture(48, 48), 35.45, 39.88, 40.62},
        {"sprite", encoders::spritePicture(48, 48), 34.24, 36.30, 37.07},
        {"normal map", encoders::normalMapPicture(48, 48), 36.05, 43.18, 43.89},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const double measured[3] = {
            psnr(c.picture.rgba, decode(encode(c.picture, EncodeQuality::Fast), 48, 48)),
            psnr(c.picture.rgba, decode(encode(c.picture, EncodeQuality::Normal), 48, 48)),
            psnr(c.picture.rgba, decode(encode(c.picture, EncodeQuality::Best), 48, 48))};
        std::printf("%-10s fast %6.2f  normal %6.2f  best %6.2f dB\n", c.name, measured[0],
                    measured[1], measured[2]);
        EXPECT_GE(measured[0], c.fast);
        EXPECT_GE(measured[1], c.normal);
        EXPECT_GE(measured[2], c.best);
    }
}
