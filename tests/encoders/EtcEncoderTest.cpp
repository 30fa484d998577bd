// The ETC family's and the two-channel interpolated layouts' own encoders: each block mode is
// found again in pictures made of blocks of that mode, a flat block of one value comes back
// exactly, punch-through alpha is cut at half, the sRGB layouts write the same blocks, and the
// channel weights steer the colour error.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "encoders/EncoderPictures.h"
#include "texture2d/Enums.h"
#include "texture2d/TextureFile.h"

using namespace texture2d;
using encoders::psnr;

namespace {

constexpr EncodeQuality kQualities[] = {EncodeQuality::Fast, EncodeQuality::Normal,
                                        EncodeQuality::Best};

const char* qualityName(EncodeQuality quality) {
    return quality == EncodeQuality::Fast     ? "Fast"
           : quality == EncodeQuality::Normal ? "Normal"
                                              : "Best";
}

std::vector<uint8_t> encodeAndDecode(Texture2DPixelFormat format, const RgbaLevel& picture,
                                     EncodeQuality quality,
                                     std::vector<uint8_t>* blocks = nullptr) {
    EncodeOptions options;
    options.quality = quality;
    Error error;
    const auto encoded =
        encodeBlocks(format, picture.rgba.data(), picture.width, picture.height, options, &error);
    EXPECT_EQ(encoded.size(), texture2DLevelBytes(format, picture.width, picture.height))
        << error.message;
    if (blocks) *blocks = encoded;
    return decodeTextureLevel(format, {picture.width, picture.height, encoded}, &error);
}

// The mode an ETC2 colour block (8 bytes, big-endian) is read in: by its differential bit and
// which differential channel, if any, leaves 0..31.
enum class Mode { Individual, Differential, T, H, Planar };

Mode modeOf(const uint8_t* block, bool punchThrough) {
    if (!punchThrough && !(block[3] & 2)) return Mode::Individual;
    for (int c = 0; c < 3; ++c) {
        const int base = block[c] >> 3, delta = ((block[c] & 7) ^ 4) - 4;
        if (base + delta < 0 || base + delta > 31) return Mode(int(Mode::T) + c);
    }
    return Mode::Differential;
}

const char* modeName(Mode mode) {
    static const char* names[] = {"individual", "differential", "T", "H", "planar"};
    return names[int(mode)];
}

uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A picture 4 blocks high and `count` blocks wide made by decoding random blocks: of `mode`
// (read from the colour block, after `prefix` bytes), or any for the single-channel layouts.
RgbaLevel pictureOfMode(Texture2DPixelFormat format, const Mode* mode, uint32_t count,
                        size_t prefix, bool punchThrough) {
    const size_t size = texture2DLevelBytes(format, 4, 4);
    std::vector<uint8_t> blocks;
    uint32_t state = 7 + (mode ? uint32_t(*mode) : 0);
    for (uint32_t made = 0; made < count * 4;) {
        std::vector<uint8_t> block(size);
        for (uint8_t& byte : block) byte = uint8_t(nextRandom(state));
        if (mode && modeOf(block.data() + prefix, punchThrough) != *mode) continue;
        blocks.insert(blocks.end(), block.begin(), block.end());
        ++made;
    }
    // Blocks in rows of `count`.
    const uint32_t width = count * 4, height = 16;
    RgbaLevel picture{width, height, decodeTextureLevel(format, {width, height, blocks})};
    EXPECT_EQ(picture.rgba.size(), size_t(width) * height * 4);
    return picture;
}

}  // namespace

