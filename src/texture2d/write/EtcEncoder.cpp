#include "texture2d/write/EtcEncoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "texture2d/write/BlockTiles.h"

namespace platform {
namespace {

using Q = EncodeQuality;

constexpr float kNone = std::numeric_limits<float>::infinity();

// The luminance modifiers by codeword table: small, large (each added and taken away).
constexpr int kModifiers[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                                  {18, 60}, {24, 80}, {33, 106}, {47, 183}};
// The T and H modes' distances.
constexpr int kDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
// The modifiers of the 8- and 11-bit single-channel blocks by table.
constexpr int kEacModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8}};

inline int clamp255(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}
inline int extend4(int v) {
    return v << 4 | v;
}
inline int extend5(int v) {
    return v << 3 | v >> 2;
}
inline int extend6(int v) {
    return v << 2 | v >> 4;
}
inline int extend7(int v) {
    return v << 1 | v >> 6;
}
inline int extendBits(int v, int bits) {
    switch (bits) {
        case 4:
            return extend4(v);
        case 5:
            return extend5(v);
        case 6:
            return extend6(v);
        default:
            return extend7(v);
    }
}
inline float square(int v) {
    return float(v * v);
}

// The values a channel may take near `target` (in steps of the quantised scale), within lo..hi:
// the nearest at Fast, the two either side at Normal, and one more each way at Best.
int candidates(double target, int lo, int hi, Q quality, int out[3]) {
    int values[3];
    int n = 0;
    if (quality == Q::Fast) {
        values[n++] = int(std::lround(target));
    } else if (quality == Q::Normal) {
        values[n++] = int(std::floor(target));
        values[n++] = int(std::ceil(target));
    } else {
        const int r = int(std::lround(target));
        values[n++] = r - 1;
        values[n++] = r;
        values[n++] = r + 1;
    }
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const int v = std::clamp(values[i], lo, hi);
        if (std::find(out, out + count, v) == out + count) out[count++] = v;
    }
    return count;
}

// One 4x4 block's colour: pixels y * 4 + x.
struct ColourBlock {
    int rgb[16][3];
    bool clear[16];  // punch-through: alpha below 128, shown transparent
    bool anyClear = false;
    float weight[3];
    Q quality;

    float error(int p, const int* colour) const {
        return weight[0] * square(colour[0] - rgb[p][0]) +
               weight[1] * square(colour[1] - rgb[p][1]) +
               weight[2] * square(colour[2] - rgb[p][2]);
    }
};

// The block's pixels in sub-block `half` (0 the first) of one orientation: side by side, or one
// above the other when flipped.
void subBlockPixels(bool flip, int half, int out[8]) {
    int n = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (int(flip ? y >= 2 : x >= 2) == half) out[n++] = y * 4 + x;
}

// The modifiers of each index (msb, lsb). Punch-through blocks that are not opaque lose the small
// modifier, and index 2 shows transparent black.
void subBlockDeltas(int table, bool punch, int out[4]) {
    const int small = punch ? 0 : kModifiers[table][0], large = kModifiers[table][1];
    out[0] = small;
    out[1] = large;
    out[2] = -small;
    out[3] = -large;
}

struct SubFit {
    float error = kNone;
    int base[3] = {};  // quantised: 4 or 5 bits
    int table = 0;
    uint8_t index[8] = {};
};

// A sub-block coloured from base `q` (of `bits` bits a channel) and `table`, kept in `best` when
// it beats it.
void tryBase(const ColourBlock& b, const int pixels[8], int bits, const int q[3], int table,
             bool punch, SubFit& best) {
    int deltas[4];
    subBlockDeltas(table, punch, deltas);
    int base[3];
    bool clamped = false;
    for (int c = 0; c < 3; ++c) {
        base[c] = extendBits(q[c], bits);
        clamped = clamped || base[c] - deltas[1] < 0 || base[c] + deltas[1] > 255;
    }
    float total = 0;
    uint8_t index[8];
    const float w = b.weight[0] + b.weight[1] + b.weight[2];
    if (!clamped && w > 0) {
        // No modifier leaves 0..255, so a texel's error is its distance from the base less
        // 2 d s plus w d squared (s its weighted offset from the base): the modifier nearest
        // s / w is the best.
        // The indices in order of their modifier, and the points half way between.
        const int byValue[4] = {3, 2, 0, 1};
        for (int k = 0; k < 8; ++k) {
            const int p = pixels[k];
            if (punch && b.clear[p]) {
                index[k] = 2;
                continue;
            }
            float e0 = 0, offset = 0;
            for (int c = 0; c < 3; ++c) {
                const float d = float(b.rgb[p][c] - base[c]);
                offset += b.weight[c] * d;
                e0 += b.weight[c] * d * d;
            }
            const float t = offset / w;
            int pick = 3;
            for (int j = 0; j < 3; ++j) {
                const int next = byValue[j + 1];
                if (punch && next == 2) continue;
                if (t * 2 > float(deltas[pick] + deltas[next])) pick = next;
            }
            const float d = float(deltas[pick]);
            total += e0 - 2 * d * offset + w * d * d;
            index[k] = uint8_t(pick);
            if (total >= best.error) return;
        }
    } else {
        int colours[4][3];
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 4; ++i) colours[i][c] = clamp255(base[c] + deltas[i]);
        for (int k = 0; k < 8; ++k) {
            const int p = pixels[k];
            if (punch && b.clear[p]) {
                index[k] = 2;
                continue;
            }
            float least = kNone;
            for (int i = 0; i < 4; ++i) {
                if (punch && i == 2) continue;
                const float e = b.error(p, colours[i]);
                if (e < least) {
                    least = e;
                    index[k] = uint8_t(i);
                }
            }
            total += least;
            if (total >= best.error) return;
        }
    }
    best.error = std::max(0.0f, total);
    std::copy(q, q + 3, best.base);
    best.table = table;
    std::copy(index, index + 8, best.index);
}

