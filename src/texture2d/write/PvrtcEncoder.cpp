#include "texture2d/write/PvrtcEncoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "core/PowerOfTwo.h"
#include "formats/blocks/PvrtcDecoder.h"
#include "texture2d/write/BlockTiles.h"

namespace platform {
namespace {

constexpr uint32_t kBlockHeight = 4;

// A pixel's modulation entry, as the decoder sees it: colour B's weight in eighths (0 to 8) and
// the punch-through flag (alpha 0, weight 4).
constexpr uint8_t kWeightMask = 0x0F;
constexpr uint8_t kPunch = 0x10;
// Index of the punch-through entry among a pixel's errors, after the weights 0 to 8.
constexpr int kPunchError = 9;

// How far colours A and B start from the mean, in standard deviations along the principal axis.
constexpr double kReach = 1.0;

// 2bpp block modes: one bit a pixel, or 2-bit samples on a checkerboard with the other pixels
// averaged from their four neighbours, from those above and below, or from those beside.
enum Mode2 : uint8_t { kDirect = 0, kAround = 1, kVertical = 2, kHorizontal = 3 };

// A quantized colour: the bits it is stored as (colour A's in bits 1 to 15 of its half, B's in 0
// to 15) and its channels as the decoder blends them: R, G, B at 5 bits, alpha at 4 bits doubled.
struct Quantized {
    uint16_t bits = 0;
    uint8_t lane[4] = {};
};

constexpr uint32_t expand4(uint32_t c) {
    return (c << 1) | (c >> 3);
}
constexpr uint32_t expand3(uint32_t c) {
    return (c << 2) | (c >> 1);
}
// What a 5-bit channel of a colour all four blocks share comes out as in 8 bits (both depths).
constexpr uint32_t unorm8Of5(uint32_t c) {
    return 8 * c + c / 4;
}
// A translucent colour's 3-bit alpha, in 8 bits: 4 bits with a zero appended, times 17.
constexpr uint32_t unorm8OfAlpha3(uint32_t a) {
    return 34 * a;
}

// The code of `bits` bits whose 8-bit value is nearest `value`; `expand` takes it to 5 bits.
template <uint32_t (*expand)(uint32_t)>
uint32_t nearestCode(float value, uint32_t bits, float* got) {
    uint32_t best = 0;
    float bestDistance = 1e30f;
    for (uint32_t code = 0; code < (1u << bits); ++code) {
        const float v = float(unorm8Of5(expand(code)));
        const float d = std::fabs(v - value);
        if (d < bestDistance) {
            bestDistance = d;
            best = code;
            *got = v;
        }
    }
    return best;
}
constexpr uint32_t same(uint32_t c) {
    return c;
}

// Colour A (`isB` false) or B nearest `c` (8-bit scale), opaque (R5 G5 B4 / B5) or, when
// `translucent` is allowed, A3 R4 G4 B3 / B4, whichever errs less under `weights`.
Quantized quantize(const float c[4], bool isB, bool translucent, const float weights[4]) {
    Quantized opaque;
    float got[4];
    const uint32_t r5 = nearestCode<same>(c[0], 5, &got[0]);
    const uint32_t g5 = nearestCode<same>(c[1], 5, &got[1]);
    const uint32_t b =
        isB ? nearestCode<same>(c[2], 5, &got[2]) : nearestCode<expand4>(c[2], 4, &got[2]);
    got[3] = 255;
    opaque.bits = uint16_t(0x8000 | r5 << 10 | g5 << 5 | (isB ? b : b << 1));
    opaque.lane[0] = uint8_t(r5);
    opaque.lane[1] = uint8_t(g5);
    opaque.lane[2] = uint8_t(isB ? b : expand4(b));
    opaque.lane[3] = 30;
    if (!translucent) return opaque;
    float opaqueError = 0;
    for (int i = 0; i < 4; ++i) opaqueError += weights[i] * (got[i] - c[i]) * (got[i] - c[i]);

    Quantized clear;
    float alpha = 0;
    uint32_t a3 = 0;
    for (uint32_t a = 1; a < 8; ++a)
        if (std::fabs(float(unorm8OfAlpha3(a)) - c[3]) <
            std::fabs(float(unorm8OfAlpha3(a3)) - c[3]))
            a3 = a;
    alpha = float(unorm8OfAlpha3(a3));
    const uint32_t r4 = nearestCode<expand4>(c[0], 4, &got[0]);
    const uint32_t g4 = nearestCode<expand4>(c[1], 4, &got[1]);
    const uint32_t bt =
        isB ? nearestCode<expand4>(c[2], 4, &got[2]) : nearestCode<expand3>(c[2], 3, &got[2]);
    got[3] = alpha;
    clear.bits = uint16_t(a3 << 12 | r4 << 8 | g4 << 4 | (isB ? bt : bt << 1));
    clear.lane[0] = uint8_t(expand4(r4));
    clear.lane[1] = uint8_t(expand4(g4));
    clear.lane[2] = uint8_t(isB ? expand4(bt) : expand3(bt));
    clear.lane[3] = uint8_t(a3 << 2);
    float clearError = 0;
    for (int i = 0; i < 4; ++i) clearError += weights[i] * (got[i] - c[i]) * (got[i] - c[i]);
    return clearError < opaqueError ? clear : opaque;
}

// How many passes of modulation and refit each quality makes, and how hard it searches the
// modulation modes.
struct Effort {
    int passes;        // refits after the first choice of modulation
    int sweeps;        // least-squares sweeps over the blocks in each refit
    bool everyMode;    // 4bpp: weigh both modes in every block, not only where alpha falls
    int samplePasses;  // 2bpp: passes improving the checkerboard samples of a block
    int blockPasses;   // 2bpp: passes over all blocks choosing modes against their neighbours
    bool allModes2;    // 2bpp: weigh the directional modes too
};

Effort effortOf(texture2d::EncodeQuality quality) {
    switch (quality) {
        case texture2d::EncodeQuality::Fast:
            return {1, 2, false, 0, 1, false};
        case texture2d::EncodeQuality::Normal:
            return {3, 2, false, 1, 1, true};
        case texture2d::EncodeQuality::Best:
            return {8, 2, true, 2, 2, true};
    }
    return {3, 2, false, 1, 1, true};
}

// A picture whose alpha is only ever 0 or 255, with both: a cut-out.
bool cutOut(const uint8_t* rgba, uint32_t width, uint32_t height) {
    bool clear = false, opaque = false;
    for (size_t i = 3; i < size_t(width) * height * 4; i += 4) {
        if (rgba[i] != 0 && rgba[i] != 255) return false;
        clear |= rgba[i] == 0;
        opaque |= rgba[i] == 255;
    }
    return clear && opaque;
}

class Fit {
public:
    Fit(TextureLayout layout, const uint8_t* rgba, uint32_t width, uint32_t height,
        const texture2d::EncodeOptions& options)
        : rgba_(rgba),
          width_(width),
          height_(height),
          four_(textureLayoutFacts(layout).blockWidth == 4),
          alpha_(textureLayoutFacts(layout).alpha),
          blockWidth_(four_ ? 4 : 8),
          fullWidth_(std::max(width, 2 * blockWidth_)),
          fullHeight_(std::max(height, 2 * kBlockHeight)),
          columns_(fullWidth_ / blockWidth_),
          rows_(fullHeight_ / kBlockHeight),
          effort_(effortOf(options.quality)),
          threads_(encoderThreads(options, rows_)) {
        for (int i = 0; i < 4; ++i) weights_[i] = options.channelWeights[i];
        // The RGB layouts are opaque whatever the colours say: alpha costs nothing.
        if (!alpha_) weights_[3] = 0;
        fitsAlpha_ = alpha_ && !(four_ && cutOut(rgba, width, height));
        const size_t blocks = size_t(columns_) * rows_;
        floatA_.resize(blocks);
        floatB_.resize(blocks);
        quantA_.resize(blocks);
        quantB_.resize(blocks);
        modes_.resize(blocks);
        blockError_.resize(blocks);
        entries_.resize(size_t(fullWidth_) * fullHeight_);
        blends_.resize(entries_.size());
    }

