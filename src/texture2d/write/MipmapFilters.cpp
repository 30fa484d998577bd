#include "texture2d/write/MipmapFilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

#include "formats/layouts/TextureLayouts.h"
#include "texture2d/write/LinearLight.h"
#include "texture2d/write/Mipmaps.h"

namespace platform {
namespace {

using texture2d::MipmapEdge;
using texture2d::MipmapFilter;
using texture2d::MipmapOptions;
using texture2d::RgbaFloatLevel;
using texture2d::RgbaLevel;

// The kernels, in units of destination pixels, and how far each reaches.
double sinc(double x) {
    if (x == 0) return 1;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// The zeroth-order modified Bessel function of the first kind, by its series.
double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 32; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < 1e-12 * sum) break;
    }
    return sum;
}

// Kaiser-windowed sinc of width 3 and alpha 4, as texture tools commonly make their mipmaps.
constexpr double kKaiserRadius = 3, kKaiserAlpha = 4;

double kernel(MipmapFilter filter, double x) {
    x = std::abs(x);
    switch (filter) {
        case MipmapFilter::Triangle:
            return x < 1 ? 1 - x : 0;
        case MipmapFilter::Lanczos:
            return x < 3 ? sinc(x) * sinc(x / 3) : 0;
        case MipmapFilter::Kaiser: {
            if (x >= kKaiserRadius) return 0;
            const double t = x / kKaiserRadius;
            return sinc(x) * besselI0(kKaiserAlpha * std::sqrt(1 - t * t)) / besselI0(kKaiserAlpha);
        }
        case MipmapFilter::Box:
            break;
    }
    return x <= 0.5 ? 1 : 0;
}

double radius(MipmapFilter filter) {
    switch (filter) {
        case MipmapFilter::Triangle:
            return 1;
        case MipmapFilter::Lanczos:
        case MipmapFilter::Kaiser:
            return 3;
        case MipmapFilter::Box:
            break;
    }
    return 0.5;
}

// The source pixels a destination pixel draws on along one side, each with its weight (summing
// to 1), the edge clamped or wrapped.
struct Tap {
    uint32_t source;
    float weight;
};
std::vector<std::vector<Tap>> taps(uint32_t from, uint32_t to, const MipmapOptions& o) {
    std::vector<std::vector<Tap>> out(to);
    const double scale = double(from) / double(to);
    const double reach = radius(o.filter) * scale;
    for (uint32_t d = 0; d < to; ++d) {
        const double centre = (d + 0.5) * scale;
        const auto first = int64_t(std::floor(centre - reach)),
                   last = int64_t(std::ceil(centre + reach));
        double total = 0;
        std::vector<std::pair<int64_t, double>> raw;
        for (int64_t x = first; x <= last; ++x) {
            const double w = kernel(o.filter, (double(x) + 0.5 - centre) / scale);
            if (w == 0) continue;
            raw.emplace_back(x, w);
            total += w;
        }
        for (const auto& [x, w] : raw) {
            const int64_t n = int64_t(from);
            const int64_t at =
                o.edge == MipmapEdge::Wrap ? ((x % n) + n) % n : std::clamp<int64_t>(x, 0, n - 1);
            out[d].push_back({uint32_t(at), float(w / total)});
        }
    }
    return out;
}

// How a level's channels read and write as unit floats: bytes (sRGB-encoded colour through the
// table), or floats as they are, colour unbounded above (deep pictures are linear: no sRGB).
template <typename Level>
struct Samples;

template <>
struct Samples<RgbaLevel> {
    static constexpr bool kUnbounded = false;
    static float colour(uint8_t v, bool srgb) {
        return srgb ? linearFromSrgbTable()[v] : float(v) / 255.0f;
    }
    static float alpha(uint8_t v) { return float(v) / 255.0f; }
    static uint8_t fromColour(float v, bool srgb) { return unitToByte(srgb ? encodeSrgb(v) : v); }
    static uint8_t fromAlpha(float v) { return unitToByte(v); }
    static bool covers(uint8_t v, float scale, float threshold) {
        return float(v) * scale >= threshold * 255.0f;
    }
    static uint8_t scaled(uint8_t v, float scale) { return unitToByte(float(v) * scale / 255.0f); }
};

