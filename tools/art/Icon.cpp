// The application icon: the creature on a rounded square of the game's field colour.
#include "Art.h"
#include "Shapes.h"

namespace art {
namespace {

using namespace palette;

constexpr float kSize = 256.0f;
constexpr float kSpriteScale = 1.55f;  // sprite units to icon pixels

Rgba iconAt(Vec2 p) {
    const Vec2 centre{kSize / 2, kSize / 2};
    const float tile = roundedBox(p, centre, 124.0f, 124.0f, 56.0f);
    if (tile >= 0.0f) return {};
    // The field colour, a little lighter at the top, with a thin darker rim to hold the edge.
    Rgb field = mix(mix(kField, Rgb{1.0f, 1.0f, 1.0f}, 0.22f), scale(kField, 0.92f),
                    smoothstep(0.0f, kSize, p.y));
    if (tile > -3.0f) field = scale(kField, 0.72f);
    Rgba out = paint(field);
    // Soft contact shadow below the creature.
    const float shadow = ellipse(p, {128.0f, 216.0f}, 62.0f, 10.0f);
    out = over(paint({0.12f, 0.22f, 0.30f}, 0.35f * soft(shadow, 16.0f)), out);
    // The body sits just below the tile centre, leaving the sprout room at the top.
    const Vec2 origin{centre.x - 64.0f * kSpriteScale, centre.y - 68.0f * kSpriteScale};
    const Vec2 q{(p.x - origin.x) / kSpriteScale, (p.y - origin.y) / kSpriteScale};
    return over(spriteAt(q), out);
}

}  // namespace

Image drawIcon() {
    return render(256, 256, 6, iconAt);
}

}  // namespace art
