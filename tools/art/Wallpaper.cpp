// Lime green with soft translucent bubbles, placed by a fixed pseudo-random sequence.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Art.h"
#include "Shapes.h"

namespace art {
namespace {

constexpr int kWidth = 320, kHeight = 480;

struct Bubble {
    Vec2 centre;
    float radius;
    float opacity;  // farther (blurrier) bubbles are fainter
    float blur;
};

// A fixed linear congruential sequence: the same bubbles every run, no seed from outside.
class Sequence {
public:
    float next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24);
    }

private:
    std::uint32_t state_ = 0x5EEDB0BAu;
};

std::vector<Bubble> placeBubbles() {
    Sequence rng;
    std::vector<Bubble> bubbles;
    constexpr int kCount = 38;
    for (int i = 0; i < kCount; ++i) {
        // Mostly small bubbles, a few large ones.
        const float size = rng.next();
        const float radius = 6.0f + 58.0f * size * size * size;
        const Vec2 centre{-20.0f + rng.next() * (kWidth + 40.0f),
                          -20.0f + rng.next() * (kHeight + 40.0f)};
        const float depth = rng.next();
        bubbles.push_back({centre, radius, 0.55f + 0.45f * depth, 1.0f + 5.0f * (1.0f - depth)});
    }
    return bubbles;
}

Rgb background(Vec2 p) {
    const Rgb top{0.74f, 0.95f, 0.28f}, bottom{0.33f, 0.72f, 0.08f};
    Rgb c = mix(top, bottom, smoothstep(-60.0f, kHeight + 60.0f, p.y));
    // A wide glow in the upper middle.
    const float glow = std::exp(-std::pow(length(p - Vec2{170.0f, 150.0f}) / 210.0f, 2.0f));
    return mix(c, Rgb{0.90f, 1.0f, 0.55f}, 0.35f * glow);
}

Rgba bubbleAt(const Bubble& b, Vec2 p) {
    const float d = circle(p, b.centre, b.radius);
    if (d > b.blur) return {};
    const float r = clamp01(length(p - b.centre) / b.radius);
    // Clear in the middle, brighter towards the rim, like a thin film seen edge-on.
    float alpha = 0.08f + 0.50f * std::pow(r, 5.0f);
    alpha *= soft(d, b.blur);
    Rgba out = paint({0.95f, 1.0f, 0.85f}, alpha * b.opacity);
    // Window highlight at the upper left and a faint reflection at the lower right.
    const Vec2 hi = b.centre + Vec2{-0.42f, -0.45f} * b.radius;
    const float spot = ellipse(rotate(p, hi, 0.75f), hi, 0.24f * b.radius, 0.13f * b.radius);
    out = over(paint({1.0f, 1.0f, 1.0f}, 0.75f * b.opacity * soft(spot, 0.12f * b.radius + b.blur)),
               out);
    const float arc = std::abs(circle(p, b.centre, b.radius * 0.78f)) - 0.04f * b.radius;
    const float lowerRight = smoothstep(0.2f, 0.8f, dot(p - b.centre, Vec2{0.7f, 0.7f}) / b.radius);
    out = over(paint({1.0f, 1.0f, 1.0f}, 0.35f * b.opacity * lowerRight * soft(arc, 1.5f + b.blur)),
               out);
    return out;
}

// Which bubbles reach each cell of a coarse grid, in drawing order, so a sample visits only those.
class BubbleGrid {
public:
    static constexpr int kCell = 16;

    explicit BubbleGrid(const std::vector<Bubble>& bubbles) : cells_(kColumns * kRows) {
        for (const Bubble& b : bubbles) {
            const float reach = b.radius + b.blur;
            const int x0 = cellOf(b.centre.x - reach, kColumns),
                      x1 = cellOf(b.centre.x + reach, kColumns);
            const int y0 = cellOf(b.centre.y - reach, kRows),
                      y1 = cellOf(b.centre.y + reach, kRows);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) cells_[y * kColumns + x].push_back(&b);
        }
    }

    const std::vector<const Bubble*>& at(Vec2 p) const {
        return cells_[cellOf(p.y, kRows) * kColumns + cellOf(p.x, kColumns)];
    }

private:
    static constexpr int kColumns = kWidth / kCell, kRows = kHeight / kCell;

    static int cellOf(float v, int count) {
        return std::clamp(static_cast<int>(std::floor(v / kCell)), 0, count - 1);
    }

    std::vector<std::vector<const Bubble*>> cells_;
};

}  // namespace

Image drawWallpaper() {
    const std::vector<Bubble> bubbles = placeBubbles();
    const BubbleGrid grid(bubbles);
    const auto scene = [&](Vec2 p) {
        Rgba out = paint(background(p));
        for (const Bubble* b : grid.at(p)) out = over(bubbleAt(*b, p), out);
        return out;
    };
    return render(kWidth, kHeight, 4, scene, 3);
}

}  // namespace art