// Tries every base made of one candidate a channel.
void tryCandidates(const ColourBlock& b, const int pixels[8], int bits, const double target[3],
                   const int lo[3], const int hi[3], int table, bool punch, Q quality,
                   SubFit& best) {
    int values[3][3], counts[3];
    for (int c = 0; c < 3; ++c) counts[c] = candidates(target[c], lo[c], hi[c], quality, values[c]);
    for (int r = 0; r < counts[0]; ++r)
        for (int g = 0; g < counts[1]; ++g)
            for (int bl = 0; bl < counts[2]; ++bl) {
                const int q[3] = {values[0][r], values[1][g], values[2][bl]};
                tryBase(b, pixels, bits, q, table, punch, best);
            }
}

// Every base of one table that can still beat `overall`, the best error so far: a channel's least
// error over the modifiers, taken as if it chose its own, bounds a base's error from below
// whatever the other channels, so the bases are visited in order of their channels' bounds until
// the bound passes the best. `budget` caps the bases tried (a channel of weight 0 bounds nothing).
void searchBounded(const ColourBlock& b, const int pixels[8], int bits, const int lo[3],
                   const int hi[3], int table, bool punch, int budget, SubFit& fit,
                   float& overall) {
    int deltas[4];
    subBlockDeltas(table, punch, deltas);
    struct Bound {
        float error;
        int value;
    };
    Bound bounds[3][32];
    int counts[3];
    for (int c = 0; c < 3; ++c) {
        counts[c] = 0;
        for (int v = lo[c]; v <= hi[c]; ++v) {
            const int base = extendBits(v, bits);
            int sum = 0;
            for (int k = 0; k < 8; ++k) {
                if (punch && b.clear[pixels[k]]) continue;
                const int p = b.rgb[pixels[k]][c];
                int least = 1 << 30;
                for (int i = 0; i < 4; ++i) {
                    if (punch && i == 2) continue;
                    const int d = clamp255(base + deltas[i]) - p;
                    least = std::min(least, d * d);
                }
                sum += least;
            }
            bounds[c][counts[c]++] = {b.weight[c] * float(sum), v};
        }
        std::stable_sort(bounds[c], bounds[c] + counts[c],
                         [](const Bound& l, const Bound& r) { return l.error < r.error; });
    }
    for (int i = 0; i < counts[0]; ++i) {
        const float r = bounds[0][i].error;
        if (r + bounds[1][0].error + bounds[2][0].error >= overall) break;
        for (int j = 0; j < counts[1]; ++j) {
            const float rg = r + bounds[1][j].error;
            if (rg + bounds[2][0].error >= overall) break;
            for (int k = 0; k < counts[2]; ++k) {
                if (rg + bounds[2][k].error >= overall || budget-- <= 0) break;
                const int q[3] = {bounds[0][i].value, bounds[1][j].value, bounds[2][k].value};
                tryBase(b, pixels, bits, q, table, punch, fit);
                overall = std::min(overall, fit.error);
            }
            if (budget <= 0) return;
        }
    }
}

// The best base colour and table for one sub-block, each channel of the base within lo..hi.
SubFit searchSubBlock(const ColourBlock& b, const int pixels[8], int bits, const int lo[3],
                      const int hi[3], bool punch) {
    const double scale = double((1 << bits) - 1) / 255.0;
    double sum[3] = {};
    int opaque = 0;
    for (int k = 0; k < 8; ++k) {
        if (punch && b.clear[pixels[k]]) continue;
        ++opaque;
        for (int c = 0; c < 3; ++c) sum[c] += b.rgb[pixels[k]][c];
    }
    if (opaque == 0) {
        SubFit all;
        all.error = 0;
        std::copy(lo, lo + 3, all.base);
        std::fill(all.index, all.index + 8, uint8_t(2));
        return all;
    }
    double target[3];
    for (int c = 0; c < 3; ++c) target[c] = sum[c] / opaque * scale;
    // Every table from the base nearest the average; then the most promising tables (every one
    // at Best) from the bases about it, and again from what the texels' own modifiers ask of
    // the base, which the average alone misses where modifiers are taken unevenly.
    SubFit perTable[8];
    int ranked[8];
    for (int t = 0; t < 8; ++t) {
        tryCandidates(b, pixels, bits, target, lo, hi, t, punch, Q::Fast, perTable[t]);
        ranked[t] = t;
    }
    std::stable_sort(ranked, ranked + 8,
                     [&](int l, int r) { return perTable[l].error < perTable[r].error; });
    const int refined = b.quality == Q::Fast ? 0 : 2;
    for (int r = 0; r < refined; ++r) {
        const int t = ranked[r];
        SubFit& fit = perTable[t];
        tryCandidates(b, pixels, bits, target, lo, hi, t, punch, Q::Normal, fit);
        int deltas[4];
        subBlockDeltas(t, punch, deltas);
        for (int round = 0; round < 3; ++round) {
            const float before = fit.error;
            double need[3] = {};
            for (int k = 0; k < 8; ++k) {
                if (punch && b.clear[pixels[k]]) continue;
                for (int c = 0; c < 3; ++c) need[c] += b.rgb[pixels[k]][c] - deltas[fit.index[k]];
            }
            for (int c = 0; c < 3; ++c) need[c] = need[c] / opaque * scale;
            tryCandidates(b, pixels, bits, need, lo, hi, t, punch, Q::Normal, fit);
            if (!(fit.error < before)) break;
        }
    }
    // Then the best base of the most promising tables (every one at Best), searched whole.
    if (b.quality != Q::Fast) {
        float overall = kNone;
        for (const SubFit& fit : perTable) overall = std::min(overall, fit.error);
        std::stable_sort(ranked, ranked + 8,
                         [&](int l, int r) { return perTable[l].error < perTable[r].error; });
        // Normal searches the best table's bases within two steps of its best; Best every base
        // of every table.
        const bool normal = b.quality == Q::Normal;
        for (int r = 0; r < (normal ? 1 : 8); ++r) {
            SubFit& fit = perTable[ranked[r]];
            int from[3], to[3];
            for (int c = 0; c < 3; ++c) {
                from[c] = normal ? std::max(lo[c], fit.base[c] - 2) : lo[c];
                to[c] = normal ? std::min(hi[c], fit.base[c] + 2) : hi[c];
            }
            searchBounded(b, pixels, bits, from, to, ranked[r], punch, 512, fit, overall);
        }
    }
    int bestTable = 0;
    for (int t = 1; t < 8; ++t)
        if (perTable[t].error < perTable[bestTable].error) bestTable = t;
    return perTable[bestTable];
}

