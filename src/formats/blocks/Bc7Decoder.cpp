/*
 * Decodes BC7 blocks: decodeBc7 has the shared row walk call decodeBlock for each 16-byte block.
 * Fields have no markers, so decodeBlock must take them from a BitReader in exactly the stored
 * order, with widths from the mode's table entry. It then widens the endpoints to 8 bits and
 * blends a pair of them for each texel.
 */
#include "formats/blocks/Bc7Decoder.h"

#include <cstring>

#include "formats/blocks/Bc7Tables.h"
#include "formats/blocks/BlockRows.h"

namespace platform {
namespace {

using namespace bc7;

// The block's 128 bits, read from the lowest up.
class BitReader {
public:
    // On a little-endian host this puts the first byte in the lowest bits of low_, which is the
    // order take() counts in.
    explicit BitReader(const uint8_t* block) {
        std::memcpy(&low_, block, 8);
        std::memcpy(&high_, block + 8, 8);
    }
    // A field may straddle the two halves: 4 bits at position 62 are the top 2 of low_ joined to
    // the lowest 2 of high_. A count of 0 gives 0 and moves nothing, so fields a mode lacks need
    // no test.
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

// Writes 16 bytes in each of four rows, stride apart, so the target can be the image itself or a
// small tile.
void decodeBlock(const uint8_t* block, uint8_t* out, size_t stride) {
    // This must come before the bit scan, as __builtin_ctz is undefined for 0. Any other byte
    // gives a mode from 0 to 7, within kModes.
    if (block[0] == 0) {
        for (uint32_t y = 0; y < 4; ++y, out += stride) std::memset(out, 0, 16);
        return;
    }
    const uint32_t modeNumber = uint32_t(__builtin_ctz(block[0]));
    const Mode& mode = kModes[modeNumber];
    BitReader reader(block);
    // The mode is the count of zero bits before the first 1, so both are skipped: a first byte of
    // 0x40 means mode 6 and uses 7 bits.
    reader.take(modeNumber + 1);
    const uint32_t partition = reader.take(mode.partitionBits);
    const uint32_t rotation = reader.take(mode.rotationBits);
    const uint32_t selector = reader.take(mode.selectorBits);

    // endpoints[subset][end][channel], channel 3 alpha.
    uint32_t endpoints[3][2][4];
    const uint32_t subsets = mode.subsets;
    // Channel is the outer loop because the block stores every red value, then every green, then
    // every blue.
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t s = 0; s < subsets; ++s)
            for (uint32_t e = 0; e < 2; ++e) endpoints[s][e][c] = reader.take(mode.colourBits);
    for (uint32_t s = 0; s < subsets; ++s)
        for (uint32_t e = 0; e < 2; ++e)
            endpoints[s][e][3] = mode.alphaBits ? reader.take(mode.alphaBits) : 255;

    uint32_t colourBits = mode.colourBits, alphaBits = mode.alphaBits;
    // P-bits follow all the endpoint values and add a lowest bit to each channel. In mode 0, a
    // 4-bit 9 with P-bit 1 becomes the 5-bit 19, which widens to 156.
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
            // Without stored alpha the value is already 255, and widening it from 0 bits would
            // spoil it.
            if (alphaBits) endpoints[s][e][3] = widen(endpoints[s][e][3], alphaBits);
        }
    }

    // Both maps hold only subsets 0 to 2, which keeps the lookups in anchors and endpoints within
    // their three entries.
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
        // Each subset's anchor texel stores one bit less, its top bit being 0. Mode 6 thus spends
        // 3 + 15 * 4 = 63 bits here, ending exactly at bit 128.
        primary[i] = uint8_t(reader.take(mode.indexBits - (i == anchors[s])));
    }
    // Only modes 4 and 5 have a second set, and both have one subset, so texel 0 is the sole
    // anchor. In other modes secondary stays unset and is not read, since their selector is 0.
    if (mode.secondaryIndexBits)
        for (uint32_t i = 0; i < 16; ++i)
            secondary[i] = uint8_t(reader.take(mode.secondaryIndexBits - (i == 0)));

    // Colour takes the secondary indices when the selector says so, alpha the other set.
    const bool swapSets = selector != 0;
    const uint8_t* colourIndices = swapSets ? secondary : primary;
    const uint8_t* alphaIndices = mode.secondaryIndexBits && !swapSets ? secondary : primary;
    // Weights must match the width of the set chosen: in mode 4 with the selector set, colour uses
    // 3-bit indices and alpha 2-bit ones.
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
            // Rotation 1, 2 or 3 exchanges alpha with red, green or blue. It comes after blending,
            // because the stored channels, not the final ones, decide which index set applies.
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
