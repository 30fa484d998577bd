#pragma once
// Pictures the block encoders are measured on, and the measure: deterministic stand-ins for what
// artists encode (a photo's smooth shading and fine detail, a sprite's soft edge over clear
// pixels, a normal map), and the peak signal-to-noise ratio of a decode against its original.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "texture2d/TextureWriting.h"

namespace encoders {

inline uint8_t clampByte(double v) {
    return uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

// Smooth shading under fine detail, every pixel opaque: colour changes within most blocks.
inline texture2d::RgbaLevel photoPicture(uint32_t width, uint32_t height) {
    texture2d::RgbaLevel level{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const double grain = double(noise >> 24) / 255.0 * 12 - 6;
            const double u = double(x) / width, v = double(y) / height;
            uint8_t* p = &level.rgba[(size_t(y) * width + x) * 4];
            p[0] = clampByte(200 * u + 30 * std::sin(y * 0.4) + grain);
            p[1] = clampByte(180 * v + 40 * std::cos(x * 0.3) + grain);
            p[2] = clampByte(120 + 90 * std::sin((x + y) * 0.05) + grain);
            p[3] = 255;
        }
    return level;
}

// A disc with a soft edge over clear pixels that keep a colour of their own.
inline texture2d::RgbaLevel spritePicture(uint32_t width, uint32_t height) {
    texture2d::RgbaLevel level = photoPicture(width, height);
    const double cx = width / 2.0, cy = height / 2.0, r = std::fmin(cx, cy) * 0.8;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            level.rgba[(size_t(y) * width + x) * 4 + 3] = clampByte((r - d) * 32 + 128);
        }
    return level;
}

// Unit normals of a bumpy surface, packed as 128 + 127 * n in red, green and blue.
inline texture2d::RgbaLevel normalMapPicture(uint32_t width, uint32_t height) {
    texture2d::RgbaLevel level{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const double dx = 0.6 * std::cos(x * 0.35) * std::sin(y * 0.2);
            const double dy = 0.6 * std::sin(x * 0.15) * std::cos(y * 0.3);
            const double len = std::sqrt(dx * dx + dy * dy + 1);
            uint8_t* p = &level.rgba[(size_t(y) * width + x) * 4];
            p[0] = clampByte(128 + 127 * dx / len);
            p[1] = clampByte(128 + 127 * dy / len);
            p[2] = clampByte(128 + 127 / len);
            p[3] = 255;
        }
    return level;
}

// PSNR in dB of `decoded` against `original` over the channels `mask` names (bit 0 red ... bit 3
// alpha); infinity when they agree.
inline double psnr(const std::vector<uint8_t>& original, const std::vector<uint8_t>& decoded,
                   unsigned mask = 0xF) {
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < original.size() && i < decoded.size(); ++i) {
        if (!(mask & (1u << (i % 4)))) continue;
        const double d = double(original[i]) - decoded[i];
        sum += d * d;
        ++count;
    }
    if (sum == 0 || count == 0) return std::numeric_limits<double>::infinity();
    return 10 * std::log10(255.0 * 255.0 / (sum / double(count)));
}

}  // namespace encoders