struct Etc1Fit {
    float error = kNone;
    bool flip = false;
    bool differential = false;
    SubFit sub[2];
};

bool deltasFit(const SubFit& first, const SubFit& second) {
    for (int c = 0; c < 3; ++c) {
        const int d = second.base[c] - first.base[c];
        if (d < -4 || d > 3) return false;
    }
    return true;
}

void keep(Etc1Fit& best, bool flip, bool differential, const SubFit& a, const SubFit& b) {
    if (a.error + b.error < best.error) best = {a.error + b.error, flip, differential, {a, b}};
}

// The best of the two-sub-block modes: each orientation, individual (when allowed) and
// differential, the second base within reach of the first.
Etc1Fit searchEtc1(const ColourBlock& b, bool individual, bool punch) {
    Etc1Fit best;
    const int zero[3] = {0, 0, 0}, top4[3] = {15, 15, 15}, top5[3] = {31, 31, 31};
    for (int flip = 0; flip < 2; ++flip) {
        int pixels[2][8];
        subBlockPixels(flip, 0, pixels[0]);
        subBlockPixels(flip, 1, pixels[1]);
        const SubFit first = searchSubBlock(b, pixels[0], 5, zero, top5, punch);
        const SubFit second = searchSubBlock(b, pixels[1], 5, zero, top5, punch);
        const bool fits = deltasFit(first, second);
        // Where the differential bases reach, their finer steps nearly always beat individual
        // ones: only Best tries both.
        if (individual && (!fits || b.quality == Q::Best))
            keep(best, flip, false, searchSubBlock(b, pixels[0], 4, zero, top4, punch),
                 searchSubBlock(b, pixels[1], 4, zero, top4, punch));
        if (fits) {
            keep(best, flip, true, first, second);
            continue;
        }
        // Out of reach: each sub-block's best kept in turn, the other searched near it.
        int lo[3], hi[3];
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::max(0, first.base[c] - 4);
            hi[c] = std::min(31, first.base[c] + 3);
        }
        keep(best, flip, true, first, searchSubBlock(b, pixels[1], 5, lo, hi, punch));
        if (b.quality == Q::Fast) continue;
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::max(0, second.base[c] - 3);
            hi[c] = std::min(31, second.base[c] + 4);
        }
        keep(best, flip, true, searchSubBlock(b, pixels[0], 5, lo, hi, punch), second);
    }
    return best;
}

// The T and H modes: two 4-bit colours, four colours between them a texel picks from.
enum class Paint { T, H };

struct PaintFit {
    float error = kNone;
    Paint mode = Paint::T;
    int first[3] = {}, second[3] = {};  // 4 bits a channel
    int distance = 0;
    uint8_t index[16] = {};
};

inline int packed12(const int q[3]) {
    return q[0] << 8 | q[1] << 4 | q[2];
}