template <>
struct Samples<RgbaFloatLevel> {
    static constexpr bool kUnbounded = true;
    static float colour(float v, bool) { return std::isfinite(v) ? v : 0.0f; }
    static float alpha(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
    static float fromColour(float v, bool) { return v; }
    static float fromAlpha(float v) { return v; }
    static bool covers(float v, float scale, float threshold) {
        return alpha(v) * scale >= threshold;
    }
    static float scaled(float v, float scale) { return std::clamp(alpha(v) * scale, 0.0f, 1.0f); }
};

// Share of the level's pixels whose alpha reaches `threshold`, with alpha scaled by `scale`.
template <typename Level>
double coverage(const Level& level, float threshold, float scale) {
    size_t covered = 0;
    for (size_t i = 3; i < level.rgba.size(); i += 4)
        covered += Samples<Level>::covers(level.rgba[i], scale, threshold);
    return double(covered) / double(level.rgba.size() / 4);
}

// Scales the level's alpha so that as much of it reaches the threshold as in the level above.
template <typename Level>
void keepCoverage(Level& level, float threshold, double wanted) {
    float low = 0, high = 4;
    for (int i = 0; i < 20; ++i) {
        const float mid = (low + high) / 2;
        (coverage(level, threshold, mid) < wanted ? low : high) = mid;
    }
    for (size_t i = 3; i < level.rgba.size(); i += 4)
        level.rgba[i] = Samples<Level>::scaled(level.rgba[i], high);
}

template <typename Level>
Level filterLevelTo(const Level& level, uint32_t width, uint32_t height, const MipmapOptions& o) {
    using S = Samples<Level>;
    using Value = typename decltype(Level::rgba)::value_type;
    Level out;
    out.width = width;
    out.height = height;
    const auto across = taps(level.width, out.width, o), down = taps(level.height, out.height, o);
    // Across first, into premultiplied linear colour, alpha, and colour unweighted (for where
    // alpha sums to nothing: colour under clear pixels is kept, not made black). Only the source
    // rows the output rows near each other draw on are kept, in a small cache a row's number
    // picks the place of: each is filtered across once however many output rows take it.
    const size_t columns = out.width;
    constexpr size_t kCachedRows = 32;
    std::vector<int64_t> held(kCachedRows, -1);
    std::vector<std::array<float, 7>> cache(kCachedRows * columns);
    const auto filteredRow = [&](uint32_t y) -> const std::array<float, 7>* {
        std::array<float, 7>* into = &cache[(y % kCachedRows) * columns];
        if (held[y % kCachedRows] == int64_t(y)) return into;
        held[y % kCachedRows] = y;
        const Value* row = level.rgba.data() + size_t(y) * level.width * 4;
        for (uint32_t x = 0; x < out.width; ++x) {
            std::array<float, 7> sum{};
            for (const Tap& t : across[x]) {
                const Value* p = row + size_t(t.source) * 4;
                const float a = S::alpha(p[3]);
                for (int c = 0; c < 3; ++c) {
                    const float v = S::colour(p[c], o.srgb);
                    sum[size_t(c)] += t.weight * (o.premultiplied ? v : v * a);
                    sum[size_t(4 + c)] += t.weight * v;
                }
                sum[3] += t.weight * a;
            }
            into[x] = sum;
        }
        return into;
    };
    std::vector<std::array<float, 7>> columnSums(columns);
    out.rgba.resize(size_t(out.width) * out.height * 4);
    for (uint32_t y = 0; y < out.height; ++y) {
        // Down: each row taken is summed in before the next may take its place in the cache.
        std::fill(columnSums.begin(), columnSums.end(), std::array<float, 7>{});
        for (const Tap& t : down[y]) {
            const std::array<float, 7>* r = filteredRow(t.source);
            for (uint32_t x = 0; x < out.width; ++x)
                for (size_t k = 0; k < 7; ++k) columnSums[x][k] += t.weight * r[x][k];
        }
        for (uint32_t x = 0; x < out.width; ++x) {
            const std::array<float, 7>& sum = columnSums[x];
            const float alpha = std::clamp(sum[3], 0.0f, 1.0f);
            Value* p = out.rgba.data() + (size_t(y) * out.width + x) * 4;
            for (int c = 0; c < 3; ++c) {
                float v = sum[size_t(c)];
                if (!o.premultiplied) v = sum[3] > 1e-6f ? v / sum[3] : sum[size_t(4 + c)];
                // The sharper kernels' negative lobes clamped; floats keep colour past 1.
                v = S::kUnbounded ? std::max(v, 0.0f)
                                  : std::clamp(v, 0.0f, o.premultiplied ? alpha : 1.0f);
                p[c] = S::fromColour(v, o.srgb);
            }
            p[3] = S::fromAlpha(alpha);
        }
    }
    return out;
}

// Each level in turn, level 0 first, the next made from it once `each` has had it: two levels
// held at most. False when `each` answers false.
template <typename Level>
bool eachLevelOf(Level base, const MipmapOptions& o,
                 const std::function<bool(const Level&)>& each) {
    const uint32_t whole = textureChainLevels(base.width, base.height);
    const uint32_t levels = o.levels == 0 ? whole : std::min(o.levels, whole);
    const bool cutOut = o.alphaCoverageThreshold > 0;
    const double wanted = cutOut ? coverage(base, o.alphaCoverageThreshold, 1) : 0;
    Level current = std::move(base);
    for (uint32_t made = 1;; ++made) {
        if (!each(current)) return false;
        if (made == levels) return true;
        // The box filter over a clamped edge is the area average the plain chain makes.
        Level next = o.filter == MipmapFilter::Box && o.edge == MipmapEdge::Clamp
                         ? halveLevel(current, o.srgb, o.premultiplied)
                         : filterHalf(current, o);
        if (cutOut) keepCoverage(next, o.alphaCoverageThreshold, wanted);
        current = std::move(next);
    }
}

template <typename Level>
std::vector<Level> chainOf(Level base, const MipmapOptions& o) {
    const uint32_t whole = textureChainLevels(base.width, base.height);
    const uint32_t levels = o.levels == 0 ? whole : std::min(o.levels, whole);
    const bool cutOut = o.alphaCoverageThreshold > 0;
    const double wanted = cutOut ? coverage(base, o.alphaCoverageThreshold, 1) : 0;
    std::vector<Level> chain;
    chain.push_back(std::move(base));
    while (chain.size() < levels) {
        // The box filter over a clamped edge is the area average the plain chain makes.
        Level next = o.filter == MipmapFilter::Box && o.edge == MipmapEdge::Clamp
                         ? halveLevel(chain.back(), o.srgb, o.premultiplied)
                         : filterHalf(chain.back(), o);
        if (cutOut) keepCoverage(next, o.alphaCoverageThreshold, wanted);
        chain.push_back(std::move(next));
    }
    return chain;
}

}  // namespace

