/*
 * Compresses RGBA pixels into 4x4 blocks of one or two channels, eight bytes a channel: two
 * endpoints, then sixteen 3-bit indices. encodeRgtc shares out the block rows and splits each
 * block into channels; encodeChannel runs searchMode for six values and, unless that is already
 * exact, for eight, and keeps the closer. Candidates compete in a Fit, which tryPair replaces only
 * with a smaller error. The order of the two endpoints is itself the mode, so no step of the
 * search may swap them.
 */
#include "texture2d/write/RgtcEncoder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "texture2d/write/BlockTiles.h"

namespace platform {
namespace {

using Q = EncodeQuality;

// The values of each index as the decoder shows them: the points between the endpoints are
// weighted in 256ths, i * 255 / 7 (or / 5) truncated.
void values(int e0, int e1, int out[8]) {
    // With endpoints 255 and 0 the first step has weight 36 and gives 255 * 220 >> 8 = 219. Equal
    // endpoints fall into the six-value branch below.
    const auto lerp = [&](int weight) { return (e0 * (256 - weight) + e1 * weight) >> 8; };
    out[0] = e0;
    out[1] = e1;
    if (e0 > e1) {
        for (int i = 1; i < 7; ++i) out[i + 1] = lerp(i * 255 / 7);
    } else {
        for (int i = 1; i < 5; ++i) out[i + 1] = lerp(i * 255 / 5);
        out[6] = 0;
        out[7] = 255;
    }
}

// How far along from the first endpoint to the second each index lies; below 0 for the six-value
// mode's 0 and 255, which no endpoint moves.
double along(bool eight, int index) {
    // These are the ideal fractions, not the truncated weights of values(), so endpoints solved
    // from them are estimates until tryPair scores them.
    if (index < 2) return index;
    if (eight) return (index - 1) / 7.0;
    return index < 6 ? (index - 1) / 5.0 : -1;
}

// The error starts at the largest int so that the first pair in range replaces it; a real total is
// at most 16 * 255 * 255 = 1040400.
struct Fit {
    int error = std::numeric_limits<int>::max();
    int e0 = 0, e1 = 0;
    uint8_t index[16] = {};
};

void tryPair(const int px[16], int e0, int e1, Fit& best) {
    if (e0 < 0 || e0 > 255 || e1 < 0 || e1 > 255) return;
    int shown[8];
    values(e0, e1, shown);
    int total = 0;
    uint8_t index[16];
    for (int p = 0; p < 16; ++p) {
        int least = std::numeric_limits<int>::max();
        for (int i = 0; i < 8; ++i) {
            const int d = shown[i] - px[p];
            if (d * d < least) {
                least = d * d;
                index[p] = uint8_t(i);
            }
        }
        total += least;
        // An equal error loses too, so the earlier pair stays. `best` is written only after all
        // sixteen texels, and never holds a half-scored pair.
        if (total >= best.error) return;
    }
    best.error = total;
    best.e0 = e0;
    best.e1 = e1;
    std::copy(index, index + 16, best.index);
}

// Tries the pairs within `reach` of (e0, e1) that keep the mode: e0 above e1 for eight values.
void tryAround(const int px[16], bool eight, int e0, int e1, int reach, Fit& best) {
    for (int a = e0 - reach; a <= e0 + reach; ++a)
        for (int b = e1 - reach; b <= e1 + reach; ++b)
            if ((a > b) == eight) tryPair(px, a, b, best);
}

// The endpoints again by least squares over the texels' chosen points.
bool leastSquares(const int px[16], bool eight, const Fit& fit, double& e0, double& e1) {
    double aa = 0, ab = 0, bb = 0, ap = 0, bp = 0;
    for (int p = 0; p < 16; ++p) {
        const double f = along(eight, fit.index[p]);
        if (f < 0) continue;
        aa += (1 - f) * (1 - f);
        ab += (1 - f) * f;
        bb += f * f;
        ap += (1 - f) * px[p];
        bp += f * px[p];
    }
    const double det = aa * bb - ab * ab;
    // The determinant vanishes when the counted texels all chose one point, or none counted; two
    // endpoints cannot be solved from that.
    if (std::fabs(det) < 1e-9) return false;
    e0 = (ap * bb - bp * ab) / det;
    e1 = (bp * aa - ap * ab) / det;
    return true;
}

Fit searchMode(const int px[16], bool eight, int e0, int e1, Q quality) {
    Fit fit;
    tryAround(px, eight, e0, e1, quality == Q::Best ? 2 : 0, fit);
    if (quality == Q::Fast || fit.error == 0) return fit;
    const int rounds = quality == Q::Best ? 4 : 2;
    for (int round = 0; round < rounds && fit.error > 0; ++round) {
        const int before = fit.error;
        double a, b;
        if (!leastSquares(px, eight, fit, a, b)) break;
        a = std::clamp(a, 0.0, 255.0);
        b = std::clamp(b, 0.0, 255.0);
        if (quality == Q::Best) {
            tryAround(px, eight, int(std::lround(a)), int(std::lround(b)), 1, fit);
        } else {
            // Rounding both ways gives up to four pairs: 10.3 and 20.6 try 10 or 11 with 20 or 21.
            // Pairs whose order would change the mode are skipped.
            for (const int ia : {int(std::floor(a)), int(std::ceil(a))})
                for (const int ib : {int(std::floor(b)), int(std::ceil(b))})
                    if ((ia > ib) == eight) tryPair(px, ia, ib, fit);
        }
        // Without a gain the indices are unchanged, and the next round would solve for the same
        // endpoints.
        if (fit.error >= before) break;
    }
    return fit;
}

void encodeChannel(const int px[16], Q quality, uint8_t out[8]) {
    const int lo = *std::min_element(px, px + 16), hi = *std::max_element(px, px + 16);
    // Six values: the endpoints span what 0 and 255 do not already show.
    int lo6 = 255, hi6 = 0;
    for (int p = 0; p < 16; ++p)
        if (px[p] > 0 && px[p] < 255) {
            lo6 = std::min(lo6, px[p]);
            hi6 = std::max(hi6, px[p]);
        }
    // A block of nothing but 0 and 255 leaves lo6 at 255 and hi6 at 0. Any equal pair serves
    // there, as indices 6 and 7 show both values exactly.
    if (lo6 > hi6) lo6 = hi6 = lo;
    Fit best = searchMode(px, false, lo6, hi6, quality);
    // Eight values need e0 above e1, which a flat block cannot give; the six-value mode already
    // shows it exactly.
    if (hi > lo && best.error > 0) {
        const Fit eight = searchMode(px, true, hi, lo, quality);
        if (eight.error < best.error) best = eight;
    }
    out[0] = uint8_t(best.e0);
    out[1] = uint8_t(best.e1);
    uint64_t indices = 0;
    // Texel 0 takes the lowest three bits. Texel 5 takes bits 15 to 17, so it straddles out[3] and
    // out[4].
    for (int p = 0; p < 16; ++p) indices |= uint64_t(best.index[p]) << (3 * p);
    for (int i = 0; i < 6; ++i) out[2 + i] = uint8_t(indices >> (8 * i));
}

}  // namespace

bool isRgtcLayout(TextureLayout layout) {
    return layout == TextureLayout::BC4 || layout == TextureLayout::BC5;
}

bool encodeRgtc(TextureLayout layout, const uint8_t* rgba, uint32_t width, uint32_t height,
                const EncodeOptions& options, uint8_t* blocks, std::string* error) {
    const auto& facts = textureLayoutFacts(layout);
    if (!isRgtcLayout(layout)) {
        *error = std::string("no encoder writes ") + facts.name;
        return false;
    }
    const int channels = layout == TextureLayout::BC5 ? 2 : 1;
    const uint32_t columns = (width + 3) / 4, rows = (height + 3) / 4;
    // Each row writes only its own span of `blocks` and has its own `pixels`, so rows share no
    // buffer they write.
    forEachBlockRow(encoderThreads(options, rows), rows, [&](uint32_t by) {
        uint8_t pixels[64];
        for (uint32_t bx = 0; bx < columns; ++bx) {
            gatherBlock(rgba, width, height, bx, by, 4, 4, pixels);
            uint8_t* out = blocks + (size_t(by) * columns + bx) * facts.bytesPerBlock;
            for (int c = 0; c < channels; ++c) {
                int px[16];
                for (int p = 0; p < 16; ++p) px[p] = pixels[p * 4 + c];
                encodeChannel(px, options.quality, out + 8 * c);
            }
        }
    });
    return true;
}

}  // namespace platform