void tryPaint(const ColourBlock& b, Paint mode, const int first[3], const int second[3], bool punch,
              PaintFit& best) {
    // H keeps the distance's lowest bit in the order of its colours. Swapping them (and their
    // indices) gives the other order, but not to equal colours, nor where index 2 is clear (it
    // would clear the other colour): those take the distances of their own order alone.
    const int order = packed12(first) >= packed12(second);
    const bool fixedOrder = punch || packed12(first) == packed12(second);
    // Each texel's weighted squared distance from the two colours and its weighted offset from
    // them: where no colour leaves 0..255, a colour d further along grey is e - 2 d s + w d^2
    // from it.
    int one[3], two[3];
    for (int c = 0; c < 3; ++c) {
        one[c] = extend4(first[c]);
        two[c] = extend4(second[c]);
    }
    const float w = b.weight[0] + b.weight[1] + b.weight[2];
    float e1[16], s1[16], e2[16], s2[16];
    for (int p = 0; p < 16; ++p) {
        e1[p] = s1[p] = e2[p] = s2[p] = 0;
        for (int c = 0; c < 3; ++c) {
            const float d1 = float(b.rgb[p][c] - one[c]), d2 = float(b.rgb[p][c] - two[c]);
            e1[p] += b.weight[c] * d1 * d1;
            s1[p] += b.weight[c] * d1;
            e2[p] += b.weight[c] * d2 * d2;
            s2[p] += b.weight[c] * d2;
        }
    }
    const auto inside = [](const int* colour, int d) {
        for (int c = 0; c < 3; ++c)
            if (colour[c] - d < 0 || colour[c] + d > 255) return false;
        return true;
    };
    for (int di = 0; di < 8; ++di) {
        if (mode == Paint::H && fixedOrder && (di & 1) != order) continue;
        const int d = kDistances[di];
        const float fd = float(d), wd2 = w * fd * fd;
        const bool fast = w > 0 && inside(two, d) && (mode == Paint::T || inside(one, d));
        int colours[4][3];
        for (int c = 0; c < 3; ++c) {
            if (mode == Paint::T) {
                colours[0][c] = one[c];
                colours[1][c] = clamp255(two[c] + d);
                colours[2][c] = two[c];
                colours[3][c] = clamp255(two[c] - d);
            } else {
                colours[0][c] = clamp255(one[c] + d);
                colours[1][c] = clamp255(one[c] - d);
                colours[2][c] = clamp255(two[c] + d);
                colours[3][c] = clamp255(two[c] - d);
            }
        }
        float total = 0;
        uint8_t index[16];
        for (int p = 0; p < 16 && total < best.error; ++p) {
            if (punch && b.clear[p]) {
                index[p] = 2;
                continue;
            }
            float errors[4];
            if (fast && mode == Paint::T) {
                errors[0] = e1[p];
                errors[1] = e2[p] - 2 * fd * s2[p] + wd2;
                errors[2] = e2[p];
                errors[3] = e2[p] + 2 * fd * s2[p] + wd2;
            } else if (fast) {
                errors[0] = e1[p] - 2 * fd * s1[p] + wd2;
                errors[1] = e1[p] + 2 * fd * s1[p] + wd2;
                errors[2] = e2[p] - 2 * fd * s2[p] + wd2;
                errors[3] = e2[p] + 2 * fd * s2[p] + wd2;
            } else {
                for (int i = 0; i < 4; ++i) errors[i] = b.error(p, colours[i]);
            }
            float least = kNone;
            for (int i = 0; i < 4; ++i) {
                if (punch && i == 2) continue;
                if (errors[i] < least) {
                    least = errors[i];
                    index[p] = uint8_t(i);
                }
            }
            total += least;
        }
        if (total < best.error) {
            best.error = std::max(0.0f, total);
            best.mode = mode;
            std::copy(first, first + 3, best.first);
            std::copy(second, second + 3, best.second);
            best.distance = di;
            std::copy(index, index + 16, best.index);
        }
    }
}

void quantise4(const double mean[3], int out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = std::clamp(int(std::lround(mean[c] / 17.0)), 0, 15);
}

// The colours again from the texels each index took: what each texel would need of its colour.
void refinePaint(const ColourBlock& b, bool punch, PaintFit& fit) {
    double sums[2][3] = {}, counts[2] = {};
    const int d = kDistances[fit.distance];
    for (int p = 0; p < 16; ++p) {
        if (punch && b.clear[p]) continue;
        const int i = fit.index[p];
        int which, offset;
        if (fit.mode == Paint::T) {
            which = i == 0 ? 0 : 1;
            offset = i == 1 ? d : i == 3 ? -d : 0;
        } else {
            which = i < 2 ? 0 : 1;
            offset = (i & 1) ? -d : d;
        }
        counts[which] += 1;
        for (int c = 0; c < 3; ++c) sums[which][c] += b.rgb[p][c] - offset;
    }
    int q[2][3];
    std::copy(fit.first, fit.first + 3, q[0]);
    std::copy(fit.second, fit.second + 3, q[1]);
    for (int w = 0; w < 2; ++w) {
        if (counts[w] == 0) continue;
        double mean[3];
        for (int c = 0; c < 3; ++c) mean[c] = sums[w][c] / counts[w];
        quantise4(mean, q[w]);
    }
    tryPaint(b, fit.mode, q[0], q[1], punch, fit);
}

// Each channel of either colour a step up or down, kept while it helps.
void nudgePaint(const ColourBlock& b, bool punch, PaintFit& fit) {
    for (int pass = 0; pass < 2; ++pass) {
        const float before = fit.error;
        for (int which = 0; which < 2; ++which)
            for (int c = 0; c < 3; ++c)
                for (int step = -1; step <= 1; step += 2) {
                    int first[3], second[3];
                    std::copy(fit.first, fit.first + 3, first);
                    std::copy(fit.second, fit.second + 3, second);
                    int* q = which == 0 ? first : second;
                    q[c] += step;
                    if (q[c] < 0 || q[c] > 15) continue;
                    tryPaint(b, fit.mode, first, second, punch, fit);
                }
        if (!(fit.error < before)) break;
    }
}

