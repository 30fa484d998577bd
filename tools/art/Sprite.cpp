// The creature: body, face and sprout, lit from the upper left.
#include <cmath>

#include "Art.h"
#include "Shapes.h"

namespace art {
namespace {

using namespace palette;

constexpr Vec2 kCentre{64.0f, 69.0f};
constexpr float kRadius = 50.0f;
constexpr float kLine = 4.0f;  // outline width; reads as ~4 px at the game's size

Rgba transparent() {
    return {};
}

// A shape filled with `fill` and outlined inward by `line`.
Rgba outlined(float d, float line, Rgb fill, Rgb outline = kOutline) {
    if (d >= 0.0f) return transparent();
    return paint(d > -line ? outline : fill);
}

Rgba sprout(Vec2 p) {
    Rgba out = outlined(capsule(p, {64.0f, 24.0f}, {64.0f, 10.0f}, 3.6f), 2.6f, kLeafDark);
    for (float side : {-1.0f, 1.0f}) {
        const Vec2 centre{64.0f + side * 11.0f, 10.5f};
        // Tilt each leaf so its outer tip rises.
        const Vec2 q = rotate(p, centre, side * 0.42f);
        const float d = ellipse(q, centre, 11.5f, 6.0f);
        const float t = clamp01((q.y - (centre.y - 6.0f)) / 12.0f);
        Rgb fill = mix(kLeafLight, kLeafDark, t);
        // Midrib: a darker line along the leaf.
        if (std::abs(q.y - centre.y) < 0.9f && std::abs(q.x - centre.x) < 7.0f)
            fill = mix(fill, kLeafDark, 0.7f);
        out = over(outlined(d, 2.6f, fill), out);
    }
    return out;
}

Rgb bodyShade(Vec2 p) {
    const float inner = kRadius - kLine;
    const float nx = (p.x - kCentre.x) / inner, ny = (p.y - kCentre.y) / inner;
    const float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
    Rgb c = mix(kBodyTop, kBodyBottom, smoothstep(-0.9f, 0.9f, ny));
    // Diffuse from the upper left, kept bright so the colour stays vivid.
    const float lx = -0.45f, ly = -0.62f, lz = 0.64f;
    const float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz);
    c = scale(c, 0.78f + 0.30f * diffuse);
    // Warm light bounced into the lower rim gives the ball its volume.
    const float rim = std::pow(1.0f - nz, 2.5f) * smoothstep(0.1f, 0.9f, ny);
    c = mix(c, Rgb{1.0f, 0.72f, 0.55f}, 0.55f * rim);
    // Broad soft sheen before the sharp gloss spot.
    const float hx = -0.24f, hy = -0.34f, hz = 0.91f;
    const float sheen = std::pow(std::max(0.0f, nx * hx + ny * hy + nz * hz), 18.0f);
    c = mix(c, Rgb{1.0f, 0.95f, 0.70f}, 0.30f * sheen);
    return {std::min(c.r, 1.0f), std::min(c.g, 1.0f), std::min(c.b, 1.0f)};
}

Rgba gloss(Vec2 p) {
    const Vec2 centre{45.0f, 38.0f};
    const Vec2 q = rotate(p, centre, -0.62f);
    const float d = ellipse(q, centre, 17.0f, 9.0f);
    // Fades towards the bottom of the spot, as a reflected window would.
    const float fade = 1.0f - 0.55f * clamp01((q.y - (centre.y - 9.0f)) / 18.0f);
    Rgba out = paint({1.0f, 1.0f, 1.0f}, 0.95f * fade * soft(d, 1.5f));
    out = over(paint({1.0f, 1.0f, 1.0f}, 0.9f * soft(circle(p, {34.0f, 55.0f}, 3.2f), 1.5f)), out);
    return out;
}

Rgba eye(Vec2 p, float side) {
    const Vec2 centre{64.0f + side * 18.0f, 65.0f};
    const float white = ellipse(p, centre, 11.0f, 13.5f);
    if (white >= 0.0f) return transparent();
    if (white > -2.6f) return paint(kOutline);
    // The white is shaded towards the top so the eye looks set into the face.
    Rgb sclera = mix(Rgb{0.86f, 0.84f, 0.92f}, Rgb{1.0f, 1.0f, 1.0f},
                     smoothstep(centre.y - 12.0f, centre.y - 2.0f, p.y));
    Rgba out = paint(sclera);
    const Vec2 pupil{centre.x + side * 0.5f, centre.y + 3.5f};
    const float iris = circle(p, pupil, 8.0f);
    if (iris < 0.0f) {
        const Rgb ring = mix(Rgb{0.22f, 0.10f, 0.30f}, Rgb{0.50f, 0.24f, 0.62f},
                             smoothstep(pupil.y - 4.0f, pupil.y + 8.0f, p.y));
        out = paint(ring);
        if (circle(p, pupil, 4.6f) < 0.0f) out = paint({0.10f, 0.04f, 0.12f});
    }
    out = over(paint({1.0f, 1.0f, 1.0f}, inside(circle(p, {pupil.x - 3.0f, pupil.y - 3.2f}, 3.0f))),
               out);
    out = over(paint({1.0f, 1.0f, 1.0f}, inside(circle(p, {pupil.x + 3.0f, pupil.y + 3.0f}, 1.3f))),
               out);
    return out;
}

Rgba mouth(Vec2 p) {
    const Vec2 centre{64.0f, 82.0f};
    const float d = std::max(circle(p, centre, 8.5f), centre.y - p.y);
    if (d >= 0.0f) return transparent();
    if (d > -2.4f) return paint(kOutline);
    Rgb inner{0.50f, 0.10f, 0.20f};
    if (circle(p, {64.0f, centre.y + 9.0f}, 5.5f) < 0.0f) inner = {1.0f, 0.50f, 0.56f};
    return paint(inner);
}

Rgba cheeks(Vec2 p) {
    Rgba out;
    for (float side : {-1.0f, 1.0f}) {
        const float d = ellipse(p, {64.0f + side * 32.0f, 84.0f}, 8.0f, 5.0f);
        out = over(paint({1.0f, 0.32f, 0.48f}, 0.55f * soft(d, 5.0f)), out);
    }
    return out;
}

}  // namespace

Rgba spriteAt(Vec2 p) {
    const float body = circle(p, kCentre, kRadius);
    // Outside the body only the sprout's box can hold paint; skip the rest cheaply.
    if (body >= 0.0f && (p.y > 26.0f || std::abs(p.x - 64.0f) > 26.0f)) return transparent();
    Rgba out = sprout(p);
    if (body >= 0.0f) return out;
    if (body > -kLine) return over(paint(kOutline), out);
    // Inside the outline everything is opaque, so the face layers replace what lies behind.
    Rgba face = paint(bodyShade(p));
    face = over(cheeks(p), face);
    face = over(gloss(p), face);
    face = over(eye(p, -1.0f), face);
    face = over(eye(p, 1.0f), face);
    face = over(mouth(p), face);
    return face;
}

Image drawSprite() {
    return render(128, 128, 8, spriteAt);
}

}  // namespace art
