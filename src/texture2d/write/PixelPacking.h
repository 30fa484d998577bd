#pragma once
// 8-bit RGBA pixels to and from the uncompressed layouts, rows tightly packed, 16-bit words in the
// machine's byte order: what a texture file stores for them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/layouts/TextureLayouts.h"

namespace platform {

// RGBA bytes, width * height * 4, to `layout` (uncompressed only). Each channel is rounded to the
// nearest value the layout holds; luminance is the colour's luma (raster/Luma.h).
std::vector<uint8_t> packPixels(TextureLayout layout, const uint8_t* rgba, uint32_t width,
                                uint32_t height);

// The reverse, as GL samples the layout: luminance as (L, L, L, 255), alpha-only as (0, 0, 0, A),
// fewer bits widened by repeating them. False when `size` is short of the level or the layout is
// compressed.
bool unpackPixels(TextureLayout layout, const uint8_t* bytes, size_t size, uint32_t width,
                  uint32_t height, uint8_t* rgba);

// Straight colour to premultiplied and back, in place, rounding to nearest. Colour under zero
// alpha comes back as zero.
void premultiply(uint8_t* rgba, size_t pixels);
void unpremultiply(uint8_t* rgba, size_t pixels);

}  // namespace platform