    void encode(uint8_t* out) {
        initialColours();
        quantizeAll();
        chooseModulation();
        double best = measure();
        Saved saved = save();
        for (int pass = 0; pass < effort_.passes; ++pass) {
            for (int sweep = 0; sweep < effort_.sweeps; ++sweep)
                forEachClass([&](uint32_t bx, uint32_t by) { refit(bx, by); });
            quantizeAll();
            chooseModulation();
            const double error = measure();
            if (error < best) {
                best = error;
                saved = save();
            }
        }
        write(saved, out);
    }

private:
    struct Saved {
        std::vector<Quantized> a, b;
        std::vector<uint8_t> modes, entries;
    };

    // The picture's pixel at (x, y) of the encoded area, which repeats the picture where a side
    // is under two blocks; the RGB layouts read alpha as opaque.
    void target(uint32_t x, uint32_t y, float t[4]) const {
        const uint8_t* p = rgba_ + (size_t(y & (height_ - 1)) * width_ + (x & (width_ - 1))) * 4;
        for (int i = 0; i < 3; ++i) t[i] = p[i];
        t[3] = alpha_ ? p[3] : 255.0f;
    }

    size_t blockIndex(uint32_t bx, uint32_t by) const {
        return size_t(by & (rows_ - 1)) * columns_ + (bx & (columns_ - 1));
    }
    uint8_t& entry(uint32_t x, uint32_t y) {
        return entries_[size_t(y & (fullHeight_ - 1)) * fullWidth_ + (x & (fullWidth_ - 1))];
    }

