#pragma once
// What changed between the picture on screen and the next one, as a few rectangles.

#include <cstdint>
#include <vector>

#include "shell/display/Letterbox.h"

namespace platform {

struct RgbaImage;

// The parts of `picture` that differ from `shown` (the picture as last drawn, same layout), in
// squares of kChangedPartTile points joined into rectangles; `shown` is brought up to date. Changes
// far apart give rectangles of their own, so the still picture between them is not scaled and
// sent again. A `shown` of another size counts as all changed and is replaced.
inline constexpr int kChangedPartTile = 16;
std::vector<PixelRect> takeChangedParts(const RgbaImage& picture, std::vector<uint8_t>& shown);

}  // namespace platform
