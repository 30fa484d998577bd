#include "formats/blocks/EtcDecoder.h"

#include <cstring>

#include "formats/blocks/BlockRows.h"

namespace platform {
namespace {

// Blocks are big-endian; texel (x, y) of a block is index x * 4 + y (columns first).
inline uint64_t readBig64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return v;
}

inline uint8_t clamp255(int v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}
inline uint32_t packClamped(int r, int g, int b) {
    return pack(clamp255(r), clamp255(g), clamp255(b), 255);
}
inline void store(uint8_t* out, uint32_t texel) {
    std::memcpy(out, &texel, 4);
}

inline int extend4(uint32_t v) {
    return int(v << 4 | v);
}
inline int extend5(uint32_t v) {
    return int(v << 3 | v >> 2);
}
inline int extend6(uint32_t v) {
    return int(v << 2 | v >> 4);
}
inline int extend7(uint32_t v) {
    return int(v << 1 | v >> 6);
}
inline uint32_t bits(uint32_t word, uint32_t low, uint32_t count) {
    return (word >> low) & ((1u << count) - 1);
}

// The luminance modifiers by table codeword: +small, +large, -small, -large, in the order of the
// texel's (msb, lsb) index.
constexpr int kModifiers[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                                  {18, 60}, {24, 80}, {33, 106}, {47, 183}};
// T and H mode distances.
constexpr int kDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};

enum class Etc { One, Two, PunchThrough };

// The 2-bit index of each texel (x * 4 + y), from the low word.
inline uint32_t texelIndex(uint32_t low, uint32_t texel) {
    return ((low >> (16 + texel)) & 1) << 1 | ((low >> texel) & 1);
}

// A block where each texel picks one of four colours (T and H modes).
void paint(uint32_t low, const uint32_t colours[4], uint8_t* out, size_t stride) {
    for (uint32_t y = 0; y < 4; ++y, out += stride)
        for (uint32_t x = 0; x < 4; ++x) store(out + x * 4, colours[texelIndex(low, x * 4 + y)]);
}

void decodeSubBlocks(uint32_t high, uint32_t low, const int base[2][3], bool transparentMiddle,
                     uint8_t* out, size_t stride) {
    const bool flip = high & 1;
    uint32_t palette[2][4];
    for (int s = 0; s < 2; ++s) {
        const auto& m = kModifiers[bits(high, s == 0 ? 5 : 2, 3)];
        // Punch-through blocks without the opaque bit lose the small modifier, and index 2
        // (the negative small one) becomes transparent black.
        const int small = transparentMiddle ? 0 : m[0];
        const int deltas[4] = {small, m[1], -small, -m[1]};
        for (int i = 0; i < 4; ++i)
            palette[s][i] =
                packClamped(base[s][0] + deltas[i], base[s][1] + deltas[i], base[s][2] + deltas[i]);
        if (transparentMiddle) palette[s][2] = 0;
    }
    for (uint32_t y = 0; y < 4; ++y, out += stride) {
        for (uint32_t x = 0; x < 4; ++x) {
            const int s = flip ? y >= 2 : x >= 2;
            store(out + x * 4, palette[s][texelIndex(low, x * 4 + y)]);
        }
    }
}

void decodeT(uint32_t high, uint32_t low, bool transparent, uint8_t* out, size_t stride) {
    const int r1 = extend4(bits(high, 27, 2) << 2 | bits(high, 24, 2));
    const int g1 = extend4(bits(high, 20, 4)), b1 = extend4(bits(high, 16, 4));
    const int r2 = extend4(bits(high, 12, 4)), g2 = extend4(bits(high, 8, 4));
    const int b2 = extend4(bits(high, 4, 4));
    const int d = kDistances[bits(high, 2, 2) << 1 | (high & 1)];
    uint32_t colours[4] = {packClamped(r1, g1, b1), packClamped(r2 + d, g2 + d, b2 + d),
                           packClamped(r2, g2, b2), packClamped(r2 - d, g2 - d, b2 - d)};
    if (transparent) colours[2] = 0;
    paint(low, colours, out, stride);
}