TEST(EtcEncoder, EachModeIsFoundAgainInBlocksOfThatMode) {
    // Each picture is made of random blocks of one mode. At Best the encoder shows them again,
    // exactly where its search is whole, and mostly in their own mode; a fault in how a mode's
    // bits are laid out shows its blocks as something else entirely.
    constexpr double kExact = std::numeric_limits<double>::infinity();
    struct Case {
        Texture2DPixelFormat format;
        Mode mode;
        size_t prefix;  // bytes before the colour block
        double leastDb;
    };
    const Case cases[] = {
        {kTexture2DPixelFormat_ETC1_RGB8, Mode::Individual, 0, kExact},
        {kTexture2DPixelFormat_ETC1_RGB8, Mode::Differential, 0, kExact},
        {kTexture2DPixelFormat_ETC2_RGB8, Mode::Individual, 0, kExact},
        {kTexture2DPixelFormat_ETC2_RGB8, Mode::Differential, 0, kExact},
        {kTexture2DPixelFormat_ETC2_RGB8, Mode::T, 0, kExact},
        {kTexture2DPixelFormat_ETC2_RGB8, Mode::H, 0, 34.5},
        {kTexture2DPixelFormat_ETC2_RGB8, Mode::Planar, 0, 49},
        {kTexture2DPixelFormat_ETC2_RGB8A1, Mode::Differential, 0, kExact},
        {kTexture2DPixelFormat_ETC2_RGB8A1, Mode::T, 0, 35},
        {kTexture2DPixelFormat_ETC2_RGB8A1, Mode::H, 0, 34.3},
        {kTexture2DPixelFormat_ETC2_RGB8A1, Mode::Planar, 0, 46.5},
        {kTexture2DPixelFormat_ETC2_RGBA8, Mode::H, 8, 33},
        // The single-channel blocks have no modes: any block will do.
        {kTexture2DPixelFormat_EAC_R11, Mode::Individual, 0, 48.5},
        {kTexture2DPixelFormat_EAC_RG11, Mode::Individual, 0, 44.5},
        {kTexture2DPixelFormat_BC4, Mode::Individual, 0, 52.5},
        {kTexture2DPixelFormat_BC5, Mode::Individual, 0, 49},
    };
    for (const Case& c : cases) {
        const std::string name = texture2DPixelFormatName(c.format);
        const bool channels = name.rfind("EAC", 0) == 0 || name.rfind("BC", 0) == 0;
        SCOPED_TRACE(name + (channels ? "" : std::string(" ") + modeName(c.mode)));
        const bool punchThrough = c.format == kTexture2DPixelFormat_ETC2_RGB8A1;
        const RgbaLevel picture =
            pictureOfMode(c.format, channels ? nullptr : &c.mode, 16, c.prefix, punchThrough);
        std::vector<uint8_t> blocks;
        const auto decoded = encodeAndDecode(c.format, picture, EncodeQuality::Best, &blocks);
        EXPECT_GE(psnr(picture.rgba, decoded), c.leastDb);
        if (channels) continue;
        const size_t size = texture2DLevelBytes(c.format, 4, 4);
        size_t same = 0;
        for (size_t at = 0; at < blocks.size(); at += size)
            same += modeOf(blocks.data() + at + c.prefix, punchThrough) == c.mode;
        EXPECT_GE(same * 3, blocks.size() / size * 2) << same << " blocks in their own mode";
    }
}

TEST(EtcEncoder, AFlatBlockOfEveryValueComesBackExactly) {
    // Block i of a 1024x4 strip holds value i / 4 (red; green the reverse; alpha the value).
    RgbaLevel strip{1024, 4, std::vector<uint8_t>(1024 * 4 * 4)};
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 1024; ++x) {
            uint8_t* p = &strip.rgba[(y * 1024 + x) * 4];
            const uint8_t v = uint8_t(x / 4);
            p[0] = v;
            p[1] = uint8_t(255 - v);
            p[2] = 0;
            p[3] = v;
        }
    struct Case {
        Texture2DPixelFormat format;
        unsigned channels;
    };
    const Case cases[] = {{kTexture2DPixelFormat_EAC_R11, 0x1},
                          {kTexture2DPixelFormat_EAC_RG11, 0x3},
                          {kTexture2DPixelFormat_ETC2_RGBA8, 0x8},
                          {kTexture2DPixelFormat_BC4, 0x1},
                          {kTexture2DPixelFormat_BC5, 0x3}};
    for (const Case& c : cases)
        for (const EncodeQuality quality : kQualities) {
            SCOPED_TRACE(std::string(texture2DPixelFormatName(c.format)) + " " +
                         qualityName(quality));
            EXPECT_EQ(psnr(strip.rgba, encodeAndDecode(c.format, strip, quality), c.channels),
                      std::numeric_limits<double>::infinity());
        }
}

