#pragma once
// Pixel row helpers shared by the decoders, fromPixels and the drawing code.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::pixelrows {

// round(c * a / 255), exactly, without a division.
inline uint8_t premultiply(unsigned c, unsigned a) {
    const unsigned t = c * a + 128;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// In place, `count` pixels of bytes R, G, B, A (or gray, alpha).
void premultiplyRgba(uint8_t* row, size_t count);
void premultiplyGrayAlpha(uint8_t* row, size_t count);
// In place, `count` pixels of little-endian 16-bit R, G, B, A: round(c * a / 65535).
void premultiplyRgba16(uint8_t* row, size_t count);

// Uninitialised; null when memory is short (never throws).
std::unique_ptr<uint8_t[]> allocate(size_t bytes);

// The reason given for an image over the size caps.
std::string sizeRefusal(size_t width, size_t height);

}  // namespace platform::pixelrows
