#include "texture2d/write/Bc7Encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "formats/blocks/Bc7Tables.h"
#include "texture2d/write/BlockTiles.h"

namespace platform {
namespace {

using namespace bc7;

constexpr float kNoFit = std::numeric_limits<float>::max();

// How hard each quality searches.
struct Effort {
    uint8_t modes;  // bit m: mode m is tried on every block
    // And these on blocks that are not all opaque. Mode 7 is one of them: in an opaque block its
    // alpha is 255 only with every p-bit set, which leaves its colour too coarse to be worth it.
    uint8_t alphaModes;
    uint8_t partitions;  // partitions of each partitioned mode fitted in full, best line fits first
    uint8_t refinements;  // rounds of least-squares endpoints and fresh indices
    bool rotations;       // modes 4 and 5 try every rotation, mode 4 both index selections
    bool nudge;           // endpoint codes and p-bits stepped one at a time while that helps
};

Effort effortFor(EncodeQuality quality) {
    switch (quality) {
        case EncodeQuality::Fast:
            return {1 << 6, 1 << 5, 0, 1, false, false};
        case EncodeQuality::Normal:
            return {1 << 1 | 1 << 3 | 1 << 5 | 1 << 6, 1 << 7, 4, 2, true, false};
        case EncodeQuality::Best:
            return {0x7F, 1 << 7, 16, 4, true, true};
    }
    return effortFor(EncodeQuality::Normal);
}

enum class PBits : uint8_t { None, Shared, PerEndpoint };

// One set of pixels that shares a pair of endpoints and one set of indices: a subset's colour
// (and alpha), or in modes 4 and 5 the colour or the alpha apart.
struct SubsetShape {
    uint32_t channels;  // 1, 3 or 4
    uint32_t bits[4];   // each channel's code bits, a p-bit not counted
    PBits pBits;
    uint32_t indexBits;
    unsigned pinned;  // channels whose codes are the largest: alpha kept 255 in an opaque block
    float weight[4];
};

struct GroupFit {
    float error = kNoFit;
    uint8_t code[2][4] = {};
    uint8_t p[2] = {};
    uint8_t index[16] = {};
};

struct Pixels {
    float v[16][4];
    uint32_t count = 0;
};

uint32_t endpointValue(const SubsetShape& shape, uint32_t code, uint32_t p, uint32_t channel) {
    const uint32_t bits = shape.bits[channel];
    return shape.pBits == PBits::None ? widen(code, bits) : widen(code << 1 | p, bits + 1);
}

// The code whose widened value is nearest `v`, its p-bit `p` where the group has p-bits.
uint32_t quantize(float v, uint32_t bits, bool withP, uint32_t p) {
    const uint32_t total = bits + (withP ? 1 : 0), top = (1u << total) - 1;
    const int centre = int(v * float(top) / 255.0f + 0.5f);  // v is 0 to 255
    uint32_t best = withP ? p : 0;
    float bestDistance = kNoFit;
    for (int q = centre - 2; q <= centre + 2; ++q) {
        if (q < 0 || q > int(top) || (withP && uint32_t(q & 1) != p)) continue;
        const float d = std::fabs(float(widen(uint32_t(q), total)) - v);
        if (d < bestDistance) bestDistance = d, best = uint32_t(q);
    }
    return withP ? best >> 1 : best;
}

// The error of `codes` and p-bits over the group, each pixel given its nearest index; stops
// (answering kNoFit) once the error passes `bound`.
float evaluate(const SubsetShape& shape, const Pixels& px, const uint8_t (&code)[2][4],
               const uint8_t (&p)[2], uint8_t* index, float bound) {
    const uint32_t k = shape.channels, entries = 1u << shape.indexBits;
    const uint8_t* weights = weightsFor(shape.indexBits);
    uint32_t e0[4], e1[4];
    for (uint32_t c = 0; c < k; ++c) {
        e0[c] = endpointValue(shape, code[0][c], p[0], c);
        e1[c] = endpointValue(shape, code[1][c], p[1], c);
    }
    float palette[16][4];
    for (uint32_t j = 0; j < entries; ++j)
        for (uint32_t c = 0; c < k; ++c)
            palette[j][c] = float(interpolate(e0[c], e1[c], weights[j]));
    float total = 0;
    for (uint32_t i = 0; i < px.count; ++i) {
        float best = kNoFit;
        uint32_t bestIndex = 0;
        for (uint32_t j = 0; j < entries; ++j) {
            float d = 0;
            for (uint32_t c = 0; c < k; ++c) {
                const float diff = px.v[i][c] - palette[j][c];
                d += shape.weight[c] * diff * diff;
            }
            if (d < best) best = d, bestIndex = j;
        }
        index[i] = uint8_t(bestIndex);
        total += best;
        if (total > bound) return kNoFit;
    }
    return total;
}

// Codes for endpoints `ends` (0 to 255 a channel) under every choice of p-bits the group allows,
// kept in `fit` where they beat it.
void quantizeInto(const SubsetShape& shape, const Pixels& px, const float (&ends)[2][4],
                  GroupFit& fit) {
    uint32_t choices[4][2] = {{0, 0}};
    uint32_t count = 1;
    if (shape.pBits == PBits::Shared) {
        choices[0][0] = choices[0][1] = 0;
        choices[1][0] = choices[1][1] = 1;
        count = 2;
    } else if (shape.pBits == PBits::PerEndpoint) {
        for (uint32_t i = 0; i < 4; ++i) choices[i][0] = i & 1, choices[i][1] = i >> 1;
        count = 4;
    }
    for (uint32_t choice = 0; choice < count; ++choice) {
        // A pinned channel reaches 255 only with its p-bits set.
        if (shape.pinned && shape.pBits != PBits::None &&
            (choices[choice][0] & choices[choice][1]) == 0)
            continue;
        uint8_t code[2][4] = {}, p[2] = {uint8_t(choices[choice][0]), uint8_t(choices[choice][1])};
        for (uint32_t e = 0; e < 2; ++e)
            for (uint32_t c = 0; c < shape.channels; ++c)
                code[e][c] =
                    uint8_t(shape.pinned & (1u << c) ? (1u << shape.bits[c]) - 1
                                                     : quantize(ends[e][c], shape.bits[c],
                                                                shape.pBits != PBits::None, p[e]));
        uint8_t index[16];
        const float error = evaluate(shape, px, code, p, index, fit.error);
        if (error < fit.error) {
            fit.error = error;
            std::memcpy(fit.code, code, sizeof code);
            std::memcpy(fit.p, p, sizeof p);
            std::memcpy(fit.index, index, sizeof index);
        }
    }
}

// The endpoints that fit the pixels best, in least squares, for the indices they have.
bool leastSquares(const SubsetShape& shape, const Pixels& px, const uint8_t* index,
                  float (&ends)[2][4]) {
    const uint8_t* weights = weightsFor(shape.indexBits);
    float aa = 0, ab = 0, bb = 0, ap[4] = {}, bp[4] = {};
    for (uint32_t i = 0; i < px.count; ++i) {
        const float b = float(weights[index[i]]) / 64.0f, a = 1 - b;
        aa += a * a, ab += a * b, bb += b * b;
        for (uint32_t c = 0; c < shape.channels; ++c)
            ap[c] += a * px.v[i][c], bp[c] += b * px.v[i][c];
    }
    const float det = aa * bb - ab * ab;
    if (std::fabs(det) < 1e-6f) return false;
    for (uint32_t c = 0; c < shape.channels; ++c) {
        ends[0][c] = std::clamp((ap[c] * bb - bp[c] * ab) / det, 0.0f, 255.0f);
        ends[1][c] = std::clamp((bp[c] * aa - ap[c] * ab) / det, 0.0f, 255.0f);
    }
    return true;
}

// The mean of the pixels and the direction they spread along most, of unit length in the space
// where each channel is scaled by the square root of its weight.
struct Line {
    float mean[4] = {}, axis[4] = {};
};

Line principalLine(const Pixels& px, uint32_t k, const float* weight) {
    Line line;
    if (px.count == 0) return line;
    for (uint32_t i = 0; i < px.count; ++i)
        for (uint32_t c = 0; c < k; ++c) line.mean[c] += px.v[i][c];
    for (uint32_t c = 0; c < k; ++c) line.mean[c] /= float(px.count);
    float scale[4], cov[4][4] = {};
    for (uint32_t c = 0; c < k; ++c) scale[c] = std::sqrt(weight[c]);
    for (uint32_t i = 0; i < px.count; ++i) {
        float y[4];
        for (uint32_t c = 0; c < k; ++c) y[c] = (px.v[i][c] - line.mean[c]) * scale[c];
        for (uint32_t a = 0; a < k; ++a)
            for (uint32_t b = a; b < k; ++b) cov[a][b] += y[a] * y[b];
    }
    uint32_t widest = 0;
    for (uint32_t a = 0; a < k; ++a) {
        for (uint32_t b = 0; b < a; ++b) cov[a][b] = cov[b][a];
        if (cov[a][a] > cov[widest][widest]) widest = a;
    }
    float v[4];
    for (uint32_t c = 0; c < k; ++c) v[c] = cov[c][widest];
    for (int iteration = 0; iteration < 8; ++iteration) {
        float w[4] = {}, norm = 0;
        for (uint32_t a = 0; a < k; ++a) {
            for (uint32_t b = 0; b < k; ++b) w[a] += cov[a][b] * v[b];
            norm += w[a] * w[a];
        }
        if (norm <= 1e-12f) break;
        norm = 1 / std::sqrt(norm);
        for (uint32_t a = 0; a < k; ++a) v[a] = w[a] * norm;
    }
    float norm = 0;
    for (uint32_t c = 0; c < k; ++c) norm += v[c] * v[c];
    if (norm > 1e-12f) {
        norm = std::sqrt(norm);
        for (uint32_t c = 0; c < k; ++c) line.axis[c] = v[c] / norm;
    }
    return line;
}

// The group's endpoints and indices: the line's extremes, refined by least squares, and at Best
// nudged a code at a time.
GroupFit fitGroup(const SubsetShape& shape, const Pixels& px, const Effort& effort) {
    GroupFit fit;
    const uint32_t k = shape.channels;
    const Line line = principalLine(px, k, shape.weight);
    float scale[4];
    for (uint32_t c = 0; c < k; ++c) scale[c] = std::sqrt(shape.weight[c]);
    float low = 0, high = 0;
    for (uint32_t i = 0; i < px.count; ++i) {
        float t = 0;
        for (uint32_t c = 0; c < k; ++c) t += (px.v[i][c] - line.mean[c]) * scale[c] * line.axis[c];
        low = std::min(low, t), high = std::max(high, t);
    }
    float ends[2][4];
    for (uint32_t c = 0; c < k; ++c) {
        const float step = scale[c] > 0 ? line.axis[c] / scale[c] : 0;
        ends[0][c] = std::clamp(line.mean[c] + low * step, 0.0f, 255.0f);
        ends[1][c] = std::clamp(line.mean[c] + high * step, 0.0f, 255.0f);
    }
    quantizeInto(shape, px, ends, fit);
    for (uint32_t round = 0; round < effort.refinements && fit.error > 0; ++round) {
        const float before = fit.error;
        if (!leastSquares(shape, px, fit.index, ends)) break;
        quantizeInto(shape, px, ends, fit);
        if (fit.error >= before) break;
    }
    if (!effort.nudge) return fit;
    // Each channel's pair of codes stepped one at a time, apart, together and against each other,
    // and each p-bit turned over, while that helps.
    constexpr int kSteps[8][2] = {{-1, 0},  {1, 0}, {0, -1}, {0, 1},
                                  {-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
    for (int pass = 0; pass < 8 && fit.error > 0; ++pass) {
        bool better = false;
        for (uint32_t c = 0; c < k; ++c) {
            if (shape.pinned & (1u << c)) continue;
            const int top = (1 << shape.bits[c]) - 1;
            for (const auto& step : kSteps) {
                const int a = int(fit.code[0][c]) + step[0], b = int(fit.code[1][c]) + step[1];
                if (a < 0 || a > top || b < 0 || b > top) continue;
                GroupFit trial = fit;
                trial.code[0][c] = uint8_t(a), trial.code[1][c] = uint8_t(b);
                trial.error = evaluate(shape, px, trial.code, trial.p, trial.index, fit.error);
                if (trial.error < fit.error) fit = trial, better = true;
            }
        }
        if (shape.pBits != PBits::None && !shape.pinned) {
            for (uint32_t e = 0; e < (shape.pBits == PBits::Shared ? 1u : 2u); ++e) {
                GroupFit trial = fit;
                trial.p[e] ^= 1;
                if (shape.pBits == PBits::Shared) trial.p[1] = trial.p[0];
                trial.error = evaluate(shape, px, trial.code, trial.p, trial.index, fit.error);
                if (trial.error < fit.error) fit = trial, better = true;
            }
        }
        if (!better) {
            // Settled: least squares from the indices it settled on may find it another start.
            const float before = fit.error;
            if (!leastSquares(shape, px, fit.index, ends)) break;
            quantizeInto(shape, px, ends, fit);
            if (fit.error >= before) break;
        }
    }
    return fit;
}

// A whole block's choice, before its anchors are put right and its bits written.
struct Choice {
    float error = kNoFit;
    uint32_t mode = 0, partition = 0, rotation = 0, selector = 0;
    uint8_t code[3][2][4] = {};  // subset, endpoint, channel (3 alpha)
    uint8_t p[3][2] = {};
    uint8_t primary[16] = {}, secondary[16] = {};
};

struct Block {
    float v[16][4];
    float weight[4];
    bool opaque;
};

// Modes 0 to 3, 6 and 7: each subset's colour (and alpha) shares one set of indices.
void tryJoint(const Block& block, uint32_t modeNumber, uint32_t partition, const Effort& effort,
              Choice& best) {
    const Mode& mode = kModes[modeNumber];
    SubsetShape shape{};
    shape.channels = mode.alphaBits ? 4 : 3;
    for (uint32_t c = 0; c < 3; ++c) shape.bits[c] = mode.colourBits;
    shape.bits[3] = mode.alphaBits;
    shape.pBits = mode.endpointPBits ? PBits::PerEndpoint
                  : mode.sharedPBits ? PBits::Shared
                                     : PBits::None;
    shape.indexBits = mode.indexBits;
    shape.pinned = mode.alphaBits && block.opaque ? 1u << 3 : 0;
    std::memcpy(shape.weight, block.weight, sizeof shape.weight);

    Choice choice;
    choice.mode = modeNumber, choice.partition = partition;
    float error = 0;
    if (!mode.alphaBits)
        for (uint32_t i = 0; i < 16; ++i) {
            const float d = 255 - block.v[i][3];
            error += block.weight[3] * d * d;
        }
    for (uint32_t s = 0; s < mode.subsets && error < best.error; ++s) {
        Pixels px;
        uint8_t members[16];
        for (uint32_t i = 0; i < 16; ++i) {
            if (subsetOf(mode.subsets, partition, i) != s) continue;
            members[px.count] = uint8_t(i);
            std::memcpy(px.v[px.count++], block.v[i], sizeof block.v[i]);
        }
        const GroupFit fit = fitGroup(shape, px, effort);
        error += fit.error;
        std::memcpy(choice.code[s], fit.code, sizeof fit.code);
        std::memcpy(choice.p[s], fit.p, sizeof fit.p);
        for (uint32_t n = 0; n < px.count; ++n) choice.primary[members[n]] = fit.index[n];
    }
    if (error < best.error) {
        choice.error = error;
        best = choice;
    }
}

// Modes 4 and 5: colour and alpha apart, each with its own indices, after `rotation` swaps a
// colour channel into alpha's place.
void tryRotated(const Block& block, uint32_t modeNumber, uint32_t rotation, uint32_t selector,
                const Effort& effort, Choice& best) {
    const Mode& mode = kModes[modeNumber];
    Pixels colour, alpha;
    colour.count = alpha.count = 16;
    float weight[4];
    std::memcpy(weight, block.weight, sizeof weight);
    if (rotation) std::swap(weight[rotation - 1], weight[3]);
    for (uint32_t i = 0; i < 16; ++i) {
        float v[4];
        std::memcpy(v, block.v[i], sizeof v);
        if (rotation) std::swap(v[rotation - 1], v[3]);
        std::memcpy(colour.v[i], v, 3 * sizeof(float));
        alpha.v[i][0] = v[3];
    }
    const uint32_t colourIndexBits = selector ? mode.secondaryIndexBits : mode.indexBits;
    const uint32_t alphaIndexBits = selector ? mode.indexBits : mode.secondaryIndexBits;
    SubsetShape colourSpec{3,           {mode.colourBits, mode.colourBits, mode.colourBits, 0},
                           PBits::None, colourIndexBits,
                           0,           {weight[0], weight[1], weight[2], 0}};
    SubsetShape alphaSpec{1, {mode.alphaBits, 0, 0, 0}, PBits::None, alphaIndexBits,
                          0, {weight[3], 0, 0, 0}};
    // Where the block is opaque its alpha, wherever the rotation puts it, is kept at 255.
    if (block.opaque) {
        if (rotation)
            colourSpec.pinned = 1u << (rotation - 1);
        else
            alphaSpec.pinned = 1;
    }
    const GroupFit c = fitGroup(colourSpec, colour, effort);
    if (c.error >= best.error) return;
    const GroupFit a = fitGroup(alphaSpec, alpha, effort);
    if (c.error + a.error >= best.error) return;
    Choice choice;
    choice.error = c.error + a.error;
    choice.mode = modeNumber, choice.rotation = rotation, choice.selector = selector;
    for (uint32_t e = 0; e < 2; ++e) {
        for (uint32_t ch = 0; ch < 3; ++ch) choice.code[0][e][ch] = c.code[e][ch];
        choice.code[0][e][3] = a.code[e][0];
    }
    std::memcpy(selector ? choice.secondary : choice.primary, c.index, 16);
    std::memcpy(selector ? choice.primary : choice.secondary, a.index, 16);
    best = choice;
}

// What a line through a subset leaves unexplained: the weighted scatter of its pixels less the
// scatter along their principal axis, from the subset's sums of channels and their products.
template <uint32_t k>
float lineResidual(uint32_t n, const float* sum, const float (*products)[4]) {
    if (n < 2) return 0;
    float cov[4][4];
    float trace = 0;
    uint32_t widest = 0;
    for (uint32_t a = 0; a < k; ++a) {
        for (uint32_t b = a; b < k; ++b)
            cov[a][b] = cov[b][a] = products[a][b] - sum[a] * sum[b] / float(n);
        trace += cov[a][a];
        if (cov[a][a] > cov[widest][widest]) widest = a;
    }
    float v[4];
    for (uint32_t c = 0; c < k; ++c) v[c] = cov[c][widest];
    float spread = 0;
    for (int iteration = 0; iteration < 4; ++iteration) {
        float w[4] = {}, vv = 0, vw = 0;
        for (uint32_t a = 0; a < k; ++a) {
            for (uint32_t b = 0; b < k; ++b) w[a] += cov[a][b] * v[b];
            vv += v[a] * v[a], vw += v[a] * w[a];
        }
        if (vv <= 1e-12f) break;
        spread = vw / vv;
        float ww = 0;
        for (uint32_t a = 0; a < k; ++a) ww += w[a] * w[a];
        if (ww <= 1e-12f) break;
        const float norm = 1 / std::sqrt(ww);
        for (uint32_t a = 0; a < k; ++a) v[a] = w[a] * norm;
    }
    return std::max(0.0f, trace - spread);
}

// The first `count` partitions into `subsets` ranked by how well a line through each subset of
// `k` channels fits it, best first.
template <uint32_t k>
void rankPartitions(const Block& block, uint32_t subsets, uint32_t count, uint8_t* ranked) {
    // Each pixel's channels scaled by the square roots of their weights, and their products.
    float y[16][4], yy[16][4][4];
    float scale[4];
    for (uint32_t c = 0; c < k; ++c) scale[c] = std::sqrt(block.weight[c]);
    for (uint32_t i = 0; i < 16; ++i) {
        for (uint32_t c = 0; c < k; ++c) y[i][c] = block.v[i][c] * scale[c];
        for (uint32_t a = 0; a < k; ++a)
            for (uint32_t b = a; b < k; ++b) yy[i][a][b] = y[i][a] * y[i][b];
    }
    // The whole block's sums, so that each partition adds up only the pixels outside subset 0.
    uint32_t total = 16;
    float totalSum[4] = {}, totalProducts[4][4] = {};
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t a = 0; a < k; ++a) {
            totalSum[a] += y[i][a];
            for (uint32_t b = a; b < k; ++b) totalProducts[a][b] += yy[i][a][b];
        }
    float score[64];
    for (uint32_t partition = 0; partition < count; ++partition) {
        uint32_t n[3] = {total, 0, 0};
        float sum[3][4] = {}, products[3][4][4] = {};
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t s = subsetOf(subsets, partition, i);
            if (s == 0) continue;
            ++n[s], --n[0];
            for (uint32_t a = 0; a < k; ++a) {
                sum[s][a] += y[i][a];
                for (uint32_t b = a; b < k; ++b) products[s][a][b] += yy[i][a][b];
            }
        }
        for (uint32_t a = 0; a < k; ++a) {
            sum[0][a] = totalSum[a];
            for (uint32_t b = a; b < k; ++b) products[0][a][b] = totalProducts[a][b];
            for (uint32_t s = 1; s < subsets; ++s) {
                sum[0][a] -= sum[s][a];
                for (uint32_t b = a; b < k; ++b) products[0][a][b] -= products[s][a][b];
            }
        }
        score[partition] = 0;
        for (uint32_t s = 0; s < subsets; ++s)
            score[partition] += lineResidual<k>(n[s], sum[s], products[s]);
        ranked[partition] = uint8_t(partition);
    }
    std::stable_sort(ranked, ranked + count,
                     [&](uint8_t a, uint8_t b) { return score[a] < score[b]; });
}

// The block's 128 bits, written from the lowest up.
class BitWriter {
public:
    void put(uint32_t value, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i, ++position_)
            if (value >> i & 1) bytes_[position_ / 8] |= uint8_t(1u << (position_ % 8));
    }
    void store(uint8_t* out) const { std::memcpy(out, bytes_, 16); }

private:
    uint8_t bytes_[16] = {};
    uint32_t position_ = 0;
};

// Each index set's anchor texels take indices with the top bit clear: where one does not, that
// subset's endpoints trade places and its indices turn round, which decodes the same.
void clearAnchorBits(Choice& c) {
    const Mode& mode = kModes[c.mode];
    if (mode.secondaryIndexBits) {
        const uint32_t colourBits = c.selector ? mode.secondaryIndexBits : mode.indexBits;
        const uint32_t alphaBits = c.selector ? mode.indexBits : mode.secondaryIndexBits;
        uint8_t* colour = c.selector ? c.secondary : c.primary;
        uint8_t* alpha = c.selector ? c.primary : c.secondary;
        if (colour[0] >> (colourBits - 1)) {
            for (uint32_t ch = 0; ch < 3; ++ch) std::swap(c.code[0][0][ch], c.code[0][1][ch]);
            for (uint32_t i = 0; i < 16; ++i)
                colour[i] = uint8_t((1u << colourBits) - 1 - colour[i]);
        }
        if (alpha[0] >> (alphaBits - 1)) {
            std::swap(c.code[0][0][3], c.code[0][1][3]);
            for (uint32_t i = 0; i < 16; ++i) alpha[i] = uint8_t((1u << alphaBits) - 1 - alpha[i]);
        }
        return;
    }
    for (uint32_t s = 0; s < mode.subsets; ++s) {
        if (!(c.primary[anchorOf(mode.subsets, c.partition, s)] >> (mode.indexBits - 1))) continue;
        std::swap(c.code[s][0], c.code[s][1]);
        std::swap(c.p[s][0], c.p[s][1]);
        for (uint32_t i = 0; i < 16; ++i)
            if (subsetOf(mode.subsets, c.partition, i) == s)
                c.primary[i] = uint8_t((1u << mode.indexBits) - 1 - c.primary[i]);
    }
}

void writeBlock(Choice c, uint8_t* out) {
    clearAnchorBits(c);
    const Mode& mode = kModes[c.mode];
    BitWriter bits;
    bits.put(1u << c.mode, c.mode + 1);
    bits.put(c.partition, mode.partitionBits);
    bits.put(c.rotation, mode.rotationBits);
    bits.put(c.selector, mode.selectorBits);
    for (uint32_t ch = 0; ch < 3; ++ch)
        for (uint32_t s = 0; s < mode.subsets; ++s)
            for (uint32_t e = 0; e < 2; ++e) bits.put(c.code[s][e][ch], mode.colourBits);
    if (mode.alphaBits)
        for (uint32_t s = 0; s < mode.subsets; ++s)
            for (uint32_t e = 0; e < 2; ++e) bits.put(c.code[s][e][3], mode.alphaBits);
    for (uint32_t s = 0; s < mode.subsets; ++s) {
        if (mode.endpointPBits) {
            bits.put(c.p[s][0], 1);
            bits.put(c.p[s][1], 1);
        } else if (mode.sharedPBits) {
            bits.put(c.p[s][0], 1);
        }
    }
    for (uint32_t i = 0; i < 16; ++i) {
        const bool anchor =
            i == anchorOf(mode.subsets, c.partition, subsetOf(mode.subsets, c.partition, i));
        bits.put(c.primary[i], mode.indexBits - (anchor ? 1 : 0));
    }
    if (mode.secondaryIndexBits)
        for (uint32_t i = 0; i < 16; ++i)
            bits.put(c.secondary[i], mode.secondaryIndexBits - (i == 0 ? 1 : 0));
    bits.store(out);
}

// For each 8-bit value, mode 5's 7-bit endpoint codes whose interpolation at index 1 gives it
// (the nearest where none does exactly).
struct OneColourTable {
    uint8_t code[256][2];
    OneColourTable() {
        int distance[256];
        std::fill(distance, distance + 256, 256);
        for (uint32_t a = 0; a < 128; ++a)
            for (uint32_t b = 0; b < 128; ++b) {
                const int v = int(interpolate(widen(a, 7), widen(b, 7), kWeights2[1]));
                for (int t = 0; t < 256; ++t)
                    if (std::abs(t - v) < distance[t]) {
                        distance[t] = std::abs(t - v);
                        code[t][0] = uint8_t(a), code[t][1] = uint8_t(b);
                    }
            }
    }
};

// A block of one colour: mode 5 holds it exactly, colour at index 1 of two 7-bit endpoints and
// alpha in its 8 bits.
bool oneColour(const Block& block, Choice& choice) {
    for (uint32_t i = 1; i < 16; ++i)
        if (std::memcmp(block.v[i], block.v[0], sizeof block.v[0]) != 0) return false;
    static const OneColourTable table;
    choice = Choice{};
    choice.mode = 5;
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const uint32_t v = uint32_t(block.v[0][ch]);
        const uint8_t(&codes)[2] = table.code[v];
        if (interpolate(widen(codes[0], 7), widen(codes[1], 7), kWeights2[1]) != v) return false;
        choice.code[0][0][ch] = codes[0], choice.code[0][1][ch] = codes[1];
    }
    choice.code[0][0][3] = choice.code[0][1][3] = uint8_t(block.v[0][3]);
    std::fill(choice.primary, choice.primary + 16, uint8_t(1));
    choice.error = 0;
    return true;
}