// T and H: the block's texels split in two along their main axis of colour, each part giving a
// colour. Fast tries the split that leaves the least spread, Normal the best three, Best every
// split.
PaintFit searchPaint(const ColourBlock& b, bool punch) {
    int order[16], n = 0;
    for (int p = 0; p < 16; ++p)
        if (!(punch && b.clear[p])) order[n++] = p;
    PaintFit bestT, bestH;
    if (n < 2) return bestT;
    double scale[3], mean[3] = {};
    for (int c = 0; c < 3; ++c) scale[c] = std::sqrt(double(b.weight[c]));
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < 3; ++c) mean[c] += b.rgb[order[k]][c] * scale[c];
    for (int c = 0; c < 3; ++c) mean[c] /= n;
    double cov[3][3] = {};
    for (int k = 0; k < n; ++k) {
        double v[3];
        for (int c = 0; c < 3; ++c) v[c] = b.rgb[order[k]][c] * scale[c] - mean[c];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) cov[i][j] += v[i] * v[j];
    }
    double axis[3] = {1, 1, 1};
    for (int iteration = 0; iteration < 8; ++iteration) {
        double next[3] = {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) next[i] += cov[i][j] * axis[j];
        const double length = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
        if (length < 1e-9) break;
        for (int i = 0; i < 3; ++i) axis[i] = next[i] / length;
    }
    double along[16];
    for (int p = 0; p < 16; ++p) {
        along[p] = 0;
        for (int c = 0; c < 3; ++c) along[p] += b.rgb[p][c] * scale[c] * axis[c];
    }
    std::stable_sort(order, order + n, [&](int l, int r) { return along[l] < along[r]; });

    // Each split's spread: the squared distances of its two parts from their means.
    struct Split {
        double spread;
        int at;
    };
    Split splits[16];
    for (int at = 1; at < n; ++at) {
        double spread = 0;
        for (int part = 0; part < 2; ++part) {
            const int from = part == 0 ? 0 : at, to = part == 0 ? at : n;
            for (int c = 0; c < 3; ++c) {
                double s = 0, s2 = 0;
                for (int k = from; k < to; ++k) {
                    const double v = b.rgb[order[k]][c] * scale[c];
                    s += v;
                    s2 += v * v;
                }
                spread += s2 - s * s / (to - from);
            }
        }
        splits[at - 1] = {spread, at};
    }
    std::stable_sort(splits, splits + n - 1,
                     [](const Split& l, const Split& r) { return l.spread < r.spread; });
    const int tried = b.quality == Q::Fast     ? 1
                      : b.quality == Q::Normal ? std::min(3, n - 1)
                                               : n - 1;
    for (int s = 0; s < tried; ++s) {
        const int at = splits[s].at;
        double means[2][3] = {};
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < 3; ++c) means[k < at ? 0 : 1][c] += b.rgb[order[k]][c];
        int q[2][3];
        for (int c = 0; c < 3; ++c) {
            means[0][c] /= at;
            means[1][c] /= n - at;
        }
        quantise4(means[0], q[0]);
        quantise4(means[1], q[1]);
        tryPaint(b, Paint::T, q[0], q[1], punch, bestT);
        tryPaint(b, Paint::T, q[1], q[0], punch, bestT);
        tryPaint(b, Paint::H, q[0], q[1], punch, bestH);
        if (punch) tryPaint(b, Paint::H, q[1], q[0], punch, bestH);
    }
    if (b.quality == Q::Best) {
        // Every two of the texels' own colours as the two colours: where the colours are not
        // apart along the main axis (T's lone colour amid the others), a split misses them.
        int colours[16][3], distinct = 0;
        for (int k = 0; k < n; ++k) {
            double colour[3];
            for (int c = 0; c < 3; ++c) colour[c] = b.rgb[order[k]][c];
            int q[3];
            quantise4(colour, q);
            bool seen = false;
            for (int i = 0; i < distinct && !seen; ++i) seen = packed12(colours[i]) == packed12(q);
            if (!seen) std::copy(q, q + 3, colours[distinct++]);
        }
        for (int i = 0; i < distinct; ++i)
            for (int j = 0; j < distinct; ++j) {
                if (i == j) continue;
                tryPaint(b, Paint::T, colours[i], colours[j], punch, bestT);
                if (punch || i < j) tryPaint(b, Paint::H, colours[i], colours[j], punch, bestH);
            }
    }
    if (b.quality != Q::Fast) {
        const int rounds = b.quality == Q::Best ? 3 : 1;
        for (PaintFit* fit : {&bestT, &bestH}) {
            if (fit->error == kNone) continue;
            for (int round = 0; round < rounds; ++round) {
                const float before = fit->error;
                refinePaint(b, punch, *fit);
                if (!(fit->error < before)) break;
            }
            if (b.quality == Q::Best) nudgePaint(b, punch, *fit);
        }
    }
    return bestT.error <= bestH.error ? bestT : bestH;
}

// Planar: a colour at three corners, each channel a plane through them; channels apart.
struct PlanarFit {
    float error = kNone;
    int origin[3], horizontal[3], vertical[3];  // 6, 7 and 6 bits
};

float planarChannelError(const ColourBlock& b, int c, int o, int h, int v) {
    float total = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            total += square(clamp255((x * (h - o) + y * (v - o) + 4 * o + 2) >> 2) -
                            b.rgb[y * 4 + x][c]);
    return total;
}

PlanarFit searchPlanar(const ColourBlock& b) {
    PlanarFit fit;
    fit.error = 0;
    for (int c = 0; c < 3; ++c) {
        // The least-squares plane a + bx * x + by * y through the channel's values.
        double mean = 0, sx = 0, sy = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const double v = b.rgb[y * 4 + x][c];
                mean += v;
                sx += (x - 1.5) * v;
                sy += (y - 1.5) * v;
            }
        mean /= 16;
        const double bx = sx / 20, by = sy / 20, a = mean - 1.5 * bx - 1.5 * by;
        const int bits = c == 1 ? 7 : 6, top = (1 << bits) - 1;
        const double scale = top / 255.0;
        int os[3], hs[3], vs[3];
        const int no = candidates(a * scale, 0, top, b.quality, os);
        const int nh = candidates((a + 4 * bx) * scale, 0, top, b.quality, hs);
        const int nv = candidates((a + 4 * by) * scale, 0, top, b.quality, vs);
        float least = kNone;
        for (int i = 0; i < no; ++i)
            for (int j = 0; j < nh; ++j)
                for (int k = 0; k < nv; ++k) {
                    const float e =
                        planarChannelError(b, c, extendBits(os[i], bits), extendBits(hs[j], bits),
                                           extendBits(vs[k], bits));
                    if (e < least) {
                        least = e;
                        fit.origin[c] = os[i];
                        fit.horizontal[c] = hs[j];
                        fit.vertical[c] = vs[k];
                    }
                }
        fit.error += b.weight[c] * least;
    }
    return fit;
}

