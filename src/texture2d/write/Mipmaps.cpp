#include "texture2d/write/Mipmaps.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "formats/layouts/TextureLayouts.h"
#include "texture2d/write/LinearLight.h"

namespace platform {
namespace {

using texture2d::RgbaFloatLevel;
using texture2d::RgbaLevel;

// The source pixels a destination pixel covers along one side, with the share of each.
struct Span {
    uint32_t first;
    std::vector<float> weights;
};
std::vector<Span> spans(uint32_t from, uint32_t to) {
    std::vector<Span> out(to);
    const double scale = double(from) / double(to);
    for (uint32_t d = 0; d < to; ++d) {
        const double begin = d * scale, end = (d + 1) * scale;
        Span& s = out[d];
        s.first = static_cast<uint32_t>(std::floor(begin));
        for (uint32_t x = s.first; x < from && double(x) < end; ++x) {
            const double share = std::min(end, double(x + 1)) - std::max(begin, double(x));
            s.weights.push_back(float(share / scale));
        }
    }
    return out;
}

// A channel read as a unit float and written back: bytes (sRGB-encoded colour by the table) or
// floats as they are (deep pictures are linear; their colour may pass 1).
float colourOf(uint8_t v, bool srgb) {
    return srgb ? linearFromSrgbTable()[v] : float(v) / 255.0f;
}
float colourOf(float v, bool) {
    return std::isfinite(v) ? v : 0.0f;
}
float alphaOf(uint8_t v) {
    return float(v) / 255.0f;
}
float alphaOf(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}
void put(uint8_t& to, float v, bool srgb) {
    to = unitToByte(srgb ? encodeSrgb(std::clamp(v, 0.0f, 1.0f)) : v);
}
void put(float& to, float v, bool) {
    to = std::max(v, 0.0f);
}
void putAlpha(uint8_t& to, float v) {
    to = unitToByte(v);
}
void putAlpha(float& to, float v) {
    to = std::clamp(v, 0.0f, 1.0f);
}

template <typename Level>
Level halve(const Level& level, bool srgb, bool premultiplied) {
    using Value = typename decltype(Level::rgba)::value_type;
    Level out;
    out.width = textureLevelSide(level.width, 1);
    out.height = textureLevelSide(level.height, 1);
    out.rgba.resize(size_t(out.width) * out.height * 4);
    const auto across = spans(level.width, out.width), down = spans(level.height, out.height);
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            // Premultiplied linear colour and alpha, summed over the area; and colour as it is,
            // for an area all clear, whose colour is kept rather than made black.
            float sum[4] = {0, 0, 0, 0}, plain[3] = {0, 0, 0};
            const Span& sy = down[y];
            const Span& sx = across[x];
            for (size_t j = 0; j < sy.weights.size(); ++j) {
                const Value* row = level.rgba.data() + (size_t(sy.first + j) * level.width) * 4;
                for (size_t i = 0; i < sx.weights.size(); ++i) {
                    const Value* p = row + size_t(sx.first + i) * 4;
                    const float w = sy.weights[j] * sx.weights[i];
                    const float a = alphaOf(p[3]);
                    for (int c = 0; c < 3; ++c) {
                        const float v = colourOf(p[c], srgb);
                        sum[c] += w * (premultiplied ? v : v * a);
                        plain[c] += w * v;
                    }
                    sum[3] += w * a;
                }
            }
            Value* o = out.rgba.data() + (size_t(y) * out.width + x) * 4;
            for (int c = 0; c < 3; ++c) {
                float v = sum[c];
                if (!premultiplied) v = sum[3] > 0 ? v / sum[3] : plain[c];
                put(o[c], v, srgb);
            }
            putAlpha(o[3], sum[3]);
        }
    }
    return out;
}

}  // namespace

RgbaLevel halveLevel(const RgbaLevel& level, bool srgb, bool premultiplied) {
    return halve(level, srgb, premultiplied);
}

RgbaFloatLevel halveLevel(const RgbaFloatLevel& level, bool, bool premultiplied) {
    return halve(level, false, premultiplied);
}

}  // namespace platform
