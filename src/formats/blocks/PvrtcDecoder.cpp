#include "formats/blocks/PvrtcDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "core/PowerOfTwo.h"
#include "formats/layouts/TextureLayouts.h"

namespace platform {
namespace {

static_assert(std::endian::native == std::endian::little,
              "blocks are read and pixels written as little-endian words");

constexpr uint32_t kBlockHeight = 4;

// Colours travel as four 16-bit lanes (R, G, B, A), two pixels to a vector, so each step of the
// blend handles every channel of two pixels. No lane ever exceeds 2040.
using Lanes = uint16_t __attribute__((vector_size(16)));
using Words = uint64_t __attribute__((vector_size(16)));
using Bytes = uint8_t __attribute__((vector_size(8)));

constexpr uint64_t lanes(uint64_t r, uint64_t g, uint64_t b, uint64_t a) {
    return r | g << 16 | b << 32 | a << 48;
}
inline Lanes pair(uint64_t first, uint64_t second) {
    return std::bit_cast<Lanes>(Words{first, second});
}
inline Lanes splat(uint64_t colour) {
    return pair(colour, colour);
}

// A pixel's modulation entry: colour B's weight in eighths, plus flags.
constexpr uint8_t kWeightMask = 0x0F;
constexpr uint8_t kPunchThrough = 0x10;  // alpha becomes 0
// 2bpp pixels without a stored sample take their weight from stored neighbours.
constexpr uint8_t kInterpolateMask = 0x60;
constexpr uint8_t kInterpolateAll = 0x20;
constexpr uint8_t kInterpolateVertical = 0x40;
constexpr uint8_t kInterpolateHorizontal = 0x60;

// Entries for a 2-bit code, by the block's mode flag M.
constexpr uint8_t kCodeEntries[2][4] = {{0, 3, 5, 8}, {0, 4, 4 | kPunchThrough, 8}};

// An entry (without interpolation flags) as lanes: the weight in every channel, and the mask
// that clears alpha for punch-through.
struct EntryLanes {
    uint64_t weight;
    uint64_t keep;
};
constexpr std::array<EntryLanes, 32> kEntryLanes = [] {
    std::array<EntryLanes, 32> table{};
    for (uint32_t entry = 0; entry < table.size(); ++entry) {
        const uint64_t w = entry & kWeightMask;
        table[entry] = {lanes(w, w, w, w),
                        (entry & kPunchThrough) ? lanes(0xFF, 0xFF, 0xFF, 0) : ~uint64_t{0}};
    }
    return table;
}();

struct Block {
    // Colours A and B as R5 G5 B5 lanes with the 4-bit alpha doubled, which lets one formula
    // bring all four lanes to 8 bits (see toUnorm8).
    uint64_t a;
    uint64_t b;
    bool interpolates;       // 2bpp: some entries need their neighbours
    uint8_t modulation[32];  // one entry per pixel, row-major, 4x4 (4bpp) or 8x4 (2bpp)
};

constexpr uint32_t expand4(uint32_t c) {
    return (c << 1) | (c >> 3);
}
constexpr uint32_t expand3(uint32_t c) {
    return (c << 2) | (c >> 1);
}
// 3-bit alpha gains a zero bit; opaque colours have alpha 0xF. Both are then doubled.
constexpr uint32_t kOpaqueAlpha = 15 << 1;
constexpr uint32_t alpha3(uint32_t a) {
    return a << 2;
}

// `bits` is the low half of the colour word; bit 0 there is the mode flag, not colour.
inline uint64_t unpackColourA(uint32_t bits) {
    if (bits & 0x8000) {
        return lanes((bits >> 10) & 31, (bits >> 5) & 31, expand4((bits >> 1) & 15), kOpaqueAlpha);
    }
    return lanes(expand4((bits >> 8) & 15), expand4((bits >> 4) & 15), expand3((bits >> 1) & 7),
                 alpha3((bits >> 12) & 7));
}

inline uint64_t unpackColourB(uint32_t bits) {
    if (bits & 0x8000) return lanes((bits >> 10) & 31, (bits >> 5) & 31, bits & 31, kOpaqueAlpha);
    return lanes(expand4((bits >> 8) & 15), expand4((bits >> 4) & 15), expand4(bits & 15),
                 alpha3((bits >> 12) & 7));
}

void unpackModulation4(uint32_t bits, bool mode, uint8_t* out) {
    const uint8_t* entries = kCodeEntries[mode];
    for (int i = 0; i < 16; ++i) out[i] = entries[(bits >> (2 * i)) & 3];
}

// Answers whether any entry needs interpolation.
bool unpackModulation2(uint32_t bits, bool mode, uint8_t* out) {
    if (!mode) {
        for (int i = 0; i < 32; ++i) out[i] = ((bits >> i) & 1) ? 8 : 0;
        return false;
    }
    // M = 1 stores 2-bit samples on the checkerboard where x ^ y is even. Public decoders disagree
    // on their weights; we take the Khronos Data Format reading: they use the punch-through table
    // of 4bpp M = 1 (0, 4, 4, 8), so a stored 10 is a half blend with alpha 0. Interpolated pixels
    // carry only an averaged weight, never the punch-through flag.
    const bool directional = bits & 1;
    const uint8_t missing = !directional               ? kInterpolateAll
                            : (bits & (1u << 20)) != 0 ? kInterpolateVertical
                                                       : kInterpolateHorizontal;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool stored = ((x ^ y) & 1) == 0;
            out[y * 8 + x] =
                stored ? kCodeEntries[1][(bits >> (8 * y + 2 * (x >> 1))) & 3] : missing;
        }
    }
    // The flags take the low bit of two samples: (0, 0) always, (4, 2) in the directional layout.
    // The remaining bit stands for 00 or 11.
    out[0] = (bits & 2) ? 8 : 0;
    if (directional) out[2 * 8 + 4] = (bits & (1u << 21)) ? 8 : 0;
    return true;
}

