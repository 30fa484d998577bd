// Float drawing surface for the art generator: scenes are functions of a point, sampled on a grid
// inside each pixel and averaged, so every edge comes out anti-aliased.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace art {

struct Vec2 {
    float x = 0, y = 0;
};

// Premultiplied colour: averaging and "over" are only correct on premultiplied values.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

struct Rgb {
    float r = 0, g = 0, b = 0;
};

// Straight colour `c` at opacity `a`, premultiplied.
inline Rgba paint(Rgb c, float a = 1.0f) {
    return {c.r * a, c.g * a, c.b * a, a};
}

// `top` composited over `bottom`.
inline Rgba over(Rgba top, Rgba bottom) {
    const float k = 1.0f - top.a;
    return {top.r + bottom.r * k, top.g + bottom.g * k, top.b + bottom.b * k, top.a + bottom.a * k};
}

inline Rgb mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

inline Rgb scale(Rgb c, float k) {
    return {c.r * k, c.g * k, c.b * k};
}

// 8-bit image, rows top to bottom. RGBA images hold straight (non-premultiplied) alpha.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 4;  // 4 = RGBA, 3 = RGB
    std::vector<std::uint8_t> pixels;
};

// The colour of a scene at a point in pixel units ((0,0) is the top-left corner of the image).
using Scene = std::function<Rgba(Vec2)>;

// Samples `scene` on a samples x samples grid in every pixel and averages. RGBA keeps the coverage
// as straight alpha; RGB flattens onto black (give an opaque scene) and dithers to hide banding.
Image render(int width, int height, int samples, const Scene& scene, int channels = 4);

}  // namespace art
