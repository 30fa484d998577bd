#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/blocks/PvrtcDecoder.h"

using namespace platform;

namespace {

constexpr auto kFour = PvrtcBitsPerPixel::Four;
constexpr auto kTwo = PvrtcBitsPerPixel::Two;

// 16-bit colour fields as they sit in a block (colour A's bit 0 is the mode flag, added by word).
uint16_t opaqueA(uint32_t r5, uint32_t g5, uint32_t b4) {
    return uint16_t(0x8000 | r5 << 10 | g5 << 5 | b4 << 1);
}
uint16_t translucentA(uint32_t a3, uint32_t r4, uint32_t g4, uint32_t b3) {
    return uint16_t(a3 << 12 | r4 << 8 | g4 << 4 | b3 << 1);
}
uint16_t opaqueB(uint32_t r5, uint32_t g5, uint32_t b5) {
    return uint16_t(0x8000 | r5 << 10 | g5 << 5 | b5);
}
uint16_t translucentB(uint32_t a3, uint32_t r4, uint32_t g4, uint32_t b4) {
    return uint16_t(a3 << 12 | r4 << 8 | g4 << 4 | b4);
}

uint64_t word(uint32_t modulation, bool mode, uint16_t colourA, uint16_t colourB) {
    return modulation | uint64_t(colourA | (mode ? 1 : 0)) << 32 | uint64_t(colourB) << 48;
}

uint32_t blockWidth(PvrtcBitsPerPixel bpp) {
    return bpp == kFour ? 4 : 8;
}

// Compressed data for a texture, each block's word chosen by its block coordinates.
std::vector<uint8_t> texture(PvrtcBitsPerPixel bpp, uint32_t width, uint32_t height,
                             const std::function<uint64_t(uint32_t, uint32_t)>& blockAt) {
    std::vector<uint8_t> data(pvrtcDataSize(bpp, width, height));
    const uint32_t blocksWide = std::max(width, bpp == kFour ? 8u : 16u) / blockWidth(bpp);
    const uint32_t blocksHigh = std::max(height, 8u) / 4;
    EXPECT_EQ(data.size(), size_t{blocksWide} * blocksHigh * 8);
    for (uint32_t by = 0; by < blocksHigh; ++by) {
        for (uint32_t bx = 0; bx < blocksWide; ++bx) {
            const uint64_t value = blockAt(bx, by);
            const size_t at = size_t{8} * pvrtcBlockIndex(bx, by, blocksWide, blocksHigh);
            for (int i = 0; i < 8; ++i) data[at + i] = uint8_t(value >> (8 * i));
        }
    }
    return data;
}

using Rgba = std::array<uint8_t, 4>;

struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    Rgba at(uint32_t x, uint32_t y) const {
        const uint8_t* p = &rgba[(size_t{y} * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// Decodes from a buffer of exactly the data's size, so reading past it trips ASan.
Image decode(const std::vector<uint8_t>& data, uint32_t width, uint32_t height,
             PvrtcBitsPerPixel bpp, bool opaque = false) {
    Image image{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
    EXPECT_TRUE(
        decodePvrtc(data.data(), data.size(), width, height, bpp, opaque, image.rgba.data()));
    return image;
}

// Black-to-white blend at a weight in eighths.
uint8_t gray(int weight) {
    return uint8_t(255 * weight / 8);
}

uint8_t fiveTo8(uint32_t v) {
    return uint8_t(v << 3 | v >> 2);
}

}  // namespace

TEST(Pvrtc, BlockIndexInterleavesYLowThenAppendsTheLongerSide) {
    struct Case {
        uint32_t bx, by, wide, high, index;
    };
    for (const Case& c : std::vector<Case>{
             {13, 2, 16, 4, 54},  // the published check value
             {1, 0, 2, 2, 2},
             {0, 1, 2, 2, 1},
             {3, 3, 4, 4, 15},
             {2, 13, 4, 16, 57},  // taller than wide: y's top bits follow
             {5, 0, 8, 1, 5},
             {0, 0, 1, 1, 0},
         }) {
        EXPECT_EQ(pvrtcBlockIndex(c.bx, c.by, c.wide, c.high), c.index)
            << c.bx << "," << c.by << " in " << c.wide << "x" << c.high;
    }
}

TEST(Pvrtc, DataSizeCountsWholeBlocks) {
    struct Case {
        PvrtcBitsPerPixel bpp;
        uint32_t width, height;
        size_t bytes;
    };
    for (const Case& c : std::vector<Case>{
             {kFour, 1, 1, 32},
             {kFour, 2, 2, 32},
             {kFour, 4, 4, 32},
             {kFour, 8, 8, 32},
             {kFour, 16, 8, 64},
             {kFour, 8, 1, 32},
             {kFour, 1024, 1024, 524288},
             {kTwo, 1, 1, 32},
             {kTwo, 2, 2, 32},
             {kTwo, 4, 4, 32},
             {kTwo, 8, 8, 32},
             {kTwo, 16, 8, 32},
             {kTwo, 32, 8, 64},
             {kTwo, 1024, 1024, 262144},
         }) {
        EXPECT_EQ(pvrtcDataSize(c.bpp, c.width, c.height), c.bytes)
            << int(c.bpp) << "bpp " << c.width << "x" << c.height;
    }
}

// Colour A and B hold the same colour, so every weight must give it back exactly; the expected
// bytes follow the expansion rules (4 -> 5 bits and 3 -> 5 bits by replication, 3-bit alpha + 0).
TEST(Pvrtc, SolidColoursDecodeToTheirExpandedValuesInEveryMode) {
    struct Colour {
        const char* name;
        uint16_t a, b;
        bool opaque;
        Rgba expected;
    };
    const std::vector<Colour> colours{
        {"opaque", opaqueA(31, 16, 0b1010), opaqueB(31, 16, 0b10101), false, {255, 132, 173, 255}},
        {"translucent",
         translucentA(5, 0b1001, 0b0110, 0b110),
         translucentB(5, 0b1001, 0b0110, 0b1101),
         false,
         {156, 99, 222, 170}},
        {"translucent, top alpha",
         translucentA(7, 0b1111, 0, 0b001),
         translucentB(7, 0b1111, 0, 0b0010),
         false,
         {255, 0, 33, 238}},
        {"translucent in an RGB format",
         translucentA(5, 0b1001, 0b0110, 0b110),
         translucentB(5, 0b1001, 0b0110, 0b1101),
         true,
         {156, 99, 222, 255}},
    };
    // Modulation patterns with every code except punch-through.
    struct Mode {
        const char* name;
        PvrtcBitsPerPixel bpp;
        bool mode;
        uint32_t modulation;
    };
    const std::vector<Mode> modes{
        {"4bpp M=0", kFour, false, 0xE4E4E4E4},
        {"4bpp M=1", kFour, true, 0xD1D1D1D1},
        {"2bpp M=0", kTwo, false, 0xA5A5A5A5},
        {"2bpp M=1 four-way", kTwo, true, 0x7C7C7C7C},
        {"2bpp M=1 vertical", kTwo, true, 0x7D7D7D7D},
        {"2bpp M=1 horizontal", kTwo, true, 0xCDCDCDCD},
    };
    for (const Colour& colour : colours) {
        for (const Mode& mode : modes) {
            SCOPED_TRACE(std::string(colour.name) + ", " + mode.name);
            const auto data = texture(mode.bpp, 16, 16, [&](uint32_t, uint32_t) {
                return word(mode.modulation, mode.mode, colour.a, colour.b);
            });
            const Image image = decode(data, 16, 16, mode.bpp, colour.opaque);
            int wrong = 0;
            for (uint32_t y = 0; y < 16; ++y) {
                for (uint32_t x = 0; x < 16; ++x) wrong += image.at(x, y) != colour.expected;
            }
            EXPECT_EQ(wrong, 0) << "first pixel " << ::testing::PrintToString(image.at(0, 0));
        }
    }
}

// A black, B white, the same block everywhere: each pixel shows its modulation weight directly.
TEST(Pvrtc, FourBppModulationWeights) {
    // Pixel column x within each block carries code x: 00, 01, 10, 11.
    const uint32_t codesByColumn = 0xE4E4E4E4;
    struct Case {
        bool mode, opaque;
        std::array<Rgba, 4> columns;
    };
    for (const Case& c : std::vector<Case>{
             {false,
              false,
              {{{0, 0, 0, 255}, {95, 95, 95, 255}, {159, 159, 159, 255}, {255, 255, 255, 255}}}},
             {true,
              false,
              {{{0, 0, 0, 255}, {127, 127, 127, 255}, {127, 127, 127, 0}, {255, 255, 255, 255}}}},
             // The RGB formats have no alpha to punch through.
             {true,
              true,
              {{{0, 0, 0, 255}, {127, 127, 127, 255}, {127, 127, 127, 255}, {255, 255, 255, 255}}}},
         }) {
        SCOPED_TRACE(::testing::Message() << "M=" << c.mode << " opaque=" << c.opaque);
        const auto data = texture(kFour, 8, 8, [&](uint32_t, uint32_t) {
            return word(codesByColumn, c.mode, opaqueA(0, 0, 0), opaqueB(31, 31, 31));
        });
        const Image image = decode(data, 8, 8, kFour, c.opaque);
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                EXPECT_EQ(image.at(x, y), c.columns[x % 4]) << x << "," << y;
            }
        }
    }
}

TEST(Pvrtc, TwoBppModulation) {
    // Weights in eighths per pixel of each 8x4 block.
    using Grid = std::array<std::array<int, 8>, 4>;
    struct Case {
        const char* name;
        bool mode;
        uint32_t modulation;
        Grid weights;
        std::array<int, 2> punched;  // a pixel whose alpha is 0, or {-1, -1}
    };
    const std::vector<Case> cases{
        // One bit per pixel, row-major.
        {"M=0",
         false,
         0xFF00F00F,
         {{{8, 8, 8, 8, 0, 0, 0, 0},
           {0, 0, 0, 0, 8, 8, 8, 8},
           {0, 0, 0, 0, 0, 0, 0, 0},
           {8, 8, 8, 8, 8, 8, 8, 8}}},
         {-1, -1}},
        // Stored samples (x ^ y even): row 0 codes 01 but (0,0), whose one bit 1 means 11; row 1
        // and 3 codes 11; row 2 codes 00 but (2,2) 10, punch-through. The others average their
        // four neighbours, reaching into the blocks around: (sum + 2) / 4.
        {"M=1 four-way",
         true,
         0xFF08FF56,
         {{{8, 7, 4, 6, 4, 6, 4, 7},
           {6, 8, 6, 8, 5, 8, 5, 8},
           {0, 5, 4, 5, 0, 4, 0, 4},
           {6, 8, 6, 8, 5, 8, 5, 8}}},
         {2, 2}},
        // Flag bit 0 set, bit 20 clear: (left + right + 1) / 2. (4,2) keeps one bit (bit 21): 1.
        {"M=1 horizontal",
         true,
         0x7363DCC7,
         {{{8, 6, 4, 2, 0, 4, 8, 8},
           {4, 0, 4, 8, 6, 4, 6, 8},
           {8, 4, 0, 4, 8, 6, 4, 6},
           {6, 8, 4, 0, 4, 8, 6, 4}}},
         {-1, -1}},
        // Flag bit 0 set, bit 20 set: (up + down + 1) / 2. (4,2)'s one bit is 0.
        {"M=1 vertical",
         true,
         0x7353DCC7,
         {{{8, 4, 4, 4, 0, 6, 8, 6},
           {8, 0, 2, 8, 0, 4, 6, 8},
           {8, 4, 0, 4, 0, 6, 4, 6},
           {8, 8, 2, 0, 0, 8, 6, 4}}},
         {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = texture(kTwo, 16, 8, [&](uint32_t, uint32_t) {
            return word(c.modulation, c.mode, opaqueA(0, 0, 0), opaqueB(31, 31, 31));
        });
        const Image image = decode(data, 16, 8, kTwo);
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 16; ++x) {
                const uint8_t v = gray(c.weights[y % 4][x % 8]);
                const bool punched = int(x % 8) == c.punched[0] && int(y % 4) == c.punched[1];
                EXPECT_EQ(image.at(x, y), (Rgba{v, v, v, uint8_t(punched ? 0 : 255)}))
                    << x << "," << y;
            }
        }
    }
}

// One M=1 block with every sample 0 among M=0 blocks that are all 1 (weight 8): its edge pixels
// average in samples from the blocks left, right, above (wrapping round) and below.
TEST(Pvrtc, TwoBppInterpolationReachesIntoNeighbouringBlocks) {
    const std::array<std::array<int, 8>, 4> middle{{{0, 2, 0, 2, 0, 2, 0, 4},
                                                    {2, 0, 0, 0, 0, 0, 0, 0},
                                                    {0, 0, 0, 0, 0, 0, 0, 2},
                                                    {4, 0, 2, 0, 2, 0, 2, 0}}};
    const auto data = texture(kTwo, 32, 8, [&](uint32_t bx, uint32_t by) {
        const bool middleBlock = bx == 1 && by == 0;
        return word(middleBlock ? 0 : 0xFFFFFFFF, middleBlock, opaqueA(0, 0, 0),
                    opaqueB(31, 31, 31));
    });
    const Image image = decode(data, 32, 8, kTwo);
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            const bool inMiddle = x >= 8 && x < 16 && y < 4;
            const uint8_t v = gray(inMiddle ? middle[y][x - 8] : 8);
            EXPECT_EQ(image.at(x, y), (Rgba{v, v, v, 255})) << x << "," << y;
        }
    }
}

