#pragma once
// Every layout a texture's pixels can be stored in, and everything known about each: its name, its
// block size and bytes, whether it is compressed or sRGB, how GL, Vulkan (KTX 2.0 files) and DXGI
// (DDS files) number it, how an uncompressed one holds its channels, and the software decoder used
// where a driver cannot sample it. One table,
// read by the texture class, the texture files, the upload and the tools: a new layout is a row.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// With the values of the texture library's public layouts (texture2d::Texture2DPixelFormat).
enum class TextureLayout : int32_t {
    RGBA8888 = 1,
    RGBA4444,
    RGBA5551,
    RGB565,
    RGB888,
    L8,
    A8,
    LA88,
    RGB_PVRTC2,
    RGB_PVRTC4,
    RGBA_PVRTC2,
    RGBA_PVRTC4,
    ETC1_RGB8,  // 13
    ETC2_RGB8,
    ETC2_SRGB8,
    ETC2_RGB8A1,
    ETC2_SRGB8A1,
    ETC2_RGBA8,
    ETC2_SRGB8_ALPHA8,
    EAC_R11,
    EAC_RG11,
    BC1_RGB,  // 22
    BC1_SRGB,
    BC1_RGBA,
    BC1_SRGB_ALPHA,
    BC2,
    BC2_SRGB,
    BC3,
    BC3_SRGB,
    BC4,
    BC5,
    BC7,
    BC7_SRGB,
    ASTC_4x4,  // 34: each block size, then its sRGB form
    ASTC_4x4_SRGB,
    ASTC_5x4,
    ASTC_5x4_SRGB,
    ASTC_5x5,
    ASTC_5x5_SRGB,
    ASTC_6x5,
    ASTC_6x5_SRGB,
    ASTC_6x6,
    ASTC_6x6_SRGB,
    ASTC_8x5,
    ASTC_8x5_SRGB,
    ASTC_8x6,
    ASTC_8x6_SRGB,
    ASTC_8x8,
    ASTC_8x8_SRGB,
    ASTC_10x5,
    ASTC_10x5_SRGB,
    ASTC_10x6,
    ASTC_10x6_SRGB,
    ASTC_10x8,
    ASTC_10x8_SRGB,
    ASTC_10x10,
    ASTC_10x10_SRGB,
    ASTC_12x10,
    ASTC_12x10_SRGB,
    ASTC_12x12,
    ASTC_12x12_SRGB,  // 61
    SRGB8_ALPHA8,     // 62: RGBA8888 and RGB888 holding sRGB-encoded colour
    SRGB8,
    // Deep colour: half and full floats, packed floats, 16-bit unsigned normalised.
    RGBA16F = 64,
    RGB16F,
    RG16F,
    R16F,
    RGBA32F,
    R11F_G11F_B10F,
    RGB9_E5,
    RGBA16,
    RGB16,  // 72
};

inline constexpr int32_t kFirstTextureLayout = 1;
// Values between the first and the last that no layout has are left out of the table.
inline constexpr int32_t kLastTextureLayout = static_cast<int32_t>(TextureLayout::RGB16);

enum class LayoutFamily : uint8_t { Uncompressed, Pvrtc, Etc, Bc, Astc };

// Decodes one level of blocks (rows of blocks, top row first; partial blocks at the right and
// bottom edges) to RGBA8 rows of width * 4 bytes. False, writing nothing, when `size` is short of
// the level or a side is 0. One or two channels come out as GL samples them: R,0,0,255 and
// R,G,0,255.
using BlockDecoder = bool (*)(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                              uint8_t* rgba);

// A channel an uncompressed pixel stores. Luminance is one value GL samples as red, green and blue.
enum class PixelChannel : uint8_t { Red, Green, Blue, Alpha, Luminance };

// Where one channel sits in an uncompressed pixel read as one little-endian number of
// bytesPerBlock bytes: the 16-bit layouts by their fields of the word, the byte layouts byte by
// byte (shift 0 is the first byte).
struct ChannelBits {
    PixelChannel channel;
    uint8_t shift;  // its lowest bit
    uint8_t bits;

    constexpr uint32_t mask() const { return ((1u << bits) - 1) << shift; }
};

// How an uncompressed layout's channels hold their values: unsigned normalised integers, IEEE
// floats of 16 or 32 bits, the unsigned small floats of R11F_G11F_B10F (5 exponent bits, then 6 or
// 5 of mantissa) or RGB9_E5's three 9-bit mantissas and one 5-bit exponent they share (its top five
// bits, which the fields leave out).
enum class ChannelEncoding : uint8_t { Unorm, Float, PackedFloat, SharedExponent };