// Texel (x, y)'s 2-bit index into the low word: its msb and lsb, texels counted down columns.
inline void putIndex(uint32_t& low, int pixel, int index) {
    const int texel = (pixel % 4) * 4 + pixel / 4;
    low |= uint32_t(index >> 1) << (16 + texel) | uint32_t(index & 1) << texel;
}

// The bit for the second word's second bit: differential in ETC1 and ETC2, opaque in
// punch-through blocks.
uint64_t etc1Word(const Etc1Fit& fit, bool secondBit) {
    uint32_t high = 0, low = 0;
    const SubFit& a = fit.sub[0];
    const SubFit& b = fit.sub[1];
    for (int c = 0; c < 3; ++c) {
        if (fit.differential) {
            high |= uint32_t(a.base[c]) << (27 - 8 * c) | uint32_t((b.base[c] - a.base[c]) & 7)
                                                              << (24 - 8 * c);
        } else {
            high |= uint32_t(a.base[c]) << (28 - 8 * c) | uint32_t(b.base[c]) << (24 - 8 * c);
        }
    }
    high |= uint32_t(a.table) << 5 | uint32_t(b.table) << 2 | uint32_t(secondBit) << 1 |
            uint32_t(fit.flip);
    for (int half = 0; half < 2; ++half) {
        int pixels[8];
        subBlockPixels(fit.flip, half, pixels);
        for (int k = 0; k < 8; ++k) putIndex(low, pixels[k], fit.sub[half].index[k]);
    }
    return uint64_t(high) << 32 | low;
}

// T, H and planar blocks are told apart by which differential channel overflows; their colours'
// bits lie where the differential base and difference would, and the bits between are free.
//
// The top bit of a 5-bit base whose low four bits are `low4` that keeps it plus the 3-bit
// difference `delta3` inside 0..31.
uint32_t keepInRange(int low4, int delta3) {
    const int delta = (delta3 ^ 4) - 4;
    return low4 + delta < 0 ? 1u : 0u;
}
// The 3 high bits of a base and the top bit of its difference that push base + difference out
// of 0..31, given the base's 2 low bits `a` and the difference's 2 low bits `b`.
void pushOutOfRange(int a, int b, uint32_t& high3, uint32_t& deltaTop) {
    if (a + b < 4) {
        high3 = 0;  // a + (b - 4) < 0
        deltaTop = 1;
    } else {
        high3 = 7;  // 28 + a + b > 31
        deltaTop = 0;
    }
}

uint64_t paintWord(PaintFit fit, bool secondBit) {
    uint32_t high = 0, low = 0;
    if (fit.mode == Paint::T) {
        const int r1 = fit.first[0], ra = r1 >> 2, rb = r1 & 3;
        uint32_t high3, deltaTop;
        pushOutOfRange(ra, rb, high3, deltaTop);
        high = high3 << 29 | uint32_t(ra) << 27 | deltaTop << 26 | uint32_t(rb) << 24 |
               uint32_t(fit.first[1]) << 20 | uint32_t(fit.first[2]) << 16 |
               uint32_t(fit.second[0]) << 12 | uint32_t(fit.second[1]) << 8 |
               uint32_t(fit.second[2]) << 4 | uint32_t(fit.distance >> 1) << 2 |
               uint32_t(fit.distance & 1);
    } else {
        // The distance's lowest bit is the colours' order: swap them (and their indices) to
        // make it.
        if (int(packed12(fit.first) >= packed12(fit.second)) != (fit.distance & 1)) {
            std::swap(fit.first, fit.second);
            for (uint8_t& i : fit.index) i = uint8_t(i ^ 2);
        }
        const uint32_t r1 = uint32_t(fit.first[0]), g1 = uint32_t(fit.first[1]),
                       b1 = uint32_t(fit.first[2]);
        high = r1 << 27 | (g1 >> 1) << 24 | (g1 & 1) << 20 | (b1 >> 3) << 19 | (b1 & 7) << 15 |
               uint32_t(fit.second[0]) << 11 | uint32_t(fit.second[1]) << 7 |
               uint32_t(fit.second[2]) << 3 | uint32_t(fit.distance >> 2) << 2 |
               uint32_t((fit.distance >> 1) & 1);
        high |= keepInRange(int(r1), int(g1 >> 1)) << 31;
        uint32_t high3, deltaTop;
        pushOutOfRange(int((g1 & 1) << 1 | b1 >> 3), int((b1 >> 1) & 3), high3, deltaTop);
        high |= high3 << 21 | deltaTop << 18;
    }
    high |= uint32_t(secondBit) << 1;
    for (int p = 0; p < 16; ++p) putIndex(low, p, fit.index[p]);
    return uint64_t(high) << 32 | low;
}