template <int kBlockWidth>
void unpackRow(const uint8_t* data, uint32_t by, uint32_t blocksWide, uint32_t blocksHigh,
               Block* row) {
    for (uint32_t bx = 0; bx < blocksWide; ++bx) {
        uint64_t word;
        std::memcpy(&word, data + size_t{8} * pvrtcBlockIndex(bx, by, blocksWide, blocksHigh), 8);
        const auto modulation = static_cast<uint32_t>(word);
        const auto colours = static_cast<uint32_t>(word >> 32);
        const bool mode = colours & 1;
        Block& block = row[bx];
        block.a = unpackColourA(colours & 0xFFFF);
        block.b = unpackColourB(colours >> 16);
        if constexpr (kBlockWidth == 4) {
            unpackModulation4(modulation, mode, block.modulation);
            block.interpolates = false;
        } else {
            block.interpolates = unpackModulation2(modulation, mode, block.modulation);
        }
    }
}

// Bilinear sums to 8 bits. 4bpp sums are 5.4 fixed point (C/2 + C/64), alpha 4.4 (C + C/16);
// 2bpp 5.5 (C/4 + C/128) and 4.5 (C/2 + C/32). With alpha doubled, both lane kinds share the
// first term, and multiplying alpha by 2 once more gives it the right second term.
template <int kBlockWidth>
inline Lanes toUnorm8(Lanes sum) {
    constexpr int kFraction = kBlockWidth == 4 ? 4 : 5;
    const Lanes alphaTwice = {1, 1, 1, 2, 1, 1, 1, 2};
    return (sum >> (kFraction - 3)) + ((sum * alphaTwice) >> (kFraction + 2));
}

// Eight pixels' entries in one word, a byte each; weight sums stay below 64, so bytes never carry.
constexpr uint64_t bytes(uint8_t each) {
    return 0x0101010101010101ull * each;
}

// 0xFF in each byte of `kinds` (interpolation flags only) that equals `kind`, else 0.
constexpr uint64_t bytesEqual(uint64_t kinds, uint8_t kind) {
    const uint64_t differ = kinds ^ bytes(kind);  // only bits 5 and 6 of a byte can be set
    const uint64_t nonZero = (differ | differ << 1) & bytes(0x40);
    return ((nonZero ^ bytes(0x40)) >> 6) * 0xFF;
}

// A 2-bit block may mark its entries as averages of their neighbours' weights: across, along or
// around. Replaces each marked entry of the 8 x 4 area by its average.
inline void interpolateEntries(const Block* const quad[4], uint8_t (&entries)[4][8]) {
    // Weights of rows 1..6 of the 2x2 blocks (16 x 8 pixels). The area is rows 2..5, columns
    // 4..11, so its neighbours all lie in these rows and columns 3..12.
    uint8_t grid[6][16];
    for (int row = 0; row < 6; ++row) {
        const int gy = row + 1;
        const Block* const* blocks = quad + (gy >> 2) * 2;
        std::memcpy(grid[row], blocks[0]->modulation + (gy & 3) * 8, 8);
        std::memcpy(grid[row] + 8, blocks[1]->modulation + (gy & 3) * 8, 8);
    }
    auto weights = [&grid](int row, int gx) {
        uint64_t eight;
        std::memcpy(&eight, &grid[row][gx], 8);
        return eight & bytes(kWeightMask);
    };
    // Every candidate average for a whole row of eight at once; each pixel's kind picks one.
    for (int yr = 0; yr < 4; ++yr) {
        const int row = yr + 1;
        const uint64_t left = weights(row, 3), right = weights(row, 5);
        const uint64_t up = weights(row - 1, 4), down = weights(row + 1, 4);
        const uint64_t across = ((left + right + bytes(1)) >> 1) & bytes(0x7F);
        const uint64_t along = ((up + down + bytes(1)) >> 1) & bytes(0x7F);
        const uint64_t around = ((left + right + up + down + bytes(2)) >> 2) & bytes(0x3F);
        uint64_t own;
        std::memcpy(&own, entries[yr], 8);
        const uint64_t kind = own & bytes(kInterpolateMask);
        own = (own & ~bytes(kInterpolateMask)) | (around & bytesEqual(kind, kInterpolateAll)) |
              (along & bytesEqual(kind, kInterpolateVertical)) |
              (across & bytesEqual(kind, kInterpolateHorizontal));
        std::memcpy(entries[yr], &own, 8);
    }
}

