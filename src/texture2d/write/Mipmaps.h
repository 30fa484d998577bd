#pragma once
// Mipmap chains of 8-bit RGBA pixels, behind makeMipmapChain (texture2d/TextureWriting.h): each
// level half the one before (sides rounded down, never below 1), down to 1x1.

#include "texture2d/TextureWriting.h"

namespace platform {

// The level below `level`: every pixel the area average of the source area it covers (a box
// filter over fractional pixels, so an odd side loses no column or row and weighs none twice).
// Colour is averaged weighted by alpha, so transparent pixels lend it none, and where the area is
// all clear its colour is averaged as it is (kept, not made black); with `srgb` it is averaged in
// linear light. `premultiplied` says how the pixels hold colour, in and out.
texture2d::RgbaLevel halveLevel(const texture2d::RgbaLevel& level, bool srgb, bool premultiplied);
// The same for float pixels, linear (`srgb` plays no part), colour unbounded above.
texture2d::RgbaFloatLevel halveLevel(const texture2d::RgbaFloatLevel& level, bool srgb,
                                     bool premultiplied);

}  // namespace platform