void decodeH(uint32_t high, uint32_t low, bool transparent, uint8_t* out, size_t stride) {
    const uint32_t r1 = bits(high, 27, 4), g1 = bits(high, 24, 3) << 1 | bits(high, 20, 1);
    const uint32_t b1 = bits(high, 19, 1) << 3 | bits(high, 15, 3);
    const uint32_t r2 = bits(high, 11, 4), g2 = bits(high, 7, 4), b2 = bits(high, 3, 4);
    // The distance's lowest bit is whether the first colour orders at or above the second.
    const uint32_t order = (r1 << 8 | g1 << 4 | b1) >= (r2 << 8 | g2 << 4 | b2);
    const int d = kDistances[bits(high, 2, 1) << 2 | (high & 1) << 1 | order];
    const int R1 = extend4(r1), G1 = extend4(g1), B1 = extend4(b1);
    const int R2 = extend4(r2), G2 = extend4(g2), B2 = extend4(b2);
    uint32_t colours[4] = {packClamped(R1 + d, G1 + d, B1 + d), packClamped(R1 - d, G1 - d, B1 - d),
                           packClamped(R2 + d, G2 + d, B2 + d),
                           packClamped(R2 - d, G2 - d, B2 - d)};
    if (transparent) colours[2] = 0;
    paint(low, colours, out, stride);
}

void decodePlanar(uint32_t high, uint32_t low, uint8_t* out, size_t stride) {
    const int ro = extend6(bits(high, 25, 6));
    const int go = extend7(bits(high, 24, 1) << 6 | bits(high, 17, 6));
    const int bo = extend6(bits(high, 16, 1) << 5 | bits(high, 11, 2) << 3 | bits(high, 7, 3));
    const int rh = extend6(bits(high, 2, 5) << 1 | (high & 1));
    const int gh = extend7(bits(low, 25, 7)), bh = extend6(bits(low, 19, 6));
    const int rv = extend6(bits(low, 13, 6)), gv = extend7(bits(low, 6, 7));
    const int bv = extend6(bits(low, 0, 6));
    for (int y = 0; y < 4; ++y, out += stride) {
        for (int x = 0; x < 4; ++x) {
            store(out + x * 4, packClamped((x * (rh - ro) + y * (rv - ro) + 4 * ro + 2) >> 2,
                                           (x * (gh - go) + y * (gv - go) + 4 * go + 2) >> 2,
                                           (x * (bh - bo) + y * (bv - bo) + 4 * bo + 2) >> 2));
        }
    }
}

template <Etc Kind>
void decodeColourBlock(const uint8_t* block, uint8_t* out, size_t stride) {
    const uint64_t word = readBig64(block);
    const uint32_t high = uint32_t(word >> 32), low = uint32_t(word);
    const bool differentialBit = high & 2;
    // Punch-through blocks are always differential: the bit says whether they are opaque.
    const bool differential = Kind == Etc::PunchThrough || differentialBit;
    const bool transparent = Kind == Etc::PunchThrough && !differentialBit;
    int base[2][3];
    if (!differential) {
        for (int c = 0; c < 3; ++c) {
            base[0][c] = extend4(bits(high, 28 - 8 * c, 4));
            base[1][c] = extend4(bits(high, 24 - 8 * c, 4));
        }
        decodeSubBlocks(high, low, base, false, out, stride);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        const int first = int(bits(high, 27 - 8 * c, 5));
        const int delta = int(bits(high, 24 - 8 * c, 3) ^ 4) - 4;
        const int second = first + delta;
        if (Kind != Etc::One && (second < 0 || second > 31)) {
            // An out-of-range channel selects the mode: red T, green H, blue planar.
            if (c == 0)
                decodeT(high, low, transparent, out, stride);
            else if (c == 1)
                decodeH(high, low, transparent, out, stride);
            else
                decodePlanar(high, low, out, stride);
            return;
        }
        base[0][c] = extend5(uint32_t(first));
        // ETC1 leaves a second colour outside 0..31 undefined; the driver widens it as it is and
        // keeps the low 8 bits (32 reads 8, below 0 reads 255), and so do we.
        base[1][c] = (second * 8 | second >> 2) & 255;
    }
    decodeSubBlocks(high, low, base, transparent, out, stride);
}

// The EAC modifiers by table index.
constexpr int kEacModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8}};

// An 8-bit EAC alpha block: the value of each of the eight indices, and the indices.
void eacAlphaValues(const uint8_t* block, uint8_t values[8]) {
    const int base = block[0], multiplier = block[1] >> 4;
    const int* modifiers = kEacModifiers[block[1] & 15];
    for (int i = 0; i < 8; ++i) values[i] = clamp255(base + modifiers[i] * multiplier);
}

