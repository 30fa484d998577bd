#include "NormalMap.h"

#include <algorithm>
#include <cmath>

namespace texture2d_tool {

using namespace texture2d;

namespace {

void normalise(float* v) {
    const double length =
        std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    // Written as a negated comparison so that a NaN length also ends up as 0,0,1 and is never
    // divided by.
    if (!(length > 1e-12)) {
        v[0] = v[1] = 0;
        v[2] = 1;
        return;
    }
    for (int c = 0; c < 3; ++c) v[c] = float(v[c] / length);
}

}  // namespace

NormalLevel halvedNormals(const NormalLevel& level) {
    NormalLevel out;
    out.width = std::max<uint32_t>(1, level.width / 2);
    out.height = std::max<uint32_t>(1, level.height / 2);
    out.xyz.assign(size_t(out.width) * out.height * 3, 0);
    // The share of source column (row) i that output column (row) o covers.
    const auto weights = [](uint32_t in, uint32_t outSide) {
        std::vector<std::vector<std::pair<uint32_t, double>>> w(outSide);
        // Side 5 halves to 2, so scale is 2.5: output 0 takes columns 0 and 1 whole and half of
        // column 2, and output 1 takes the other half with columns 3 and 4.
        const double scale = double(in) / outSide;
        for (uint32_t o = 0; o < outSide; ++o) {
            const double begin = o * scale, end = (o + 1) * scale;
            for (auto i = uint32_t(begin); i < in && double(i) < end; ++i) {
                const double share = std::min(end, i + 1.0) - std::max(begin, double(i));
                if (share > 0) w[o].push_back({i, share});
            }
        }
        return w;
    };
    const auto wx = weights(level.width, out.width), wy = weights(level.height, out.height);
    for (uint32_t y = 0; y < out.height; ++y)
        for (uint32_t x = 0; x < out.width; ++x) {
            double sum[3] = {};
            for (const auto& [sy, fy] : wy[y])
                for (const auto& [sx, fx] : wx[x]) {
                    const float* v = &level.xyz[(size_t(sy) * level.width + sx) * 3];
                    // The sum is not divided by the covered area, because normalise removes the
                    // common factor.
                    for (int c = 0; c < 3; ++c) sum[c] += fx * fy * v[c];
                }
            float* o = &out.xyz[(size_t(y) * out.width + x) * 3];
            for (int c = 0; c < 3; ++c) o[c] = float(sum[c]);
            normalise(o);
        }
    return out;
}

bool twoChannelNormals(Texture2DPixelFormat layout) {
    return layout == kTexture2DPixelFormat_BC5 || layout == kTexture2DPixelFormat_EAC_RG11;
}

bool holdsNormals(Texture2DPixelFormat layout) {
    switch (layout) {
        case kTexture2DPixelFormat_L8:
        case kTexture2DPixelFormat_A8:
        case kTexture2DPixelFormat_LA88:
        case kTexture2DPixelFormat_EAC_R11:
        case kTexture2DPixelFormat_BC4:
            return false;
        // A layout not listed above counts as able to hold normals, so a new one-channel layout
        // must be added to the list.
        default:
            return true;
    }
}

NormalLevel normalsOf(const RgbaLevel& rgba) {
    NormalLevel out{rgba.width, rgba.height, {}};
    const size_t pixels = size_t(rgba.width) * rgba.height;
    out.xyz.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        float* v = &out.xyz[i * 3];
        for (int c = 0; c < 3; ++c) v[c] = rgba.rgba[i * 4 + size_t(c)] * (2.0f / 255.0f) - 1.0f;
        normalise(v);
    }
    return out;
}

RgbaLevel rgbaOf(const NormalLevel& normals) {
    RgbaLevel out{normals.width, normals.height, {}};
    const size_t pixels = size_t(normals.width) * normals.height;
    out.rgba.resize(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) {
            const float v = std::clamp(normals.xyz[i * 3 + size_t(c)], -1.0f, 1.0f);
            // -1 becomes 0, 0 becomes 128 (127.5 rounded away from zero) and 1 becomes 255; the
            // clamp keeps float overshoot from wrapping in the byte.
            out.rgba[i * 4 + size_t(c)] = uint8_t(std::lround((v + 1.0f) * 127.5f));
        }
        out.rgba[i * 4 + 3] = 255;
    }
    return out;
}

void NormalError::add(const NormalLevel& reference, const std::vector<uint8_t>& decoded,
                      bool rebuildZ) {
    const size_t pixels = size_t(reference.width) * reference.height;
    // A level of the wrong size adds nothing, neither angle nor count, so the mean is unaffected.
    if (decoded.size() != pixels * 4) return;
    for (size_t i = 0; i < pixels; ++i) {
        float v[3];
        for (int c = 0; c < 3; ++c) v[c] = decoded[i * 4 + size_t(c)] * (2.0f / 255.0f) - 1.0f;
        // Rounded x and y can be longer than a unit vector together (1 and 1 give 1 - 2 = -1), so
        // the root is taken of at least 0.
        if (rebuildZ) v[2] = std::sqrt(std::max(0.0f, 1.0f - v[0] * v[0] - v[1] * v[1]));
        normalise(v);
        const float* r = &reference.xyz[i * 3];
        // Rounding can push the product just past 1, where acos would return NaN.
        const double dot =
            std::clamp(double(v[0]) * r[0] + double(v[1]) * r[1] + double(v[2]) * r[2], -1.0, 1.0);
        const double degrees = std::acos(dot) * (180.0 / M_PI);
        sum_ += degrees;
        max_ = std::max(max_, degrees);
        ++count_;
    }
}

}  // namespace texture2d_tool
