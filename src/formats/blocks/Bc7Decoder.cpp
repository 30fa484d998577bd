#include "formats/blocks/Bc7Decoder.h"

#include <cstring>

#include "formats/blocks/BlockRows.h"

namespace platform {
namespace {

struct Mode {
    uint8_t subsets, partitionBits, rotationBits, selectorBits, colourBits, alphaBits;
    uint8_t endpointPBits, sharedPBits, indexBits, secondaryIndexBits;
};
constexpr Mode kModes[8] = {{3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
                            {3, 6, 0, 0, 5, 0, 0, 0, 2, 0}, {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
                            {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
                            {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0}};

// Subset of each texel (2 bits per texel, texel y * 4 + x from the low bits) by partition number.
constexpr uint32_t kTwoSubsets[64] = {
    0x50505050, 0x40404040, 0x54545454, 0x54505040, 0x50404000, 0x55545450, 0x55545040, 0x54504000,
    0x50400000, 0x55555450, 0x55544000, 0x54400000, 0x55555440, 0x55550000, 0x55555500, 0x55000000,
    0x55150100, 0x00004054, 0x15010000, 0x00405054, 0x00004050, 0x15050100, 0x05010000, 0x40505054,
    0x00404050, 0x05010100, 0x14141414, 0x05141450, 0x01155440, 0x00555500, 0x15014054, 0x05414150,
    0x44444444, 0x55005500, 0x11441144, 0x05055050, 0x05500550, 0x11114444, 0x41144114, 0x44111144,
    0x15055054, 0x01055040, 0x05041050, 0x05455150, 0x14414114, 0x50050550, 0x41411414, 0x00141400,
    0x00041504, 0x00105410, 0x10541000, 0x04150400, 0x50410514, 0x41051450, 0x05415014, 0x14054150,
    0x41050514, 0x41505014, 0x40011554, 0x54150140, 0x50505500, 0x00555050, 0x15151010, 0x54540404};
constexpr uint32_t kThreeSubsets[64] = {
    0xAA685050, 0x6A5A5040, 0x5A5A4200, 0x5450A0A8, 0xA5A50000, 0xA0A05050, 0x5555A0A0, 0x5A5A5050,
    0xAA550000, 0xAA555500, 0xAAAA5500, 0x90909090, 0x94949494, 0xA4A4A4A4, 0xA9A59450, 0x2A0A4250,
    0xA5945040, 0x0A425054, 0xA5A5A500, 0x55A0A0A0, 0xA8A85454, 0x6A6A4040, 0xA4A45000, 0x1A1A0500,
    0x0050A4A4, 0xAAA59090, 0x14696914, 0x69691400, 0xA08585A0, 0xAA821414, 0x50A4A450, 0x6A5A0200,
    0xA9A58000, 0x5090A0A8, 0xA8A09050, 0x24242424, 0x00AA5500, 0x24924924, 0x24499224, 0x50A50A50,
    0x500AA550, 0xAAAA4444, 0x66660000, 0xA5A0A5A0, 0x50A050A0, 0x69286928, 0x44AAAA44, 0x66666600,
    0xAA444444, 0x54A854A8, 0x95809580, 0x96969600, 0xA85454A8, 0x80959580, 0xAA141414, 0x96960000,
    0xAAAA1414, 0xA05050A0, 0xA0A5A5A0, 0x96000000, 0x40804080, 0xA9A8A9A8, 0xAAAAAA44, 0x2A4A5254};

// The anchor texel of the second subset of two, and of the second and third subsets of three.
constexpr uint8_t kAnchorTwo[64] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                                    15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2,
                                    15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,
                                    6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15};
constexpr uint8_t kAnchorThreeSecond[64] = {
    3,  3,  15, 15, 8, 3,  15, 15, 8,  8,  6, 6,  6, 5,  3, 3,  3,  3,  8,  15, 3,  3,
    6,  10, 5,  8,  8, 6,  8,  5,  15, 15, 8, 15, 3, 5,  6, 10, 8,  15, 15, 3,  15, 5,
    15, 15, 15, 15, 3, 15, 5,  5,  5,  8,  5, 10, 5, 10, 8, 13, 15, 12, 3,  3};
constexpr uint8_t kAnchorThreeThird[64] = {
    15, 8, 8, 3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,
    15, 8, 3, 15, 6,  10, 15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15,
    3,  6, 6, 8,  15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8};

// Interpolation weights in 64ths, by index width.
constexpr uint8_t kWeights2[4] = {0, 21, 43, 64};
constexpr uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

inline const uint8_t* weightsFor(uint32_t indexBits) {
    return indexBits == 2 ? kWeights2 : indexBits == 3 ? kWeights3 : kWeights4;
}

// The block's 128 bits, read from the lowest up.
class BitReader {
public:
    explicit BitReader(const uint8_t* block) {
        std::memcpy(&low_, block, 8);
        std::memcpy(&high_, block + 8, 8);
    }
    uint32_t take(uint32_t count) {
        uint64_t v;
        if (position_ >= 64)
            v = high_ >> (position_ - 64);
        else if (position_ + count <= 64)
            v = low_ >> position_;
        else
            v = low_ >> position_ | high_ << (64 - position_);
        position_ += count;
        return uint32_t(v) & ((1u << count) - 1);
    }

private:
    uint64_t low_, high_;
    uint32_t position_ = 0;
};

// An endpoint of `bits` bits (its P-bit already below them) widened to 8 by repeating its top.
inline uint32_t widen(uint32_t value, uint32_t bits) {
    value <<= 8 - bits;
    return value | value >> bits;
}

inline uint32_t interpolate(uint32_t e0, uint32_t e1, uint32_t weight) {
    return ((64 - weight) * e0 + weight * e1 + 32) >> 6;
}

void decodeBlock(const uint8_t* block, uint8_t* out, size_t stride) {
    if (block[0] == 0) {
        for (uint32_t y = 0; y < 4; ++y, out += stride) std::memset(out, 0, 16);
        return;
    }
    const uint32_t modeNumber = uint32_t(__builtin_ctz(block[0]));
    const Mode& mode = kModes[modeNumber];
    BitReader reader(block);
    reader.take(modeNumber + 1);
    const uint32_t partition = reader.take(mode.partitionBits);
    const uint32_t rotation = reader.take(mode.rotationBits);
    const uint32_t selector = reader.take(mode.selectorBits);

    // endpoints[subset][end][channel], channel 3 alpha.
    uint32_t endpoints[3][2][4];
    const uint32_t subsets = mode.subsets;
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t s = 0; s < subsets; ++s)
            for (uint32_t e = 0; e < 2; ++e) endpoints[s][e][c] = reader.take(mode.colourBits);
    for (uint32_t s = 0; s < subsets; ++s)
        for (uint32_t e = 0; e < 2; ++e)
            endpoints[s][e][3] = mode.alphaBits ? reader.take(mode.alphaBits) : 255;

    uint32_t colourBits = mode.colourBits, alphaBits = mode.alphaBits;
    if (mode.endpointPBits || mode.sharedPBits) {
        uint32_t pBits[3][2];
        for (uint32_t s = 0; s < subsets; ++s) {
            if (mode.endpointPBits) {
                pBits[s][0] = reader.take(1);
                pBits[s][1] = reader.take(1);
            } else {
                pBits[s][0] = pBits[s][1] = reader.take(1);
            }
        }
        for (uint32_t s = 0; s < subsets; ++s) {
            for (uint32_t e = 0; e < 2; ++e) {
                for (uint32_t c = 0; c < 3; ++c)
                    endpoints[s][e][c] = endpoints[s][e][c] << 1 | pBits[s][e];
                if (alphaBits) endpoints[s][e][3] = endpoints[s][e][3] << 1 | pBits[s][e];
            }
        }
        ++colourBits;
        if (alphaBits) ++alphaBits;
    }
    for (uint32_t s = 0; s < subsets; ++s) {
        for (uint32_t e = 0; e < 2; ++e) {
            for (uint32_t c = 0; c < 3; ++c)
                endpoints[s][e][c] = widen(endpoints[s][e][c], colourBits);
            if (alphaBits) endpoints[s][e][3] = widen(endpoints[s][e][3], alphaBits);
        }
    }

    const uint32_t subsetMap = subsets == 2   ? kTwoSubsets[partition]
                               : subsets == 3 ? kThreeSubsets[partition]
                                              : 0;
    uint32_t anchors[3] = {0, 0, 0};
    if (subsets == 2) anchors[1] = kAnchorTwo[partition];
    if (subsets == 3) {
        anchors[1] = kAnchorThreeSecond[partition];
        anchors[2] = kAnchorThreeThird[partition];
    }
    uint8_t primary[16], secondary[16];
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t s = (subsetMap >> (2 * i)) & 3;
        primary[i] = uint8_t(reader.take(mode.indexBits - (i == anchors[s])));
    }
    if (mode.secondaryIndexBits)
        for (uint32_t i = 0; i < 16; ++i)
            secondary[i] = uint8_t(reader.take(mode.secondaryIndexBits - (i == 0)));

    // Colour takes the secondary indices when the selector says so, alpha the other set.
    const bool swapSets = selector != 0;
    const uint8_t* colourIndices = swapSets ? secondary : primary;
    const uint8_t* alphaIndices = mode.secondaryIndexBits && !swapSets ? secondary : primary;
    const uint8_t* colourWeights = weightsFor(swapSets ? mode.secondaryIndexBits : mode.indexBits);
    const uint8_t* alphaWeights =
        weightsFor(mode.secondaryIndexBits && !swapSets ? mode.secondaryIndexBits : mode.indexBits);

    for (uint32_t y = 0; y < 4; ++y, out += stride) {
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t i = y * 4 + x;
            const uint32_t(&e)[2][4] = endpoints[(subsetMap >> (2 * i)) & 3];
            const uint32_t cw = colourWeights[colourIndices[i]], aw = alphaWeights[alphaIndices[i]];
            uint8_t texel[4] = {uint8_t(interpolate(e[0][0], e[1][0], cw)),
                                uint8_t(interpolate(e[0][1], e[1][1], cw)),
                                uint8_t(interpolate(e[0][2], e[1][2], cw)),
                                uint8_t(interpolate(e[0][3], e[1][3], aw))};
            if (rotation) {
                const uint8_t swapped = texel[rotation - 1];
                texel[rotation - 1] = texel[3];
                texel[3] = swapped;
            }
            std::memcpy(out + x * 4, texel, 4);
        }
    }
}

}  // namespace

bool decodeBc7(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height, uint8_t* rgba) {
    return decodeBlockRows<4, 4, 16>(blocks, size, width, height, rgba, decodeBlock);
}

}  // namespace platform
