#pragma once
// Mipmap levels made with a chosen filter, behind makeMipmapChain's MipmapOptions: box, triangle,
// Kaiser and Lanczos kernels over a clamped or wrapped edge, in linear light for sRGB colour,
// colour weighted by alpha, and optionally the alpha coverage of a cut-out kept level by level.
// Each for 8-bit levels and for float ones (deep pictures: linear, colour unbounded above, so
// `srgb` plays no part there).

#include <functional>
#include <vector>

#include "texture2d/TextureWriting.h"

namespace platform {

// The level below `level`, each side half (rounded down, never below 1).
texture2d::RgbaLevel filterHalf(const texture2d::RgbaLevel& level,
                                const texture2d::MipmapOptions& options);
texture2d::RgbaFloatLevel filterHalf(const texture2d::RgbaFloatLevel& level,
                                     const texture2d::MipmapOptions& options);

// `level` at width x height (each no larger than the level's side), every pixel filtered from the
// area it stands for.
texture2d::RgbaLevel filterTo(const texture2d::RgbaLevel& level, uint32_t width, uint32_t height,
                              const texture2d::MipmapOptions& options);
texture2d::RgbaFloatLevel filterTo(const texture2d::RgbaFloatLevel& level, uint32_t width,
                                   uint32_t height, const texture2d::MipmapOptions& options);

// `base` and the smaller levels `options` asks for (every one down to 1x1 for levels 0).
std::vector<texture2d::RgbaLevel> filteredChain(texture2d::RgbaLevel base,
                                                const texture2d::MipmapOptions& options);
std::vector<texture2d::RgbaFloatLevel> filteredChain(texture2d::RgbaFloatLevel base,
                                                     const texture2d::MipmapOptions& options);

// The same levels handed to `each` in turn, level 0 first, each dropped once the next is made from
// it; false when `each` answers false.
bool eachFilteredLevel(texture2d::RgbaLevel base, const texture2d::MipmapOptions& options,
                       const std::function<bool(const texture2d::RgbaLevel&)>& each);
bool eachFilteredLevel(texture2d::RgbaFloatLevel base, const texture2d::MipmapOptions& options,
                       const std::function<bool(const texture2d::RgbaFloatLevel&)>& each);

}  // namespace platform