    // The four blocks whose colours reach pixel (x, y), as the decoder picks them (top-left,
    // top-right, bottom-left, bottom-right), and their weights, which add up to 4 * blockWidth.
    void blend(uint32_t x, uint32_t y, size_t index[4], uint32_t weight[4]) const {
        const uint32_t xs = x + fullWidth_ - blockWidth_ / 2, ys = y + fullHeight_ - 2;
        const uint32_t bx = xs / blockWidth_, by = ys / kBlockHeight;
        const uint32_t xr = xs % blockWidth_, yr = ys % kBlockHeight;
        index[0] = blockIndex(bx, by);
        index[1] = blockIndex(bx + 1, by);
        index[2] = blockIndex(bx, by + 1);
        index[3] = blockIndex(bx + 1, by + 1);
        weight[0] = (blockWidth_ - xr) * (kBlockHeight - yr);
        weight[1] = xr * (kBlockHeight - yr);
        weight[2] = (blockWidth_ - xr) * yr;
        weight[3] = xr * yr;
    }

    // The 8-bit colours A and B at pixel (x, y), exactly as the decoder blends them.
    void decoded(uint32_t x, uint32_t y, int a[4], int b[4]) const {
        size_t index[4];
        uint32_t weight[4];
        blend(x, y, index, weight);
        for (int c = 0; c < 4; ++c) {
            uint32_t sa = 0, sb = 0;
            for (int k = 0; k < 4; ++k) {
                sa += weight[k] * quantA_[index[k]].lane[c];
                sb += weight[k] * quantB_[index[k]].lane[c];
            }
            // 4bpp sums are 5.4 fixed point, 2bpp 5.5; alpha is doubled, so it shifts one less.
            const int f = four_ ? 4 : 5;
            const int second = c == 3 ? f + 1 : f + 2;
            a[c] = int((sa >> (f - 3)) + (sa >> second));
            b[c] = int((sb >> (f - 3)) + (sb >> second));
        }
    }