TEST(EtcEncoder, PunchThroughAlphaIsCutAtHalfAndClearTexelsShowNothing) {
    // The sprite's soft edge runs through every alpha: below 128 is clear (shown as transparent
    // black), the rest opaque.
    const RgbaLevel sprite = encoders::spritePicture(37, 29);
    for (const auto format :
         {kTexture2DPixelFormat_ETC2_RGB8A1, kTexture2DPixelFormat_ETC2_SRGB8A1}) {
        for (const EncodeQuality quality : kQualities) {
            SCOPED_TRACE(std::string(texture2DPixelFormatName(format)) + " " +
                         qualityName(quality));
            const auto decoded = encodeAndDecode(format, sprite, quality);
            ASSERT_EQ(decoded.size(), sprite.rgba.size());
            size_t wrong = 0;
            for (size_t i = 0; i < decoded.size(); i += 4) {
                const bool clear = sprite.rgba[i + 3] < 128;
                const uint8_t* d = &decoded[i];
                wrong += clear ? (d[0] | d[1] | d[2] | d[3]) != 0 : d[3] != 255;
            }
            EXPECT_EQ(wrong, 0u);
            // The opaque texels keep their colour as the opaque layout shows it.
            RgbaLevel opaque = sprite;
            for (size_t i = 0; i < opaque.rgba.size(); i += 4)
                if (opaque.rgba[i + 3] < 128) std::memcpy(&opaque.rgba[i], decoded.data() + i, 4);
            EXPECT_GE(psnr(opaque.rgba, decoded, 0x7), 34.0);
        }
    }
}

TEST(EtcEncoder, SrgbLayoutsWriteTheSameBlocksAsTheirLinearTwins) {
    // Colour is encoded as given: the sRGB layouts differ only in how the texture is sampled.
    const RgbaLevel sprite = encoders::spritePicture(21, 13);
    const std::pair<Texture2DPixelFormat, Texture2DPixelFormat> twins[] = {
        {kTexture2DPixelFormat_ETC2_RGB8, kTexture2DPixelFormat_ETC2_SRGB8},
        {kTexture2DPixelFormat_ETC2_RGB8A1, kTexture2DPixelFormat_ETC2_SRGB8A1},
        {kTexture2DPixelFormat_ETC2_RGBA8, kTexture2DPixelFormat_ETC2_SRGB8_ALPHA8}};
    for (const auto& [linear, srgb] : twins) {
        SCOPED_TRACE(texture2DPixelFormatName(srgb));
        const EncodeOptions options;
        EXPECT_EQ(encodeBlocks(linear, sprite.rgba.data(), 21, 13, options),
                  encodeBlocks(srgb, sprite.rgba.data(), 21, 13, options));
    }
}

TEST(EtcEncoder, ChannelWeightsSteerTheColourError) {
    // Green weighed far above red: green comes out closer, red further, than with even weights.
    const RgbaLevel photo = encoders::photoPicture(32, 32);
    for (const auto format : {kTexture2DPixelFormat_ETC1_RGB8, kTexture2DPixelFormat_ETC2_RGB8,
                              kTexture2DPixelFormat_ETC2_RGB8A1}) {
        SCOPED_TRACE(texture2DPixelFormatName(format));
        const auto error = [&](const EncodeOptions& options, unsigned channel) {
            const auto blocks = encodeBlocks(format, photo.rgba.data(), 32, 32, options);
            return psnr(photo.rgba, decodeTextureLevel(format, {32, 32, blocks}), channel);
        };
        EncodeOptions even, green;
        green.channelWeights[0] = 0.1f;
        green.channelWeights[1] = 4;
        EXPECT_GT(error(green, 0x2), error(even, 0x2));
        EXPECT_LT(error(green, 0x1), error(even, 0x1));
        // Alpha alone weighed: every colour block costs the same, and a valid one is written.
        EncodeOptions alphaOnly;
        for (int c = 0; c < 3; ++c) alphaOnly.channelWeights[c] = 0;
        const auto blocks = encodeBlocks(format, photo.rgba.data(), 32, 32, alphaOnly);
        EXPECT_EQ(blocks.size(), texture2DLevelBytes(format, 32, 32));
        EXPECT_EQ(decodeTextureLevel(format, {32, 32, blocks}).size(), photo.rgba.size());
    }
}