// Only the first column (or row) of blocks is red, the rest blue; blending reaches across the
// texture's edges, so red shows at the far side too.
TEST(Pvrtc, ColoursWrapAroundTheEdges) {
    const uint64_t red = word(0, false, opaqueA(31, 0, 0), opaqueB(31, 0, 0));
    const uint64_t blue = word(0, false, opaqueA(0, 0, 15), opaqueB(0, 0, 31));
    // Red's share of each pixel in eighths; blue has the rest.
    auto redAndBlue = [](int share) { return Rgba{gray(share), 0, gray(8 - share), 255}; };
    const std::vector<int> fourBppShares{4, 6, 8, 6, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    {
        SCOPED_TRACE("4bpp, left column");
        const Image image = decode(
            texture(kFour, 16, 16, [&](uint32_t bx, uint32_t) { return bx == 0 ? red : blue; }), 16,
            16, kFour);
        for (uint32_t y = 0; y < 16; ++y) {
            for (uint32_t x = 0; x < 16; ++x) {
                EXPECT_EQ(image.at(x, y), redAndBlue(fourBppShares[x])) << x << "," << y;
            }
        }
    }
    {
        SCOPED_TRACE("4bpp, top row");
        const Image image = decode(
            texture(kFour, 16, 16, [&](uint32_t, uint32_t by) { return by == 0 ? red : blue; }), 16,
            16, kFour);
        for (uint32_t y = 0; y < 16; ++y) {
            EXPECT_EQ(image.at(5, y), redAndBlue(fourBppShares[y])) << y;
        }
    }
    {
        SCOPED_TRACE("2bpp, left column");
        const std::vector<int> shares{4, 5, 6, 7, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
        const Image image = decode(
            texture(kTwo, 32, 8, [&](uint32_t bx, uint32_t) { return bx == 0 ? red : blue; }), 32,
            8, kTwo);
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 32; ++x) {
                EXPECT_EQ(image.at(x, y), redAndBlue(shares[x])) << x << "," << y;
            }
        }
    }
}