void encodeBlock(const uint8_t* pixels, const Effort& effort, const float* weight, uint8_t* out) {
    Block block;
    block.opaque = true;
    for (uint32_t i = 0; i < 16; ++i) {
        for (uint32_t c = 0; c < 4; ++c) block.v[i][c] = float(pixels[i * 4 + c]);
        block.opaque = block.opaque && pixels[i * 4 + 3] == 255;
    }
    std::memcpy(block.weight, weight, sizeof block.weight);
    Choice best;
    if (oneColour(block, best)) return writeBlock(best, out);
    const uint32_t modes = effort.modes | (block.opaque ? 0u : effort.alphaModes);
    uint8_t two[64];
    bool twoRanked = false;
    for (uint32_t m = 0; m < 8; ++m) {
        if (!(modes & (1u << m))) continue;
        const Mode& mode = kModes[m];
        if (mode.rotationBits) {
            const uint32_t rotations = effort.rotations ? 4 : 1;
            const uint32_t selectors = effort.rotations && mode.selectorBits ? 2 : 1;
            for (uint32_t r = 0; r < rotations; ++r)
                for (uint32_t s = 0; s < selectors; ++s) tryRotated(block, m, r, s, effort, best);
        } else if (mode.subsets == 1) {
            tryJoint(block, m, 0, effort, best);
        } else {
            // Modes 1 and 3 split the block alike, and are ranked once between them.
            const uint32_t partitions = 1u << mode.partitionBits;
            uint8_t own[64];
            const uint8_t* ranked = own;
            if (mode.subsets == 2 && !mode.alphaBits) {
                if (!twoRanked) rankPartitions<3>(block, 2, partitions, two), twoRanked = true;
                ranked = two;
            } else if (mode.alphaBits) {
                rankPartitions<4>(block, mode.subsets, partitions, own);
            } else {
                rankPartitions<3>(block, mode.subsets, partitions, own);
            }
            const uint32_t count =
                std::min<uint32_t>(partitions, std::max<uint32_t>(effort.partitions, 1));
            for (uint32_t i = 0; i < count; ++i) tryJoint(block, m, ranked[i], effort, best);
        }
    }
    writeBlock(best, out);
}

}  // namespace

bool isBc7(TextureLayout layout) {
    return layout == TextureLayout::BC7 || layout == TextureLayout::BC7_SRGB;
}

bool encodeBc7(TextureLayout, const uint8_t* rgba, uint32_t width, uint32_t height,
               const EncodeOptions& options, uint8_t* blocks, std::string*) {
    const Effort effort = effortFor(options.quality);
    const uint32_t columns = (width + 3) / 4, rows = (height + 3) / 4;
    forEachBlockRow(encoderThreads(options, rows), rows, [&](uint32_t by) {
        uint8_t pixels[16 * 4];
        for (uint32_t bx = 0; bx < columns; ++bx) {
            gatherBlock(rgba, width, height, bx, by, 4, 4, pixels);
            encodeBlock(pixels, effort, options.channelWeights,
                        blocks + (size_t(by) * columns + bx) * 16);
        }
    });
    return true;
}

}  // namespace platform
