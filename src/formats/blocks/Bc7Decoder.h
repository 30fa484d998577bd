#pragma once
// Software decoding of the BC7 (BPTC unsigned normalised) block layout to RGBA8, for drivers that
// cannot sample it.

#include <cstddef>
#include <cstdint>

#include "formats/blocks/BlockLevel.h"

namespace platform {

// Decodes one level of `width` x `height` texels from tightly packed 16-byte 4x4 blocks (row of
// blocks 0 first, partial blocks at the right and bottom edges as GL stores them) into RGBA8 rows
// (width * 4 bytes a row, row 0 first; the caller allocates width * height * 4 bytes). False,
// writing nothing, when `size` is short of the level's blocks (blockLevelBytes) or a size is 0.
// A block with the reserved mode (a zero first byte) decodes to transparent black.
bool decodeBc7(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height, uint8_t* rgba);

}  // namespace platform
