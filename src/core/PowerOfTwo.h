#pragma once
// Powers of two, as texture sides and block counts need them.

#include <cstdint>

namespace platform {

// 0 is not a power of two.
constexpr bool isPowerOfTwo(uint64_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

}  // namespace platform
