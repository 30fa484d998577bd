#include "formats/blocks/BcDecoder.h"

#include <cstring>

#include "formats/blocks/BlockRows.h"

namespace platform {
namespace {

inline uint32_t read16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
inline uint32_t read32(const uint8_t* p) {
    return read16(p) | read16(p + 2) << 16;
}
inline uint64_t read48(const uint8_t* p) {
    return uint64_t(read32(p)) | uint64_t(read16(p + 4)) << 32;
}

inline uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}
inline void store(uint8_t* out, uint32_t texel) {
    std::memcpy(out, &texel, 4);
}

// A point between two 8-bit endpoints, `weight` in 256ths of the way to the second, truncated.
inline uint32_t lerp(uint32_t from, uint32_t to, uint32_t weight) {
    return (from * (256 - weight) + to * weight) >> 8;
}

enum class ColourMode { Opaque, PunchThrough, FourColour };

// The four colours of a BC1 colour block as packed RGBA (alpha 255), and its 2-bit indices.
// The 5- and 6-bit endpoints widen by repeating their top bits. The format asks for the exact
// thirds between the widened endpoints; Mesa's driver weighs them in 256ths (85 and 170, so a
// third of the way from 0 to 140 reads 47, not 46), and rounds the three-colour midpoint. We
// follow the driver, so a texture looks the same decoded here or there.
struct ColourBlock {
    uint32_t palette[4];
    uint32_t indices;
};

ColourBlock colourBlock(const uint8_t* block, ColourMode mode) {
    const uint32_t c0 = read16(block), c1 = read16(block + 2);
    const uint32_t r0 = (c0 >> 11) << 3 | (c0 >> 13), g0 = ((c0 >> 5) & 63) << 2 | ((c0 >> 9) & 3),
                   b0 = (c0 & 31) << 3 | ((c0 >> 2) & 7);
    const uint32_t r1 = (c1 >> 11) << 3 | (c1 >> 13), g1 = ((c1 >> 5) & 63) << 2 | ((c1 >> 9) & 3),
                   b1 = (c1 & 31) << 3 | ((c1 >> 2) & 7);
    ColourBlock out;
    out.palette[0] = pack(r0, g0, b0, 255);
    out.palette[1] = pack(r1, g1, b1, 255);
    if (c0 > c1 || mode == ColourMode::FourColour) {
        out.palette[2] = pack(lerp(r0, r1, 85), lerp(g0, g1, 85), lerp(b0, b1, 85), 255);
        out.palette[3] = pack(lerp(r0, r1, 170), lerp(g0, g1, 170), lerp(b0, b1, 170), 255);
    } else {
        out.palette[2] = pack((r0 + r1 + 1) / 2, (g0 + g1 + 1) / 2, (b0 + b1 + 1) / 2, 255);
        out.palette[3] = mode == ColourMode::PunchThrough ? 0 : pack(0, 0, 0, 255);
    }
    out.indices = read32(block + 4);
    return out;
}

template <ColourMode Mode>
void decodeColourBlock(const uint8_t* block, uint8_t* out, size_t stride) {
    const ColourBlock c = colourBlock(block, Mode);
    for (uint32_t y = 0; y < 4; ++y, out += stride)
        for (uint32_t x = 0; x < 4; ++x)
            store(out + x * 4, c.palette[(c.indices >> (2 * (4 * y + x))) & 3]);
}

// The eight values of an interpolated single-channel block (BC3's alpha, BC4 and BC5's channels),
// and its 3-bit indices. Six-value blocks (first endpoint not above the second) end in 0 and 255.
// The points between are weighted in 256ths, i * 255 / 7 (or / 5) truncated, as the driver does.
struct ChannelBlock {
    uint8_t values[8];
    uint64_t indices;
};

ChannelBlock channelBlock(const uint8_t* block) {
    const uint32_t e0 = block[0], e1 = block[1];
    ChannelBlock out;
    out.values[0] = uint8_t(e0);
    out.values[1] = uint8_t(e1);
    if (e0 > e1) {
        for (uint32_t i = 1; i < 7; ++i) out.values[i + 1] = uint8_t(lerp(e0, e1, i * 255 / 7));
    } else {
        for (uint32_t i = 1; i < 5; ++i) out.values[i + 1] = uint8_t(lerp(e0, e1, i * 255 / 5));
        out.values[6] = 0;
        out.values[7] = 255;
    }
    out.indices = read48(block + 2);
    return out;
}

// Puts the channel block's values in byte `channel` of each texel already written.
void overlayChannel(const uint8_t* block, uint32_t channel, uint8_t* out, size_t stride) {
    const ChannelBlock c = channelBlock(block);
    for (uint32_t y = 0; y < 4; ++y, out += stride)
        for (uint32_t x = 0; x < 4; ++x)
            out[x * 4 + channel] = c.values[(c.indices >> (3 * (4 * y + x))) & 7];
}

void decodeBc2Block(const uint8_t* block, uint8_t* out, size_t stride) {
    decodeColourBlock<ColourMode::FourColour>(block + 8, out, stride);
    const uint64_t alpha = uint64_t(read32(block)) | uint64_t(read32(block + 4)) << 32;
    for (uint32_t y = 0; y < 4; ++y, out += stride)
        for (uint32_t x = 0; x < 4; ++x)
            out[x * 4 + 3] = uint8_t(((alpha >> (4 * (4 * y + x))) & 15) * 17);
}

void decodeBc3Block(const uint8_t* block, uint8_t* out, size_t stride) {
    decodeColourBlock<ColourMode::FourColour>(block + 8, out, stride);
    overlayChannel(block, 3, out, stride);
}

void decodeBc4Block(const uint8_t* block, uint8_t* out, size_t stride) {
    const ChannelBlock c = channelBlock(block);
    for (uint32_t y = 0; y < 4; ++y, out += stride)
        for (uint32_t x = 0; x < 4; ++x)
            store(out + x * 4, pack(c.values[(c.indices >> (3 * (4 * y + x))) & 7], 0, 0, 255));
}

void decodeBc5Block(const uint8_t* block, uint8_t* out, size_t stride) {
    const ChannelBlock r = channelBlock(block), g = channelBlock(block + 8);
    for (uint32_t y = 0; y < 4; ++y, out += stride) {
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t shift = 3 * (4 * y + x);
            store(out + x * 4, pack(r.values[(r.indices >> shift) & 7],
                                    g.values[(g.indices >> shift) & 7], 0, 255));
        }
    }
}

}  // namespace

bool decodeBc1(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height, uint8_t* rgba) {
    return decodeBlockRows<4, 4, 8>(blocks, size, width, height, rgba,
                                    decodeColourBlock<ColourMode::Opaque>);
}

bool decodeBc1Alpha(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                    uint8_t* rgba) {
    return decodeBlockRows<4, 4, 8>(blocks, size, width, height, rgba,
                                    decodeColourBlock<ColourMode::PunchThrough>);
}

bool decodeBc2(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height, uint8_t* rgba) {
    return decodeBlockRows<4, 4, 16>(blocks, size, width, height, rgba, decodeBc2Block);
}

bool decodeBc3(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height, uint8_t* rgba) {
    return decodeBlockRows<4, 4, 16>(blocks, size, width, height, rgba, decodeBc3Block);
}

bool decodeBc4(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height, uint8_t* rgba) {
    return decodeBlockRows<4, 4, 8>(blocks, size, width, height, rgba, decodeBc4Block);
}

bool decodeBc5(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height, uint8_t* rgba) {
    return decodeBlockRows<4, 4, 16>(blocks, size, width, height, rgba, decodeBc5Block);
}

}  // namespace platform
