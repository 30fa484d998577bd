#pragma once
// The size of one level of a block-compressed texture.

#include <cstddef>
#include <cstdint>

namespace platform {

// Bytes a width x height level of blockWidth x blockHeight blocks takes, partial blocks at the
// right and bottom edges counted whole. 0 when a block side is 0; SIZE_MAX when the count does
// not fit (no buffer can be that large, so a size check against it refuses).
inline size_t blockLevelBytes(uint32_t width, uint32_t height, uint32_t blockWidth,
                              uint32_t blockHeight, uint32_t bytesPerBlock) {
    if (blockWidth == 0 || blockHeight == 0) return 0;
    const size_t wide = width / blockWidth + (width % blockWidth != 0);
    const size_t high = height / blockHeight + (height % blockHeight != 0);
    size_t blocks = 0, bytes = 0;
    if (__builtin_mul_overflow(wide, high, &blocks) ||
        __builtin_mul_overflow(blocks, size_t{bytesPerBlock}, &bytes))
        return SIZE_MAX;
    return bytes;
}

}  // namespace platform