TEST(Pvrtc, RejectsShortDataAndBadSizesWithoutWriting) {
    struct Case {
        PvrtcBitsPerPixel bpp;
        uint32_t width, height;
        size_t size;
    };
    for (const Case& c : std::vector<Case>{
             {kFour, 8, 8, 31},
             {kTwo, 16, 8, 31},
             {kFour, 1024, 1024, 524287},
             {kFour, 4, 4, 0},
             {kFour, 0, 8, 32},
             {kFour, 8, 0, 32},
             {kFour, 12, 8, 48},
             {kTwo, 16, 24, 96},
             {kFour, 8192, 8, 32768},
         }) {
        SCOPED_TRACE(::testing::Message()
                     << int(c.bpp) << "bpp " << c.width << "x" << c.height << ", " << c.size);
        const std::vector<uint8_t> data(c.size, 0x5A);
        std::vector<uint8_t> out(64, 0xEE);
        EXPECT_FALSE(
            decodePvrtc(data.data(), data.size(), c.width, c.height, c.bpp, false, out.data()));
        EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE));
    }
    std::vector<uint8_t> out(256, 0xEE);
    EXPECT_FALSE(decodePvrtc(nullptr, 32, 8, 8, kFour, false, out.data()));
    EXPECT_EQ(out, std::vector<uint8_t>(256, 0xEE));
}

