#pragma once
// Software decoding of ASTC's LDR profile (2D blocks of every size GL offers) to RGBA8, for
// drivers that cannot sample it. The block decoding itself is the ASTC codec library's.

#include <cstddef>
#include <cstdint>

#include "formats/blocks/BlockLevel.h"

namespace platform {

// Whether blockWidth x blockHeight is one of the fourteen 2D block sizes: 4x4, 5x4, 5x5, 6x5,
// 6x6, 8x5, 8x6, 8x8, 10x5, 10x6, 10x8, 10x10, 12x10, 12x12.
bool isAstcBlockSize(uint32_t blockWidth, uint32_t blockHeight);

// Decodes one level of `width` x `height` texels from tightly packed 16-byte blocks of
// blockWidth x blockHeight texels (row of blocks 0 first, partial blocks at the right and bottom
// edges as GL stores them) into RGBA8 rows (width * 4 bytes a row, row 0 first; the caller
// allocates width * height * 4 bytes). False, writing nothing, when `size` is short of the
// level's blocks (blockLevelBytes), a size is 0, the block size is not one of the fourteen, or
// the codec fails. Error blocks decode to opaque magenta.
bool decodeAstc(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                uint32_t blockWidth, uint32_t blockHeight, uint8_t* rgba);

}  // namespace platform