// Fills the modulation entries of the kBlockWidth x 4 pixels of an area (see decodeArea).
template <int kBlockWidth>
void gatherEntries(const Block* const quad[4], uint8_t (&entries)[4][kBlockWidth]) {
    constexpr int kHalf = kBlockWidth / 2;
    for (int yr = 0; yr < 4; ++yr) {
        const int half = yr < 2 ? 0 : 2;
        const int offset = ((yr + 2) & 3) * kBlockWidth;
        std::memcpy(entries[yr], quad[half]->modulation + offset + kHalf, kHalf);
        std::memcpy(entries[yr] + kHalf, quad[half + 1]->modulation + offset, kHalf);
    }
    if constexpr (kBlockWidth == 8) {
        if (quad[0]->interpolates || quad[1]->interpolates || quad[2]->interpolates ||
            quad[3]->interpolates)
            interpolateEntries(quad, entries);
    }
}

// Decodes the kBlockWidth x 4 pixels whose colours all come from the same 2x2 blocks: quad holds
// top-left, top-right, bottom-left, bottom-right. Those blocks also hold these pixels' modulation.
// (x0, y0) is the area's top-left pixel; coordinates wrap at the texture's edges.
template <int kBlockWidth>
void decodeArea(const Block* const quad[4], uint32_t x0, uint32_t y0, uint32_t width,
                uint32_t height, Lanes opaqueAlpha, uint8_t* out) {
    constexpr int kPairs = kBlockWidth / 2;
    uint8_t entries[4][kBlockWidth];
    gatherEntries<kBlockWidth>(quad, entries);

    // Colour at (xr, yr) = left(yr) * (kBlockWidth - xr) + right(yr) * xr, where left and right
    // blend each column's two blocks by yr; each pair of pixels starts at row 0 and steps down by
    // a constant. Steps may be negative per lane: wrap-around arithmetic keeps every sum exact.
    Lanes sumA[kPairs], sumB[kPairs], stepA[kPairs], stepB[kPairs];
    for (int p = 0; p < kPairs; ++p) {
        const auto x = static_cast<uint16_t>(2 * p), next = static_cast<uint16_t>(2 * p + 1);
        const Lanes right = {x, x, x, x, next, next, next, next};
        const Lanes left = uint16_t{kBlockWidth} - right;
        sumA[p] = (splat(quad[0]->a) * left + splat(quad[1]->a) * right) * 4;
        sumB[p] = (splat(quad[0]->b) * left + splat(quad[1]->b) * right) * 4;
        stepA[p] = (splat(quad[2]->a) - splat(quad[0]->a)) * left +
                   (splat(quad[3]->a) - splat(quad[1]->a)) * right;
        stepB[p] = (splat(quad[2]->b) - splat(quad[0]->b)) * left +
                   (splat(quad[3]->b) - splat(quad[1]->b)) * right;
    }
    for (uint32_t yr = 0; yr < 4; ++yr) {
        uint8_t* row = out + size_t{(y0 + yr) & (height - 1)} * width * 4;
        for (int p = 0; p < kPairs; ++p) {
            const EntryLanes& first = kEntryLanes[entries[yr][2 * p]];
            const EntryLanes& second = kEntryLanes[entries[yr][2 * p + 1]];
            const Lanes a = toUnorm8<kBlockWidth>(sumA[p]);
            const Lanes b = toUnorm8<kBlockWidth>(sumB[p]);
            // (a * (8 - w) + b * w) / 8, lane-wise.
            Lanes blend = ((a << 3) + (b - a) * pair(first.weight, second.weight)) >> 3;
            blend = (blend & pair(first.keep, second.keep)) | opaqueAlpha;
            const Bytes rgba = __builtin_convertvector(blend, Bytes);
            // Pairs start at even x, so a pair never straddles the wrap.
            std::memcpy(row + size_t{(x0 + 2 * p) & (width - 1)} * 4, &rgba, sizeof rgba);
            sumA[p] += stepA[p];
            sumB[p] += stepB[p];
        }
    }
}