uint64_t planarWord(const PlanarFit& fit) {
    const uint32_t ro = uint32_t(fit.origin[0]), go = uint32_t(fit.origin[1]),
                   bo = uint32_t(fit.origin[2]);
    const uint32_t rh = uint32_t(fit.horizontal[0]);
    uint32_t high = ro << 25 | (go >> 6) << 24 | (go & 63) << 17 | (bo >> 5) << 16 |
                    ((bo >> 3) & 3) << 11 | (bo & 7) << 7 | (rh >> 1) << 2 | 2u | (rh & 1);
    high |= keepInRange(int(ro >> 2), int((ro & 3) << 1 | go >> 6)) << 31;
    high |= keepInRange(int((go >> 2) & 15), int((go & 3) << 1 | bo >> 5)) << 23;
    uint32_t high3, deltaTop;
    pushOutOfRange(int((bo >> 3) & 3), int((bo >> 1) & 3), high3, deltaTop);
    high |= high3 << 13 | deltaTop << 10;
    const uint32_t low = uint32_t(fit.horizontal[1]) << 25 | uint32_t(fit.horizontal[2]) << 19 |
                         uint32_t(fit.vertical[0]) << 13 | uint32_t(fit.vertical[1]) << 6 |
                         uint32_t(fit.vertical[2]);
    return uint64_t(high) << 32 | low;
}

void putBig64(uint64_t word, uint8_t* out) {
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(word >> (56 - 8 * i));
}

enum class Kind { Etc1, Etc2, PunchThrough };

uint64_t encodeColour(const ColourBlock& b, Kind kind) {
    if (kind == Kind::Etc1) {
        const Etc1Fit fit = searchEtc1(b, true, false);
        return etc1Word(fit, fit.differential);
    }
    // A punch-through block with clear texels is not opaque: differential, T or H, index 2
    // clear. Otherwise every mode but individual (its bit says opaque).
    const bool punch = kind == Kind::PunchThrough && b.anyClear;
    const Etc1Fit two = searchEtc1(b, kind == Kind::Etc2, punch);
    const PaintFit paint = searchPaint(b, punch);
    const bool secondBit = kind == Kind::Etc2 ? two.differential : !punch;
    if (punch) return paint.error < two.error ? paintWord(paint, false) : etc1Word(two, false);
    const PlanarFit planar = searchPlanar(b);
    if (planar.error <= two.error && planar.error <= paint.error) return planarWord(planar);
    if (paint.error < two.error) return paintWord(paint, true);
    return etc1Word(two, secondBit);
}

// The single-channel blocks: 8-bit (ETC2's alpha) or 11-bit (EAC R11 and RG11), 8-bit in.
uint8_t elevenTo8(int v) {
    // As the library's decoder (and the driver) shows an 11-bit value.
    return uint8_t((uint32_t(v) * 255 + 1024) >> 11);
}

void channelValues(int base, int table, int multiplier, bool eleven, int out[8]) {
    const int* modifiers = kEacModifiers[table];
    for (int i = 0; i < 8; ++i) {
        if (!eleven) {
            out[i] = clamp255(base + modifiers[i] * multiplier);
            continue;
        }
        const int step = multiplier == 0 ? 1 : multiplier * 8;
        out[i] = elevenTo8(std::clamp(base * 8 + 4 + modifiers[i] * step, 0, 2047));
    }
}

struct ChannelFit {
    int error = std::numeric_limits<int>::max();
    int base = 0, table = 0, multiplier = 1;
    uint8_t index[16] = {};
};

void tryChannel(const int values[16], int base, int table, int multiplier, bool eleven,
                ChannelFit& best) {
    int shown[8];
    channelValues(base, table, multiplier, eleven, shown);
    int total = 0;
    uint8_t index[16];
    for (int p = 0; p < 16; ++p) {
        int least = std::numeric_limits<int>::max();
        for (int i = 0; i < 8; ++i) {
            const int d = shown[i] - values[p];
            if (d * d < least) {
                least = d * d;
                index[p] = uint8_t(i);
            }
        }
        total += least;
        if (total >= best.error) return;
    }
    best = {total, base, table, multiplier, {}};
    std::copy(index, index + 16, best.index);
}

