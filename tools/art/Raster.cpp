/*
 * Turns a scene function into 8-bit pixels by averaging a square grid of samples in each pixel.
 * render sums premultiplied colours, then either flattens them to dithered RGB or divides the
 * alpha back out for RGBA. The dither relies on the clamp in toByte, as an offset may push a
 * channel just outside 0..1.
 */
#include "Raster.h"

#include <algorithm>
#include <cmath>

namespace art {
namespace {

std::uint8_t toByte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// 4x4 ordered dither, centred on zero, in units of one 8-bit step.
float ditherAt(int x, int y) {
    static constexpr int kBayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // Gives offsets from -0.46875 to 0.46875, under half a step, so a value already on an exact
    // 8-bit level keeps it.
    return (static_cast<float>(kBayer[y & 3][x & 3]) + 0.5f) / 16.0f - 0.5f;
}

}  // namespace

Image render(int width, int height, int samples, const Scene& scene, int channels) {
    Image image{width, height, channels, {}};
    image.pixels.resize(static_cast<std::size_t>(width) * height * channels);
    const float step = 1.0f / static_cast<float>(samples);
    const float weight = step * step;
    std::uint8_t* out = image.pixels.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgba sum;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const Rgba c =
                        scene({static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) * step,
                               static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) * step});
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                    sum.a += c.a;
                }
            }
            if (channels == 3) {
                const float d = ditherAt(x, y) / 255.0f;
                *out++ = toByte(sum.r * weight + d);
                *out++ = toByte(sum.g * weight + d);
                *out++ = toByte(sum.b * weight + d);
                continue;
            }
            // With 64 samples, 32 of them opaque red and the rest empty, sum.r and sum.a are both
            // 32: red divides back to 255 and alpha 0.5 rounds to 128.
            const float a = sum.a * weight;
            // Un-premultiply; a pixel no sample touched stays black.
            const float k = sum.a > 0.0f ? 1.0f / sum.a : 0.0f;
            *out++ = toByte(sum.r * k);
            *out++ = toByte(sum.g * k);
            *out++ = toByte(sum.b * k);
            *out++ = toByte(a);
        }
    }
    return image;
}

}  // namespace art
