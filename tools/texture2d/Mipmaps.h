#pragma once
// A full chain of mipmap levels from 8-bit RGBA pixels, each level half the one before (sides
// rounded down, never below 1), down to 1x1.

#include <cstdint>
#include <vector>

namespace texture2d {

struct RgbaLevel {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, top row first
};

// The level below `level`: every pixel the area average of the source area it covers (a box
// filter over fractional pixels, so an odd side loses no column or row and weighs none twice).
// Colour is averaged weighted by alpha, so transparent pixels lend it none; with `srgb` it is
// averaged in linear light. `premultiplied` says how the pixels hold colour, in and out.
RgbaLevel halveLevel(const RgbaLevel& level, bool srgb, bool premultiplied);

// `base` and every smaller level down to 1x1.
std::vector<RgbaLevel> mipChain(RgbaLevel base, bool srgb, bool premultiplied);

}  // namespace texture2d