TEST(RgtcEncoder, EachBlockTakesTheModeThatShowsItCloser) {
    // A block reaching 0 and 255 besides values close together takes six values (its endpoints
    // in order, 0 and 255 beside them); a ramp takes eight (the first endpoint above).
    struct Case {
        const char* name;
        uint8_t low, high;  // the ramp's ends
        bool extremes;      // a texel at 0 and one at 255
        bool sixValues;
        double leastDb;  // eight steps over the ramp leave about 6 out each way
    };
    const Case cases[] = {{"ramp", 40, 200, false, false, 31.5},
                          {"close values and the extremes", 100, 112, true, true, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbaLevel block{4, 4, std::vector<uint8_t>(64, 255)};
        for (int p = 0; p < 16; ++p) block.rgba[p * 4] = uint8_t(c.low + (c.high - c.low) * p / 15);
        if (c.extremes) {
            block.rgba[0] = 0;
            block.rgba[15 * 4] = 255;
        }
        for (const EncodeQuality quality : kQualities) {
            SCOPED_TRACE(qualityName(quality));
            std::vector<uint8_t> blocks;
            const auto decoded =
                encodeAndDecode(kTexture2DPixelFormat_BC4, block, quality, &blocks);
            ASSERT_EQ(blocks.size(), 8u);
            EXPECT_EQ(blocks[0] <= blocks[1], c.sixValues);
            EXPECT_GE(psnr(block.rgba, decoded, 0x1), c.leastDb);
        }
    }
}

TEST(EtcEncoder, Ktx2FilesHoldTheBlocksWithTheirDescriptors) {
    // Each layout's blocks written to KTX 2.0 (as stored and zstd-compressed) read back as
    // written, described by the colour model and channels the data format descriptor gives it:
    // ETC2 161 (red 0, green 1, colour 2, alpha 15), BC4 131 and BC5 132 (red 0, green 1).
    struct Case {
        Texture2DPixelFormat format;
        uint8_t model;
        std::vector<uint8_t> channels;  // each sample's, qualifiers included
    };
    const Case cases[] = {
        {kTexture2DPixelFormat_ETC2_RGB8, 161, {2}},
        {kTexture2DPixelFormat_ETC2_SRGB8, 161, {2}},
        {kTexture2DPixelFormat_ETC2_RGB8A1, 161, {2}},
        {kTexture2DPixelFormat_ETC2_SRGB8A1, 161, {2}},
        {kTexture2DPixelFormat_ETC2_RGBA8, 161, {15, 2}},
        {kTexture2DPixelFormat_ETC2_SRGB8_ALPHA8, 161, {15 | 0x10, 2}},  // alpha is linear
        {kTexture2DPixelFormat_EAC_R11, 161, {0}},
        {kTexture2DPixelFormat_EAC_RG11, 161, {0, 1}},
        {kTexture2DPixelFormat_BC4, 131, {0}},
        {kTexture2DPixelFormat_BC5, 132, {0, 1}},
    };
    const RgbaLevel sprite = encoders::spritePicture(9, 7);
    const auto word = [](const std::vector<uint8_t>& b, size_t at) {
        return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
               uint32_t(b.at(at + 3)) << 24;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(texture2DPixelFormatName(c.format));
        TextureToWrite texture;
        texture.layout = c.format;
        texture.levels = {{9, 7, encodeBlocks(c.format, sprite.rgba.data(), 9, 7, {})}};
        for (const auto supercompression : {KtxSupercompression::None, KtxSupercompression::Zstd}) {
            Error error;
            const auto bytes = ktx2FileBytes(texture, supercompression, &error);
            ASSERT_FALSE(bytes.empty()) << error.message;
            const size_t dfd = word(bytes, 48);
            EXPECT_EQ(word(bytes, dfd), 28 + 16 * c.channels.size());
            EXPECT_EQ(bytes.at(dfd + 12), c.model);
            const bool srgb =
                std::string(texture2DPixelFormatName(c.format)).find("SRGB") != std::string::npos;
            EXPECT_EQ(bytes.at(dfd + 14), srgb ? 2 : 1);  // the transfer function
            for (size_t i = 0; i < c.channels.size(); ++i)
                EXPECT_EQ(bytes.at(dfd + 28 + 16 * i + 3), c.channels[i]) << "sample " << i;
            const auto read = textureFileFromMemory(bytes.data(), bytes.size(), true, &error);
            ASSERT_TRUE(read) << error.message;
            EXPECT_EQ(read->layout, c.format);
            ASSERT_EQ(read->levels.size(), 1u);
            EXPECT_EQ(read->levels[0].bytes, texture.levels[0].bytes);
        }
    }
    // ETC1 has no Vulkan format: its blocks are written to KTX 1.1 alone.
    TextureToWrite etc1;
    etc1.layout = kTexture2DPixelFormat_ETC1_RGB8;
    etc1.levels = {{9, 7, encodeBlocks(etc1.layout, sprite.rgba.data(), 9, 7, {})}};
    Error error;
    EXPECT_TRUE(ktx2FileBytes(etc1, KtxSupercompression::None, &error).empty());
    EXPECT_EQ(error.kind, ErrorKind::Unsupported);
    EXPECT_EQ(error.message, "KTX 2.0 has no format number for ETC1_RGB8");
    EXPECT_FALSE(ktx1FileBytes(etc1, &error).empty()) << error.message;
}
