#pragma once
// Mipmap chains of 8-bit RGBA pixels, behind makeMipmapChain (texture2d/TextureWriting.h): each
// level half the one before (sides rounded down, never below 1), down to 1x1.

#include <vector>

#include "texture2d/TextureWriting.h"

namespace platform {

// The level below `level`: every pixel the area average of the source area it covers (a box
// filter over fractional pixels, so an odd side loses no column or row and weighs none twice).
// Colour is averaged weighted by alpha, so transparent pixels lend it none; with `srgb` it is
// averaged in linear light. `premultiplied` says how the pixels hold colour, in and out.
texture2d::RgbaLevel halveLevel(const texture2d::RgbaLevel& level, bool srgb, bool premultiplied);

// `base` and every smaller level down to 1x1.
std::vector<texture2d::RgbaLevel> mipChain(texture2d::RgbaLevel base, bool srgb,
                                           bool premultiplied);

}  // namespace platform
