#pragma once
// Powers of two, as texture sides and block counts need them.

#include <cstdint>

namespace platform {

// 0 is not a power of two.
constexpr bool isPowerOfTwo(uint64_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// A power of two for a texture side: the smallest above `side`, or with roundDown the largest
// below it. 0 and the powers of two stay as they are; nothing rounds past 2^31.
constexpr uint32_t powerOfTwoSide(uint32_t side, bool roundDown) {
    if (side == 0 || isPowerOfTwo(side)) return side;
    uint32_t i = 1;
    while ((roundDown ? 2 * i : i) < side && i < 0x80000000u) i *= 2;
    return i;
}

}  // namespace platform
