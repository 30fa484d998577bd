#include "texture2d/write/Mipmaps.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "formats/layouts/TextureLayouts.h"
#include "texture2d/write/LinearLight.h"

namespace platform {
namespace {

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

}  // namespace

RgbaLevel halveLevel(const RgbaLevel& level, bool srgb, bool premultiplied) {
    const auto& lin = linearFromSrgbTable();
    RgbaLevel out;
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
                const uint8_t* row = level.rgba.data() + (size_t(sy.first + j) * level.width) * 4;
                for (size_t i = 0; i < sx.weights.size(); ++i) {
                    const uint8_t* p = row + size_t(sx.first + i) * 4;
                    const float w = sy.weights[j] * sx.weights[i];
                    const float a = float(p[3]) / 255.0f;
                    for (int c = 0; c < 3; ++c) {
                        const float v = srgb ? lin[p[c]] : float(p[c]) / 255.0f;
                        sum[c] += w * (premultiplied ? v : v * a);
                        plain[c] += w * v;
                    }
                    sum[3] += w * a;
                }
            }
            uint8_t* o = out.rgba.data() + (size_t(y) * out.width + x) * 4;
            for (int c = 0; c < 3; ++c) {
                float v = sum[c];
                if (!premultiplied) v = sum[3] > 0 ? v / sum[3] : plain[c];
                o[c] = unitToByte(srgb ? encodeSrgb(std::clamp(v, 0.0f, 1.0f)) : v);
            }
            o[3] = unitToByte(sum[3]);
        }
    }
    return out;
}

}  // namespace platform