RgbaLevel filterHalf(const RgbaLevel& level, const MipmapOptions& o) {
    return filterTo(level, textureLevelSide(level.width, 1), textureLevelSide(level.height, 1), o);
}

RgbaFloatLevel filterHalf(const RgbaFloatLevel& level, const MipmapOptions& o) {
    return filterTo(level, textureLevelSide(level.width, 1), textureLevelSide(level.height, 1), o);
}

RgbaLevel filterTo(const RgbaLevel& level, uint32_t width, uint32_t height,
                   const MipmapOptions& o) {
    return filterLevelTo(level, width, height, o);
}

RgbaFloatLevel filterTo(const RgbaFloatLevel& level, uint32_t width, uint32_t height,
                        const MipmapOptions& o) {
    return filterLevelTo(level, width, height, o);
}

std::vector<RgbaLevel> filteredChain(RgbaLevel base, const MipmapOptions& o) {
    return chainOf(std::move(base), o);
}

std::vector<RgbaFloatLevel> filteredChain(RgbaFloatLevel base, const MipmapOptions& o) {
    return chainOf(std::move(base), o);
}

bool eachFilteredLevel(RgbaLevel base, const MipmapOptions& o,
                       const std::function<bool(const RgbaLevel&)>& each) {
    return eachLevelOf(std::move(base), o, each);
}

bool eachFilteredLevel(RgbaFloatLevel base, const MipmapOptions& o,
                       const std::function<bool(const RgbaFloatLevel&)>& each) {
    return eachLevelOf(std::move(base), o, each);
}

}  // namespace platform