// An uncompressed layout's channels, lowest bits first.
struct PixelChannels {
    uint8_t count;
    ChannelBits fields[4];
    ChannelEncoding encoding = ChannelEncoding::Unorm;
    // The format GL is handed the rows in when it is not the internal format (the sized deep
    // layouts: GL_RGBA, GL_RGB, GL_RG, GL_RED); 0 when it is.
    uint32_t glPixelFormat = 0;

    constexpr std::span<const ChannelBits> all() const { return {fields, count}; }
    // Null when the layout has no such channel.
    constexpr const ChannelBits* find(PixelChannel channel) const {
        for (const ChannelBits& f : all())
            if (f.channel == channel) return &f;
        return nullptr;
    }
};

struct TextureLayoutFacts {
    TextureLayout layout;
    const char* name;  // "RGBA8888", "ETC2_RGBA8", "ASTC_6x6_SRGB"
    LayoutFamily family;
    uint8_t blockWidth;     // 1 when uncompressed
    uint8_t blockHeight;    // 1 when uncompressed
    uint8_t bytesPerBlock;  // bytes a pixel when uncompressed
    uint8_t minBlocks;      // blocks a level takes at least, each way (PVRTC: 2)
    bool srgb;              // colour stored sRGB-encoded
    bool alpha;             // holds an alpha channel
    uint32_t glFormat;      // internal format; also the pixel format when uncompressed and linear
    uint32_t glType;        // 0 when compressed
    uint32_t vkFormat;      // 0 when Vulkan has none
    uint32_t dxgiFormat;    // 0 when DXGI has none
    BlockDecoder decode;  // compressed layouts only: to RGBA8, where the driver cannot sample them
    const PixelChannels* channels;  // uncompressed layouts only: how a pixel holds its channels

    constexpr bool compressed() const { return family != LayoutFamily::Uncompressed; }
    // Deep colour: more than 8 bits a channel, or floats. Channel masks and the 8-bit packing
    // leave these out.
    constexpr bool deep() const {
        return channels && (channels->encoding != ChannelEncoding::Unorm || bytesPerBlock > 4);
    }
    // The format uncompressed rows are handed to GL in.
    constexpr uint32_t glPixelFormat() const {
        return channels && channels->glPixelFormat ? channels->glPixelFormat : glFormat;
    }
};

std::span<const TextureLayoutFacts> textureLayouts();
// Null for a value that names no layout.
const TextureLayoutFacts* textureLayoutFacts(int32_t value);
inline const TextureLayoutFacts& textureLayoutFacts(TextureLayout layout) {
    return *textureLayoutFacts(static_cast<int32_t>(layout));
}
// The uncompressed sRGB layouts' pixels are handed to GL as this format (GL_RGBA, GL_RGB); 0 for
// any other layout.
uint32_t srgbPixelFormat(const TextureLayoutFacts& facts);
// The linear layout an uncompressed sRGB one holds its bytes as (RGBA8888, RGB888), and back;
// null where there is none.
const TextureLayoutFacts* linearTwin(const TextureLayoutFacts& facts);
const TextureLayoutFacts* srgbTwin(const TextureLayoutFacts& facts);

// The compressed layout GL names by this internal format, or null.
const TextureLayoutFacts* compressedLayoutForGLFormat(uint32_t internalFormat);

// Bytes one level of width x height pixels takes: rows tightly packed, or whole blocks (at least
// minBlocks each way). 64-bit, so no side up to 2^32 overflows it.
uint64_t textureLevelBytes(const TextureLayoutFacts& facts, uint32_t width, uint32_t height);
inline uint64_t textureLevelBytes(TextureLayout layout, uint32_t width, uint32_t height) {
    return textureLevelBytes(textureLayoutFacts(layout), width, height);
}

// A side of level `level` of a chain: each level halves it, down to 1.
constexpr uint32_t textureLevelSide(uint32_t side, uint32_t level) {
    return level >= 32 ? 1 : std::max<uint32_t>(side >> level, 1);
}
// Levels in a full chain from width x height down to 1 x 1 (1 for an empty level 0).
constexpr uint32_t textureChainLevels(uint32_t width, uint32_t height) {
    return static_cast<uint32_t>(std::bit_width(std::max({width, height, 1u})));
}

}  // namespace platform