// Decodes a texture of at least 2x2 blocks straight into `out`.
template <int kBlockWidth>
bool decodeBlocks(const uint8_t* data, uint32_t width, uint32_t height, bool opaque, uint8_t* out) {
    const uint32_t blocksWide = width / kBlockWidth, blocksHigh = height / kBlockHeight;
    // Only two block rows are live at a time; row 0 is kept for the wrap at the bottom edge.
    std::unique_ptr<Block[]> rows(new (std::nothrow) Block[size_t{3} * blocksWide]);
    if (!rows) return false;
    Block* const first = rows.get();
    Block* const spare[2] = {first + blocksWide, first + 2 * blocksWide};
    auto rowOf = [&](uint32_t by) { return by == 0 ? first : spare[(by - 1) & 1]; };

    const Lanes opaqueAlpha = splat(opaque ? lanes(0, 0, 0, 0xFF) : 0);
    unpackRow<kBlockWidth>(data, 0, blocksWide, blocksHigh, first);
    for (uint32_t by = 0; by < blocksHigh; ++by) {
        const uint32_t below = (by + 1) & (blocksHigh - 1);
        if (below != 0) unpackRow<kBlockWidth>(data, below, blocksWide, blocksHigh, rowOf(below));
        const Block* top = rowOf(by);
        const Block* bottom = rowOf(below);
        for (uint32_t bx = 0; bx < blocksWide; ++bx) {
            const uint32_t right = (bx + 1) & (blocksWide - 1);
            const Block* const quad[4] = {top + bx, top + right, bottom + bx, bottom + right};
            decodeArea<kBlockWidth>(quad, bx * kBlockWidth + kBlockWidth / 2,
                                    by * kBlockHeight + kBlockHeight / 2, width, height,
                                    opaqueAlpha, out);
        }
    }
    return true;
}

bool validSide(uint32_t side) {
    return side <= kMaxPvrtcSide && isPowerOfTwo(side);
}

// Spreads the low 16 bits of v to the even bit positions.
uint32_t spreadBits(uint32_t v) {
    v &= 0xFFFF;
    v = (v | (v << 8)) & 0x00FF00FF;
    v = (v | (v << 4)) & 0x0F0F0F0F;
    v = (v | (v << 2)) & 0x33333333;
    v = (v | (v << 1)) & 0x55555555;
    return v;
}

}  // namespace

size_t pvrtcDataSize(PvrtcBitsPerPixel bpp, uint32_t width, uint32_t height) {
    return size_t(textureLevelBytes(
        bpp == PvrtcBitsPerPixel::Four ? TextureLayout::RGBA_PVRTC4 : TextureLayout::RGBA_PVRTC2,
        width, height));
}

uint32_t pvrtcBlockIndex(uint32_t bx, uint32_t by, uint32_t blocksWide, uint32_t blocksHigh) {
    const uint32_t common = std::min(blocksWide, blocksHigh);
    if (common == 0) return 0;
    const int shared = std::countr_zero(common);  // bits interleaved from each coordinate
    const uint32_t low = common - 1;
    // The smaller side's coordinate has no bits above `shared`, so OR picks the larger side's.
    return spreadBits(by & low) | spreadBits(bx & low) << 1 | ((bx | by) >> shared) << (2 * shared);
}

bool decodePvrtc(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                 PvrtcBitsPerPixel bpp, bool opaque, uint8_t* rgbaOut) {
    if (!data || !rgbaOut || !validSide(width) || !validSide(height)) return false;
    if (size < pvrtcDataSize(bpp, width, height)) return false;
    const bool four = bpp == PvrtcBitsPerPixel::Four;
    // Textures under 2x2 blocks are decoded at that size and cropped.
    const uint32_t fullWidth = std::max(width, four ? 8u : 16u);
    const uint32_t fullHeight = std::max(height, 8u);
    auto decode = [&](uint8_t* out) {
        return four ? decodeBlocks<4>(data, fullWidth, fullHeight, opaque, out)
                    : decodeBlocks<8>(data, fullWidth, fullHeight, opaque, out);
    };
    if (fullWidth == width && fullHeight == height) return decode(rgbaOut);

    const size_t fullRow = size_t{fullWidth} * 4;
    std::unique_ptr<uint8_t[]> full(new (std::nothrow) uint8_t[fullRow * fullHeight]);
    if (!full || !decode(full.get())) return false;
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(rgbaOut + size_t{y} * width * 4, full.get() + y * fullRow, size_t{width} * 4);
    }
    return true;
}

}  // namespace platform