// An 11-bit EAC value as an 8-bit framebuffer shows it.
//
// GL reads the 11-bit value v as v / 2047, which would round to (v * 255 + 1023) / 2047. Mesa's
// driver reads it as v / 2048 (the value moved to the top of 16 bits), rounded: one lower for 127
// of the 2048 values (261 shows 32, not 33). A texture must look the same decoded here or in the
// driver, so we follow the driver; the difference is never more than one.
uint8_t elevenTo8(int v) {
    return uint8_t((uint32_t(v) * 255 + 1024) >> 11);
}

void eac11Values(const uint8_t* block, uint8_t values[8]) {
    const int base = block[0] * 8 + 4, multiplier = block[1] >> 4;
    const int* modifiers = kEacModifiers[block[1] & 15];
    // A zero multiplier steps by an eighth of the others' unit.
    const int step = multiplier == 0 ? 1 : multiplier * 8;
    for (int i = 0; i < 8; ++i) {
        int v = base + modifiers[i] * step;
        v = v < 0 ? 0 : v > 2047 ? 2047 : v;
        values[i] = elevenTo8(v);
    }
}

inline uint64_t eacIndices(const uint8_t* block) {
    return readBig64(block) & 0xFFFFFFFFFFFFull;
}
inline uint32_t eacIndex(uint64_t indices, uint32_t x, uint32_t y) {
    return uint32_t(indices >> (45 - 3 * (x * 4 + y))) & 7;
}

void decodeRgbaBlock(const uint8_t* block, uint8_t* out, size_t stride) {
    decodeColourBlock<Etc::Two>(block + 8, out, stride);
    uint8_t values[8];
    eacAlphaValues(block, values);
    const uint64_t indices = eacIndices(block);
    for (uint32_t y = 0; y < 4; ++y, out += stride)
        for (uint32_t x = 0; x < 4; ++x) out[x * 4 + 3] = values[eacIndex(indices, x, y)];
}

void decodeR11Block(const uint8_t* block, uint8_t* out, size_t stride) {
    uint8_t values[8];
    eac11Values(block, values);
    const uint64_t indices = eacIndices(block);
    for (uint32_t y = 0; y < 4; ++y, out += stride)
        for (uint32_t x = 0; x < 4; ++x)
            store(out + x * 4, pack(values[eacIndex(indices, x, y)], 0, 0, 255));
}

void decodeRg11Block(const uint8_t* block, uint8_t* out, size_t stride) {
    uint8_t red[8], green[8];
    eac11Values(block, red);
    eac11Values(block + 8, green);
    const uint64_t r = eacIndices(block), g = eacIndices(block + 8);
    for (uint32_t y = 0; y < 4; ++y, out += stride)
        for (uint32_t x = 0; x < 4; ++x)
            store(out + x * 4, pack(red[eacIndex(r, x, y)], green[eacIndex(g, x, y)], 0, 255));
}

}  // namespace

bool decodeEtc1(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                uint8_t* rgba) {
    return decodeBlockRows<4, 4, 8>(blocks, size, width, height, rgba, decodeColourBlock<Etc::One>);
}

bool decodeEtc2Rgb(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                   uint8_t* rgba) {
    return decodeBlockRows<4, 4, 8>(blocks, size, width, height, rgba, decodeColourBlock<Etc::Two>);
}

bool decodeEtc2RgbPunchthrough(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                               uint8_t* rgba) {
    return decodeBlockRows<4, 4, 8>(blocks, size, width, height, rgba,
                                    decodeColourBlock<Etc::PunchThrough>);
}

bool decodeEtc2Rgba(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                    uint8_t* rgba) {
    return decodeBlockRows<4, 4, 16>(blocks, size, width, height, rgba, decodeRgbaBlock);
}

bool decodeEacR11(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                  uint8_t* rgba) {
    return decodeBlockRows<4, 4, 8>(blocks, size, width, height, rgba, decodeR11Block);
}

bool decodeEacRg11(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                   uint8_t* rgba) {
    return decodeBlockRows<4, 4, 16>(blocks, size, width, height, rgba, decodeRg11Block);
}

}  // namespace platform