// Every table, with the multipliers that stretch it over the block's range and the bases that
// centre it there; Normal and Best try more of each about the ideal.
void encodeChannel(const int values[16], bool eleven, Q quality, uint8_t out[8]) {
    const int lo = *std::min_element(values, values + 16),
              hi = *std::max_element(values, values + 16);
    // In the block's own units: 8-bit, or 11-bit for the 11-bit blocks.
    const double unit = eleven ? 2047.0 / 255.0 : 1.0, step = eleven ? 8.0 : 1.0;
    const double mid = (lo + hi) / 2.0 * unit, range = (hi - lo) * unit;
    // How many multipliers either side of the ideal, and bases either side of the centre.
    const int spread = quality == Q::Fast ? 0 : quality == Q::Normal ? 1 : 2;
    const int reach = quality == Q::Fast ? 0 : quality == Q::Normal ? 1 : 4;
    ChannelFit best;
    for (int t = 0; t < 16; ++t) {
        const int* m = kEacModifiers[t];
        const double ideal = range / ((m[7] - m[3]) * step);
        int multipliers[16], count = 0;
        if (quality == Q::Fast) {
            multipliers[count++] = int(std::lround(ideal));
        } else {
            for (int k = int(std::floor(ideal)) - spread + 1;
                 k <= int(std::ceil(ideal)) + spread - 1; ++k)
                multipliers[count++] = k;
        }
        // The 11-bit blocks' multiplier 0 steps in single 11-bit units: a near-flat block.
        if (eleven && quality != Q::Fast && hi - lo <= 2) multipliers[count++] = 0;
        int last = -1;
        for (int k = 0; k < count; ++k) {
            const int multiplier =
                std::clamp(multipliers[k], eleven && multipliers[k] == 0 ? 0 : 1, 15);
            if (multiplier == last) continue;
            last = multiplier;
            const double scaled = multiplier == 0 ? 1.0 : multiplier * step;
            const auto baseFor = [&](double value) { return eleven ? (value - 4) / 8.0 : value; };
            const int around = int(std::lround(baseFor(mid - scaled * (m[3] + m[7]) / 2.0)));
            // Only a table and multiplier within half as much again of the best so far is refined.
            ChannelFit fit;
            const int worst = std::numeric_limits<int>::max();
            const int threshold = best.error == worst ? worst : best.error + best.error / 2 + 1;
            fit.error = threshold;
            for (int base = around - reach; base <= around + reach; ++base)
                tryChannel(values, std::clamp(base, 0, 255), t, multiplier, eleven, fit);
            if (fit.error >= threshold) continue;
            // The base again from what each value's index asks of it.
            for (int round = 0; round < 2 && quality != Q::Fast && fit.error > 0; ++round) {
                const int before = fit.error;
                double need = 0;
                for (int p = 0; p < 16; ++p) need += values[p] * unit - m[fit.index[p]] * scaled;
                const double base = baseFor(need / 16);
                for (const int b : {int(std::floor(base)), int(std::ceil(base))})
                    tryChannel(values, std::clamp(b, 0, 255), t, multiplier, eleven, fit);
                if (fit.error >= before) break;
            }
            if (fit.error < best.error) best = fit;
        }
    }
    out[0] = uint8_t(best.base);
    out[1] = uint8_t(best.multiplier << 4 | best.table);
    uint64_t indices = 0;
    for (int p = 0; p < 16; ++p) {
        const int texel = (p % 4) * 4 + p / 4;
        indices |= uint64_t(best.index[p]) << (45 - 3 * texel);
    }
    for (int i = 0; i < 6; ++i) out[2 + i] = uint8_t(indices >> (40 - 8 * i));
}

ColourBlock colourBlock(const uint8_t pixels[64], const EncodeOptions& options) {
    ColourBlock b;
    for (int p = 0; p < 16; ++p) {
        for (int c = 0; c < 3; ++c) b.rgb[p][c] = pixels[p * 4 + c];
        b.clear[p] = pixels[p * 4 + 3] < 128;
        b.anyClear = b.anyClear || b.clear[p];
    }
    for (int c = 0; c < 3; ++c) b.weight[c] = options.channelWeights[c];
    b.quality = options.quality;
    return b;
}

void channelOf(const uint8_t pixels[64], int channel, int out[16]) {
    for (int p = 0; p < 16; ++p) out[p] = pixels[p * 4 + channel];
}

}  // namespace

bool isEtcLayout(TextureLayout layout) {
    return textureLayoutFacts(layout).family == LayoutFamily::Etc;
}

bool encodeEtc(TextureLayout layout, const uint8_t* rgba, uint32_t width, uint32_t height,
               const EncodeOptions& options, uint8_t* blocks, std::string* error) {
    const auto& facts = textureLayoutFacts(layout);
    const uint32_t columns = (width + 3) / 4, rows = (height + 3) / 4;
    using L = TextureLayout;
    switch (layout) {
        case L::ETC1_RGB8:
        case L::ETC2_RGB8:
        case L::ETC2_SRGB8:
        case L::ETC2_RGB8A1:
        case L::ETC2_SRGB8A1:
        case L::ETC2_RGBA8:
        case L::ETC2_SRGB8_ALPHA8:
        case L::EAC_R11:
        case L::EAC_RG11:
            break;
        default:
            *error = std::string("no encoder writes ") + facts.name;
            return false;
    }
    forEachBlockRow(encoderThreads(options, rows), rows, [&](uint32_t by) {
        uint8_t pixels[64];
        for (uint32_t bx = 0; bx < columns; ++bx) {
            gatherBlock(rgba, width, height, bx, by, 4, 4, pixels);
            uint8_t* out = blocks + (size_t(by) * columns + bx) * facts.bytesPerBlock;
            int values[16];
            switch (layout) {
                case L::ETC1_RGB8:
                    putBig64(encodeColour(colourBlock(pixels, options), Kind::Etc1), out);
                    break;
                case L::ETC2_RGB8:
                case L::ETC2_SRGB8:
                    putBig64(encodeColour(colourBlock(pixels, options), Kind::Etc2), out);
                    break;
                case L::ETC2_RGB8A1:
                case L::ETC2_SRGB8A1:
                    putBig64(encodeColour(colourBlock(pixels, options), Kind::PunchThrough), out);
                    break;
                case L::ETC2_RGBA8:
                case L::ETC2_SRGB8_ALPHA8:
                    channelOf(pixels, 3, values);
                    encodeChannel(values, false, options.quality, out);
                    putBig64(encodeColour(colourBlock(pixels, options), Kind::Etc2), out + 8);
                    break;
                case L::EAC_RG11:
                    channelOf(pixels, 1, values);
                    encodeChannel(values, true, options.quality, out + 8);
                    [[fallthrough]];
                default:  // EAC_R11
                    channelOf(pixels, 0, values);
                    encodeChannel(values, true, options.quality, out);
                    break;
            }
        }
    });
    return true;
}

}  // namespace platform
