// A glossy ribbon in the creature's colours, with three stars.
#include "Art.h"
#include "Shapes.h"

namespace art {
namespace {

using namespace palette;

Rgba bannerAt(Vec2 p) {
    const Vec2 centre{32.0f, 16.0f};
    const float pill = roundedBox(p, centre, 30.5f, 13.0f, 13.0f);
    if (pill >= 0.0f) return {};
    if (pill > -2.0f) return paint(kOutline);
    // The outline leaves y 5 to 27 inside the ribbon, so the gradient covers exactly those 22
    // units: y = 16 gives t = 0.5.
    const float t = clamp01((p.y - 5.0f) / 22.0f);
    Rgb body = mix(kBodyTop, kBodyBottom, t);
    body = mix(body, Rgb{1.0f, 0.72f, 0.55f}, 0.5f * smoothstep(22.0f, 27.0f, p.y));
    Rgba out = paint(body);
    out = over(paint({1.0f, 1.0f, 1.0f},
                     0.55f * soft(roundedBox(p, {32.0f, 8.5f}, 24.0f, 2.6f, 2.6f), 1.5f)),
               out);
    const float xs[3] = {15.0f, 32.0f, 49.0f};
    const float rs[3] = {6.5f, 8.0f, 6.5f};
    for (int i = 0; i < 3; ++i) {
        const float d = star5(p, {xs[i], 16.8f}, rs[i], 0.48f);
        // The stars stay within x 8.5 to 21.5, 24 to 40 and 42.5 to 55.5, so they never overlap
        // and their order does not matter. The paint is opaque, so plain assignment does the work
        // of over().
        if (d >= 0.0f) continue;
        const Rgb fill = mix(Rgb{1.0f, 0.98f, 0.75f}, kStar, clamp01((p.y - 11.0f) / 10.0f));
        out = paint(d > -1.25f ? kOutline : fill);
    }
    return out;
}

}  // namespace

Image drawBanner() {
    return render(64, 32, 8, bannerAt);
}

}  // namespace art
