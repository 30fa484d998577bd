// Signed distances (negative inside, in pixels of the caller's space) and ramps for the scenes.
#pragma once

#include <algorithm>
#include <cmath>

#include "Raster.h"

namespace art {

inline Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator*(Vec2 a, float k) {
    return {a.x * k, a.y * k};
}
inline float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
inline float length(Vec2 a) {
    return std::sqrt(dot(a, a));
}

inline float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

inline float smoothstep(float e0, float e1, float x) {
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// Rotates `p` about `c` by `radians` (y points down, so positive turns clockwise on screen).
inline Vec2 rotate(Vec2 p, Vec2 c, float radians) {
    const Vec2 d = p - c;
    const float s = std::sin(radians), k = std::cos(radians);
    return {c.x + d.x * k - d.y * s, c.y + d.x * s + d.y * k};
}

inline float circle(Vec2 p, Vec2 c, float r) {
    return length(p - c) - r;
}

// Close to the true distance near the edge, which is where outlines and coverage need it.
inline float ellipse(Vec2 p, Vec2 c, float rx, float ry) {
    const Vec2 d = p - c;
    const float k0 = std::hypot(d.x / rx, d.y / ry);
    const float k1 = std::hypot(d.x / (rx * rx), d.y / (ry * ry));
    if (k1 == 0.0f) return -std::min(rx, ry);
    return k0 * (k0 - 1.0f) / k1;
}

inline float roundedBox(Vec2 p, Vec2 c, float halfW, float halfH, float radius) {
    const float qx = std::abs(p.x - c.x) - halfW + radius;
    const float qy = std::abs(p.y - c.y) - halfH + radius;
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// A stroke of width 2r between `a` and `b` with round ends.
inline float capsule(Vec2 p, Vec2 a, Vec2 b, float r) {
    const Vec2 pa = p - a, ba = b - a;
    const float h = clamp01(dot(pa, ba) / dot(ba, ba));
    return length(pa - ba * h) - r;
}

// Five-pointed star, one point straight up; `r` reaches the tips, `inner` is the notch depth
// (0..1).
inline float star5(Vec2 p, Vec2 c, float r, float inner) {
    constexpr float kPi = 3.14159265f;
    const Vec2 d = p - c;
    // Fold the plane into one tenth of the turn and measure against the edge tip-to-notch.
    float angle = std::atan2(d.x, -d.y);
    const float sector = 2.0f * kPi / 5.0f;
    angle = std::fmod(angle + sector * 10.5f, sector) - sector * 0.5f;
    const float radius = length(d);
    const Vec2 q{radius * std::sin(std::abs(angle)), radius * std::cos(angle)};
    const Vec2 tip{0.0f, r};
    const Vec2 notch{r * inner * std::sin(sector * 0.5f), r * inner * std::cos(sector * 0.5f)};
    const Vec2 e = notch - tip, w = q - tip;
    const float h = clamp01(dot(w, e) / dot(e, e));
    const float dist = length(w - e * h);
    const float side = e.x * w.y - e.y * w.x;  // which side of the edge q lies on
    return side < 0.0f ? -dist : dist;
}

// 1 inside, 0 outside; the sampling grid does the anti-aliasing.
inline float inside(float d) {
    return d < 0.0f ? 1.0f : 0.0f;
}

// A blurred edge `width` wide, for glows, cheeks and shadows.
inline float soft(float d, float width) {
    return 1.0f - smoothstep(-width * 0.5f, width * 0.5f, d);
}

}  // namespace art