    // The weighted error of pixel (x, y) for every entry: weights 0 to 8 (at 4bpp only those its
    // entries take), then punch-through.
    void pixelErrors(uint32_t x, uint32_t y, float errors[10]) const {
        const uint8_t* ab =
            blends_[size_t(y & (fullHeight_ - 1)) * fullWidth_ + (x & (fullWidth_ - 1))].data();
        const int a[4] = {ab[0], ab[1], ab[2], ab[3]}, b[4] = {ab[4], ab[5], ab[6], ab[7]};
        float t[4];
        target(x, y, t);
        // 4bpp entries take only these weights; 2bpp averages take any.
        static constexpr int kFourWeights[] = {0, 3, 4, 5, 8};
        static constexpr int kTwoWeights[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        for (const int w :
             four_ ? std::span<const int>(kFourWeights) : std::span<const int>(kTwoWeights)) {
            float e = 0;
            for (int c = 0; c < 4; ++c) {
                const float d = float((a[c] * 8 + (b[c] - a[c]) * w) >> 3) - t[c];
                e += weights_[c] * d * d;
            }
            errors[w] = e;
        }
        float e = 0;
        for (int c = 0; c < 3; ++c) {
            const float d = float((a[c] + b[c]) >> 1) - t[c];
            e += weights_[c] * d * d;
        }
        errors[kPunchError] = e + (alpha_ ? weights_[3] * t[3] * t[3] : errors[4] - e);
    }

    // Calls fn(bx, by) for every block, rows shared out among the threads.
    template <typename Fn>
    void forEachBlock(Fn&& fn) {
        forEachBlockRow(threads_, rows_, [&](uint32_t by) {
            for (uint32_t bx = 0; bx < columns_; ++bx) fn(bx, by);
        });
    }
    // As forEachBlock, in four rounds of blocks none of which touch: a block's update reads its
    // neighbours, which are never in its own round, so the order blocks are taken in within a
    // round (and how many threads take them) changes nothing.
    template <typename Fn>
    void forEachClass(Fn&& fn) {
        for (uint32_t round = 0; round < 4; ++round) {
            const uint32_t cx = round & 1, cy = round >> 1;
            forEachBlockRow(threads_, rows_ / 2, [&](uint32_t r) {
                for (uint32_t bx = cx; bx < columns_; bx += 2) fn(bx, 2 * r + cy);
            });
        }
    }

    // The pixels reached by block (bx, by)'s colours: those within one block's size of its
    // centre, with the weight the block's colour takes in each (out of 1).
    template <typename Fn>
    void forEachReached(uint32_t bx, uint32_t by, Fn&& fn) const {
        const int cx = int(bx * blockWidth_ + blockWidth_ / 2), cy = int(by * kBlockHeight + 2);
        const int bw = int(blockWidth_), bh = int(kBlockHeight);
        const float scale = 1.0f / float(bw * bh);
        for (int dy = -(bh - 1); dy <= bh - 1; ++dy)
            for (int dx = -(bw - 1); dx <= bw - 1; ++dx) {
                const float w = float((bw - std::abs(dx)) * (bh - std::abs(dy))) * scale;
                fn(uint32_t(cx + dx + int(fullWidth_)), uint32_t(cy + dy + int(fullHeight_)), w);
            }
    }

    // The pixels reached by block (bx, by)'s colours, as forEachReached, with the blocks that
    // blend into each among the block and its neighbours: fn(x, y, c, top, left, w), where c is
    // the block's own weight there, [top][left] the top-left of the four in a 3 x 3
    // neighbourhood (the block at [1][1]) and w their weights (top-left, top-right, bottom-left,
    // bottom-right), each out of 1.
    template <typename Fn>
    void forEachNear(uint32_t bx, uint32_t by, Fn&& fn) const {
        const int bw = int(blockWidth_), bh = int(kBlockHeight);
        const float scale = 1.0f / float(bw * bh);
        const int cx = int(bx) * bw + bw / 2, cy = int(by) * bh + 2;
        for (int dy = -(bh - 1); dy <= bh - 1; ++dy) {
            const int top = dy < 0 ? 0 : 1, yr = dy < 0 ? bh + dy : dy;
            for (int dx = -(bw - 1); dx <= bw - 1; ++dx) {
                const int left = dx < 0 ? 0 : 1, xr = dx < 0 ? bw + dx : dx;
                const float w[4] = {float((bw - xr) * (bh - yr)) * scale,
                                    float(xr * (bh - yr)) * scale, float((bw - xr) * yr) * scale,
                                    float(xr * yr) * scale};
                const float c = float((bw - std::abs(dx)) * (bh - std::abs(dy))) * scale;
                fn(uint32_t(cx + dx + int(fullWidth_)), uint32_t(cy + dy + int(fullHeight_)), c,
                   top, left, w);
            }
        }
    }

    // Where colours A and B start: both at the mean of the pixels a block reaches (weighed as
    // the block reaches them), a picture of a quarter's (or an eighth's) size...
    void initialMean(uint32_t bx, uint32_t by) {
        double sum = 0, mean[4] = {};
        forEachReached(bx, by, [&](uint32_t x, uint32_t y, float w) {
            float t[4];
            target(x, y, t);
            sum += w;
            for (int c = 0; c < 4; ++c) mean[c] += w * t[c];
        });
        const size_t k = blockIndex(bx, by);
        for (int c = 0; c < 4; ++c) floatA_[k][c] = floatB_[k][c] = float(mean[c] / sum);
        if (!fitsAlpha_) floatA_[k][3] = floatB_[k][3] = 255;
    }

    // ...then less and plus the spread of the pixels about that picture's bilinear upscale,
    // along their principal axis, the axis turned so that B is the brighter (and more opaque)
    // end everywhere, as neighbouring blocks blend their A's and their B's.
    void initialSpread(uint32_t bx, uint32_t by, float offset[4]) const {
        float means[3][3][4];  // the block's and its neighbours', [row][column]
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                std::memcpy(means[j][i],
                            floatA_[blockIndex(bx + columns_ + uint32_t(i) - 1,
                                               by + rows_ + uint32_t(j) - 1)]
                                .data(),
                            sizeof means[j][i]);
        double sum = 0, cov[4][4] = {};
        forEachNear(
            bx, by, [&](uint32_t x, uint32_t y, float c, int top, int left, const float w[4]) {
                float t[4];
                target(x, y, t);
                double d[4];
                for (int ch = 0; ch < 4; ++ch)
                    d[ch] = t[ch] -
                            (w[0] * means[top][left][ch] + w[1] * means[top][left + 1][ch] +
                             w[2] * means[top + 1][left][ch] + w[3] * means[top + 1][left + 1][ch]);
                if (!fitsAlpha_) d[3] = 0;
                sum += c;
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j) cov[i][j] += c * d[i] * d[j];
            });
        double axis[4] = {1, 1, 1, fitsAlpha_ ? 1.0 : 0.0};
        for (int iteration = 0; iteration < 8; ++iteration) {
            double next[4] = {}, length = 0;
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) next[i] += cov[i][j] * axis[j];
                length += next[i] * next[i];
            }
            length = std::sqrt(length);
            if (length < 1e-9) break;
            for (int i = 0; i < 4; ++i) axis[i] = next[i] / length;
        }
        double length = 0, spread = 0, turn = 0;
        for (int i = 0; i < 4; ++i) {
            length += axis[i] * axis[i];
            turn += axis[i];
        }
        length = std::sqrt(length);
        if (turn < 0) length = -length;
        for (double& v : axis) v /= length;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) spread += axis[i] * cov[i][j] * axis[j];
        const double reach = kReach * std::sqrt(std::max(0.0, spread / sum));
        for (int c = 0; c < 4; ++c) offset[c] = float(reach * axis[c]);
    }

    void initialColours() {
        forEachBlock([&](uint32_t bx, uint32_t by) { initialMean(bx, by); });
        std::vector<std::array<float, 4>> offsets(floatA_.size());
        forEachBlock([&](uint32_t bx, uint32_t by) {
            initialSpread(bx, by, offsets[blockIndex(bx, by)].data());
        });
        for (size_t k = 0; k < offsets.size(); ++k)
            for (int c = 0; c < (fitsAlpha_ ? 4 : 3); ++c) {
                floatA_[k][c] = std::clamp(floatA_[k][c] - offsets[k][c], 0.0f, 255.0f);
                floatB_[k][c] = std::clamp(floatB_[k][c] + offsets[k][c], 0.0f, 255.0f);
            }
    }

    // Quantizes every block's colours, then decodes colours A and B at every pixel.
    void quantizeAll() {
        forEachBlock([&](uint32_t bx, uint32_t by) {
            const size_t k = blockIndex(bx, by);
            quantA_[k] = quantize(floatA_[k].data(), false, fitsAlpha_, weights_);
            quantB_[k] = quantize(floatB_[k].data(), true, fitsAlpha_, weights_);
        });
        forEachBlock([&](uint32_t bx, uint32_t by) {
            for (uint32_t y = by * kBlockHeight; y < (by + 1) * kBlockHeight; ++y)
                for (uint32_t x = bx * blockWidth_; x < (bx + 1) * blockWidth_; ++x) {
                    int a[4], b[4];
                    decoded(x, y, a, b);
                    auto& ab = blends_[size_t(y) * fullWidth_ + x];
                    for (int c = 0; c < 4; ++c) {
                        ab[size_t(c)] = uint8_t(a[c]);
                        ab[size_t(c) + 4] = uint8_t(b[c]);
                    }
                }
        });
    }

    // One Gauss-Seidel step of the least-squares fit: block (bx, by)'s colours A and B moved to
    // best fit the pixels they reach, its neighbours' colours and every modulation held.
    void refit(uint32_t bx, uint32_t by) {
        // The colours of the block and its eight neighbours, [row][column], the block at [1][1].
        float nearA[3][3][4], nearB[3][3][4];
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const size_t k =
                    blockIndex(bx + columns_ + uint32_t(i) - 1, by + rows_ + uint32_t(j) - 1);
                std::memcpy(nearA[j][i], floatA_[k].data(), sizeof nearA[j][i]);
                std::memcpy(nearB[j][i], floatB_[k].data(), sizeof nearB[j][i]);
            }
        // Normal equations for (dA, dB): one for colour, one for alpha (punch-through pixels
        // have alpha 0 whatever the colours, so they take no part in it).
        double m[2][3] = {}, rhs[4][2] = {};
        forEachNear(
            bx, by, [&](uint32_t x, uint32_t y, float c, int top, int left, const float* b4) {
                const uint8_t e = entry(x, y);
                const float w = float(e & kWeightMask) / 8;
                float t[4];
                target(x, y, t);
                for (int ch = 0; ch < 4; ++ch) {
                    if (ch == 3 && (e & kPunch)) continue;
                    const float a =
                        b4[0] * nearA[top][left][ch] + b4[1] * nearA[top][left + 1][ch] +
                        b4[2] * nearA[top + 1][left][ch] + b4[3] * nearA[top + 1][left + 1][ch];
                    const float b =
                        b4[0] * nearB[top][left][ch] + b4[1] * nearB[top][left + 1][ch] +
                        b4[2] * nearB[top + 1][left][ch] + b4[3] * nearB[top + 1][left + 1][ch];
                    const float residual = t[ch] - ((1 - w) * a + w * b);
                    rhs[ch][0] += c * (1 - w) * residual;
                    rhs[ch][1] += c * w * residual;
                }
                for (int set = 0; set < 2; ++set) {
                    if (set == 1 && (e & kPunch)) continue;
                    m[set][0] += c * c * (1 - w) * (1 - w);
                    m[set][1] += c * c * (1 - w) * w;
                    m[set][2] += c * c * w * w;
                }
            });
        const size_t k = blockIndex(bx, by);
        for (int ch = 0; ch < (fitsAlpha_ ? 4 : 3); ++ch) {
            const double* q = m[ch == 3 ? 1 : 0];
            // A little damping keeps a colour no pixel uses where it is.
            const double damping = 1e-3 * (q[0] + q[2]) + 1e-6;
            const double m00 = q[0] + damping, m11 = q[2] + damping, m01 = q[1];
            const double det = m00 * m11 - m01 * m01;
            const double da = (rhs[ch][0] * m11 - rhs[ch][1] * m01) / det;
            const double db = (m00 * rhs[ch][1] - m01 * rhs[ch][0]) / det;
            floatA_[k][ch] = float(std::clamp(floatA_[k][ch] + da, 0.0, 255.0));
            floatB_[k][ch] = float(std::clamp(floatB_[k][ch] + db, 0.0, 255.0));
        }
    }

    void chooseModulation() {
        if (four_) {
            forEachBlock([&](uint32_t bx, uint32_t by) { chooseModulation4(bx, by); });
            return;
        }
        // Checkerboard pixels are averaged from their neighbours, some in the next blocks: each
        // pixel starts at its best weight of the samples' (0, 4, 8), and the blocks then choose
        // against their neighbours' choices.
        forEachBlock([&](uint32_t bx, uint32_t by) {
            for (uint32_t y = by * kBlockHeight; y < (by + 1) * kBlockHeight; ++y)
                for (uint32_t x = bx * 8; x < (bx + 1) * 8; ++x) {
                    float errors[10];
                    pixelErrors(x, y, errors);
                    uint8_t best = 0;
                    for (const uint8_t w : {uint8_t{4}, uint8_t{8}})
                        if (errors[w] < errors[best]) best = w;
                    entry(x, y) = best;
                }
        });
        for (int pass = 0; pass < effort_.blockPasses; ++pass)
            forEachClass([&](uint32_t bx, uint32_t by) { chooseModulation2(bx, by); });
    }

    void chooseModulation4(uint32_t bx, uint32_t by) {
        float errors[16][10];
        bool clear = false;
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
            pixelErrors(x, y, errors[i]);
            float t[4];
            target(x, y, t);
            clear |= t[3] < 255;
        }
        static constexpr uint8_t kEntries[2][4] = {{0, 3, 5, 8}, {0, 4, 4 | kPunch, 8}};
        uint8_t chosen[2][16];
        float total[2] = {0, 0};
        // Mode 1 trades the 3/8 and 5/8 blends for punch-through; without alpha it only loses
        // them, so the faster qualities weigh it only where alpha falls below opaque.
        const int modes = effort_.everyMode || (alpha_ && clear) ? 2 : 1;
        for (int mode = 0; mode < modes; ++mode)
            for (int i = 0; i < 16; ++i) {
                float best = 1e30f;
                for (const uint8_t e : kEntries[mode]) {
                    if ((e & kPunch) && !alpha_) continue;
                    const float err = errors[i][(e & kPunch) ? kPunchError : e];
                    if (err < best) {
                        best = err;
                        chosen[mode][i] = e;
                    }
                }
                total[mode] += best;
            }
        const int mode = modes == 2 && total[1] < total[0] ? 1 : 0;
        modes_[blockIndex(bx, by)] = uint8_t(mode);
        blockError_[blockIndex(bx, by)] = total[mode];
        for (uint32_t i = 0; i < 16; ++i) entry(bx * 4 + i % 4, by * 4 + i / 4) = chosen[mode][i];
    }

    // 2bpp: the weight an averaged pixel at (x, y) of the block takes, given `local` (the block's
    // own entries) and the neighbours' entries outside it.
    uint8_t averaged(uint32_t bx, uint32_t by, const uint8_t* local, int x, int y, Mode2 mode) {
        auto weightAt = [&](int lx, int ly) -> uint32_t {
            if (lx >= 0 && lx < 8 && ly >= 0 && ly < 4) return local[ly * 8 + lx] & kWeightMask;
            return entry(uint32_t(int(bx * 8 + fullWidth_) + lx),
                         uint32_t(int(by * 4 + fullHeight_) + ly)) &
                   kWeightMask;
        };
        const uint32_t left = weightAt(x - 1, y), right = weightAt(x + 1, y);
        const uint32_t up = weightAt(x, y - 1), down = weightAt(x, y + 1);
        switch (mode) {
            case kVertical:
                return uint8_t((up + down + 1) >> 1);
            case kHorizontal:
                return uint8_t((left + right + 1) >> 1);
            default:
                return uint8_t((left + right + up + down + 2) >> 2);
        }
    }

    // The sample at (x, y) of a checkerboard block holds one bit (00 or 11) at (0, 0) and, in the
    // directional modes, at (4, 2).
    static bool oneBit(int x, int y, Mode2 mode) {
        return (x == 0 && y == 0) || (mode != kAround && x == 4 && y == 2);
    }

    void chooseModulation2(uint32_t bx, uint32_t by) {
        float errors[32][10];
        for (uint32_t i = 0; i < 32; ++i) pixelErrors(bx * 8 + i % 8, by * 4 + i / 8, errors[i]);
        auto errorOf = [&](int i, uint8_t e) {
            return errors[i][(e & kPunch) ? kPunchError : (e & kWeightMask)];
        };

        uint8_t best[32];
        float bestTotal = 0;
        for (int i = 0; i < 32; ++i) {
            best[i] = errors[i][8] < errors[i][0] ? 8 : 0;
            bestTotal += errorOf(i, best[i]);
        }
        uint8_t bestMode = kDirect;

        // The weights of the block's pixels and of the ring around it (from the neighbours),
        // [y + 1][x + 1]. Only the samples' cells are read while averaging.
        uint32_t grid[6][10];
        for (int y = -1; y <= 4; ++y)
            for (int x = -1; x <= 8; ++x)
                grid[y + 1][x + 1] = entry(uint32_t(int(bx * 8 + fullWidth_) + x),
                                           uint32_t(int(by * 4 + fullHeight_) + y)) &
                                     kWeightMask;
        auto average = [&grid](int x, int y, Mode2 mode) {
            const uint32_t* above = grid[y];
            const uint32_t* row = grid[y + 1];
            const uint32_t* below = grid[y + 2];
            switch (mode) {
                case kVertical:
                    return uint8_t((above[x + 1] + below[x + 1] + 1) >> 1);
                case kHorizontal:
                    return uint8_t((row[x] + row[x + 2] + 1) >> 1);
                default:
                    return uint8_t((row[x] + row[x + 2] + above[x + 1] + below[x + 1] + 2) >> 2);
            }
        };

        // The samples take the punch-through table (0, 4, 4 with alpha 0, 8), as our decoder
        // reads them after the Khronos description.
        static constexpr uint8_t kSamples[4] = {0, 4, 4 | kPunch, 8};
        const Mode2 tried[3] = {kAround, kVertical, kHorizontal};
        for (int t = 0; t < (effort_.allModes2 ? 3 : 1); ++t) {
            const Mode2 mode = tried[t];
            uint8_t local[32];
            auto allowed = [&](int x, int y, uint8_t e) {
                if (oneBit(x, y, mode)) return e == 0 || e == 8;
                return !(e & kPunch) || alpha_;
            };
            for (int i = 0; i < 32; ++i) {
                const int x = i % 8, y = i / 8;
                if ((x ^ y) & 1) continue;
                float least = 1e30f;
                for (const uint8_t e : kSamples)
                    if (allowed(x, y, e) && errorOf(i, e) < least) {
                        least = errorOf(i, e);
                        local[i] = e;
                    }
                grid[y + 1][x + 1] = local[i] & kWeightMask;
            }
            // Each sample also moves the averaged pixels beside it: try its every value against
            // them too.
            for (int pass = 0; pass < effort_.samplePasses; ++pass)
                for (int i = 0; i < 32; ++i) {
                    const int x = i % 8, y = i / 8;
                    if ((x ^ y) & 1) continue;
                    const int near[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                    float least = 1e30f;
                    uint8_t pick = local[i];
                    for (const uint8_t e : kSamples) {
                        if (!allowed(x, y, e)) continue;
                        grid[y + 1][x + 1] = e & kWeightMask;
                        float err = errorOf(i, e);
                        for (const auto& n : near)
                            if (n[0] >= 0 && n[0] <= 7 && n[1] >= 0 && n[1] <= 3)
                                err += errorOf(n[1] * 8 + n[0], average(n[0], n[1], mode));
                        if (err < least) {
                            least = err;
                            pick = e;
                        }
                    }
                    local[i] = pick;
                    grid[y + 1][x + 1] = pick & kWeightMask;
                }
            float total = 0;
            for (int i = 0; i < 32; ++i) {
                const int x = i % 8, y = i / 8;
                if ((x ^ y) & 1) local[i] = average(x, y, mode);
                total += errorOf(i, local[i]);
            }
            if (total < bestTotal) {
                bestTotal = total;
                bestMode = mode;
                std::memcpy(best, local, sizeof best);
            }
        }
        modes_[blockIndex(bx, by)] = bestMode;
        for (uint32_t i = 0; i < 32; ++i) entry(bx * 8 + i % 8, by * 4 + i / 8) = best[i];
    }

    // The error of every block's pixels as the decoder will show them, summed. 2bpp averaged
    // pixels are first brought up to date with their neighbours' final samples (which this pass
    // never changes: the neighbours of an averaged pixel are all samples or one-bit pixels).
    double measure() {
        // 4bpp blocks know theirs from choosing their modulation.
        if (!four_)
            forEachBlock([&](uint32_t bx, uint32_t by) {
                const size_t k = blockIndex(bx, by);
                const auto mode = Mode2(modes_[k]);
                float sum = 0;
                for (uint32_t y = by * kBlockHeight; y < (by + 1) * kBlockHeight; ++y)
                    for (uint32_t x = bx * blockWidth_; x < (bx + 1) * blockWidth_; ++x) {
                        if (!four_ && mode != kDirect && ((x ^ y) & 1)) {
                            uint8_t local[32];
                            for (uint32_t i = 0; i < 32; ++i)
                                local[i] = entry(bx * 8 + i % 8, by * 4 + i / 8);
                            entry(x, y) = averaged(bx, by, local, int(x % 8), int(y % 4), mode);
                        }
                        float errors[10];
                        pixelErrors(x, y, errors);
                        const uint8_t e = entry(x, y);
                        sum += errors[(e & kPunch) ? kPunchError : (e & kWeightMask)];
                    }
                blockError_[k] = sum;
            });
        double total = 0;
        for (const double e : blockError_) total += e;
        return total;
    }

    Saved save() const { return {quantA_, quantB_, modes_, entries_}; }

    void write(const Saved& s, uint8_t* out) {
        forEachBlock([&](uint32_t bx, uint32_t by) {
            const size_t k = blockIndex(bx, by);
            const uint8_t mode = s.modes[k];
            auto at = [&](uint32_t x, uint32_t y) {
                return s.entries[size_t(by * 4 + y) * fullWidth_ + bx * blockWidth_ + x];
            };
            // A 2-bit code for an entry: mode 0 of 4bpp's weights 0, 3, 5, 8; the punch-through
            // table's 0, 4, 4 with alpha 0, 8 otherwise.
            auto code = [&](uint8_t e, bool punchTable) -> uint32_t {
                const uint8_t w = e & kWeightMask;
                if (punchTable) return w == 0 ? 0 : w == 8 ? 3 : (e & kPunch) ? 2 : 1;
                return w == 0 ? 0 : w == 3 ? 1 : w == 5 ? 2 : 3;
            };
            uint32_t bits = 0;
            bool flag = false;
            if (four_) {
                flag = mode == 1;
                for (uint32_t i = 0; i < 16; ++i) bits |= code(at(i % 4, i / 4), flag) << (2 * i);
            } else if (mode == kDirect) {
                for (uint32_t i = 0; i < 32; ++i) bits |= uint32_t(at(i % 8, i / 8) == 8) << i;
            } else {
                flag = true;
                for (uint32_t y = 0; y < 4; ++y)
                    for (uint32_t x = y & 1; x < 8; x += 2)
                        bits |= code(at(x, y), true) << (8 * y + 2 * (x >> 1));
                // Bit 0 says whether the averages are directional, bit 20 which way; the samples
                // there keep only their other bit.
                bits = (bits & ~1u) | (mode != kAround ? 1u : 0u);
                if (mode != kAround)
                    bits = (bits & ~(1u << 20)) | (mode == kVertical ? 1u << 20 : 0);
            }
            const uint64_t colours =
                uint64_t(s.a[k].bits | (flag ? 1u : 0u)) | uint64_t(s.b[k].bits) << 16;
            const uint64_t word = bits | colours << 32;
            std::memcpy(out + size_t{8} * pvrtcBlockIndex(bx, by, columns_, rows_), &word, 8);
        });
    }

    const uint8_t* rgba_;
    uint32_t width_, height_;
    bool four_, alpha_;
    // Whether colours A and B take any alpha but opaque: not in the RGB layouts, nor in 4bpp
    // cut-outs, whose clear pixels all go through punch-through instead.
    bool fitsAlpha_;
    uint32_t blockWidth_, fullWidth_, fullHeight_, columns_, rows_;
    Effort effort_;
    uint32_t threads_;
    float weights_[4];
    std::vector<std::array<float, 4>> floatA_, floatB_;
    std::vector<Quantized> quantA_, quantB_;
    std::vector<uint8_t> modes_;
    std::vector<double> blockError_;
    std::vector<uint8_t> entries_;  // every pixel's modulation entry, row-major
    // Every pixel's colours A and B as the quantized blocks decode to, row-major.
    std::vector<std::array<uint8_t, 8>> blends_;
};

bool validSide(uint32_t side) {
    return side <= kMaxPvrtcSide && isPowerOfTwo(side);
}

}  // namespace

bool isPvrtc(TextureLayout layout) {
    return textureLayoutFacts(layout).family == LayoutFamily::Pvrtc;
}

bool encodePvrtc(TextureLayout layout, const uint8_t* rgba, uint32_t width, uint32_t height,
                 const texture2d::EncodeOptions& options, uint8_t* blocks, std::string* error) {
    if (!validSide(width) || !validSide(height)) {
        *error = std::string(textureLayoutFacts(layout).name) +
                 " takes sides that are powers of "
                 "two up to " +
                 std::to_string(kMaxPvrtcSide) + ", not " + std::to_string(width) + "x" +
                 std::to_string(height);
        return false;
    }
    Fit(layout, rgba, width, height, options).encode(blocks);
    return true;
}

}  // namespace platform
