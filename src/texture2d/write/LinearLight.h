#pragma once
// 8-bit values to and from the unit floats mipmaps are averaged in: sRGB-encoded bytes to linear
// light by table, and back by the transfer function's own formula.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace platform {

inline const std::array<float, 256>& linearFromSrgbTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const float c = float(i) / 255.0f;
            t[size_t(i)] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
        }
        return t;
    }();
    return table;
}

inline float encodeSrgb(float linear) {
    return linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

// A unit value to the nearest byte, clamped.
inline uint8_t unitToByte(float unit) {
    return static_cast<uint8_t>(std::lround(std::clamp(unit, 0.0f, 1.0f) * 255.0f));
}

}  // namespace platform
