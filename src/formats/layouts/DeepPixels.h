#pragma once
// Reading and writing the pixels of the deep layouts (half and full floats, the packed unsigned
// floats, 16-bit unsigned normalised) as four floats, and converting a level of one deep layout
// into another layout for a context that cannot take it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/layouts/TextureLayouts.h"

namespace platform {

float halfToFloat(uint16_t half);
// Rounded to nearest even; past the largest half, infinity; NaN stays NaN.
uint16_t floatToHalf(float value);

// One pixel of an uncompressed layout (deep or not) as red, green, blue and alpha: what GL samples
// for a channel the layout lacks (no colour, opaque), luminance in all three colours.
void readPixel(const TextureLayoutFacts& facts, const uint8_t* pixel, float rgba[4]);
// One pixel into an uncompressed layout: unsigned normalised channels clamped to 0..1 (NaN as 0),
// the unsigned floats clamped at 0.
void writePixel(const TextureLayoutFacts& facts, const float rgba[4], uint8_t* pixel);

// A level of width x height in `from` rewritten in the uncompressed layout `to`; empty when `size`
// is short of the level or the buffer cannot be had.
std::vector<uint8_t> convertLevel(const TextureLayoutFacts& from, const uint8_t* data, size_t size,
                                  uint32_t width, uint32_t height, const TextureLayoutFacts& to);

}  // namespace platform
