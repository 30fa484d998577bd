#pragma once
// The luminance the one- and two-channel layouts hold for a colour: Rec. 601 luma of 8-bit R, G
// and B, rounded to the nearest.

#include <cstdint>

namespace platform {

// (x / 8) / 125 as a multiply and shift: exact for every x up to 255500, and within 32 bits.
constexpr uint8_t luma(uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t x = 299u * r + 587u * g + 114u * b + 500u;
    return uint8_t((x >> 3) * 33555u >> 22);
}

}  // namespace platform