// Every block has its own colour A and weight 0; each block's centre pixel is that colour
// exactly, which pins the block order at square, wide, tall and large sizes.
TEST(Pvrtc, BlockCentresShowTheirOwnBlock) {
    auto colourOf = [](uint32_t bx, uint32_t by) {
        const uint32_t h = (bx * 0x9E3779B1u) ^ (by * 0x85EBCA77u);
        return std::array<uint32_t, 2>{(h >> 7) & 31, (h >> 19) & 31};  // red, green
    };
    struct Case {
        PvrtcBitsPerPixel bpp;
        uint32_t width, height;
    };
    for (const Case& c : std::vector<Case>{{kFour, 8, 8},
                                           {kFour, 16, 16},
                                           {kFour, 32, 8},
                                           {kFour, 8, 32},
                                           {kFour, 1024, 1024},
                                           {kTwo, 16, 16},
                                           {kTwo, 32, 8},
                                           {kTwo, 16, 64},
                                           {kTwo, 1024, 1024}}) {
        SCOPED_TRACE(::testing::Message() << int(c.bpp) << "bpp " << c.width << "x" << c.height);
        const auto data = texture(c.bpp, c.width, c.height, [&](uint32_t bx, uint32_t by) {
            const auto [r, g] = colourOf(bx, by);
            return word(0, (bx ^ by) & 1, opaqueA(r, g, 0), opaqueB(0, 0, 31));
        });
        const Image image = decode(data, c.width, c.height, c.bpp);
        const uint32_t bw = blockWidth(c.bpp);
        int wrong = 0;
        for (uint32_t by = 0; by < c.height / 4; ++by) {
            for (uint32_t bx = 0; bx < c.width / bw; ++bx) {
                const auto [r, g] = colourOf(bx, by);
                wrong +=
                    image.at(bx * bw + bw / 2, by * 4 + 2) != Rgba{fiveTo8(r), fiveTo8(g), 0, 255};
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Textures below a whole 2x2 blocks decode as the top-left of the full-size decode.
TEST(Pvrtc, SmallTexturesAreTheTopLeftOfTheirBlocks) {
    // Four blocks, red 0, 8, 16 and 24 (in fifths): pixel (0,0) lies midway between all four
    // centres in both depths, so it averages them: 12 -> 99.
    const std::array<uint32_t, 4> reds{0, 8, 16, 24};
    struct Case {
        PvrtcBitsPerPixel bpp;
        uint32_t width, height;
    };
    for (const Case& c : std::vector<Case>{{kFour, 1, 1},
                                           {kFour, 2, 2},
                                           {kFour, 4, 4},
                                           {kFour, 8, 2},
                                           {kFour, 1, 16},
                                           {kTwo, 1, 1},
                                           {kTwo, 8, 8},
                                           {kTwo, 16, 4},
                                           {kTwo, 4, 16}}) {
        SCOPED_TRACE(::testing::Message() << int(c.bpp) << "bpp " << c.width << "x" << c.height);
        const uint32_t fullWidth = std::max(c.width, c.bpp == kFour ? 8u : 16u);
        const uint32_t fullHeight = std::max(c.height, 8u);
        const auto data = texture(c.bpp, c.width, c.height, [&](uint32_t bx, uint32_t by) {
            const uint32_t r = reds[(bx & 1) + 2 * (by & 1)];
            return word(0x6C6C6C6C, by & 1, opaqueA(r, 31 - r, 5), opaqueB(r, 0, 31));
        });
        const Image small = decode(data, c.width, c.height, c.bpp);
        const Image full = decode(data, fullWidth, fullHeight, c.bpp);
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                EXPECT_EQ(small.at(x, y), full.at(x, y)) << x << "," << y;
            }
        }
        EXPECT_EQ(small.at(0, 0)[0], 99);
    }
}
