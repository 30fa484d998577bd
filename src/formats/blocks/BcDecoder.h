#pragma once
// Software decoding of the BC1-BC5 block layouts (S3TC's DXT1, DXT3 and DXT5, and RGTC's one- and
// two-channel unsigned layouts) to RGBA8, for drivers that cannot sample them.
//
// Each decodes one level of `width` x `height` texels from tightly packed 4x4 blocks (row of
// blocks 0 first, partial blocks at the right and bottom edges as GL stores them) into RGBA8 rows
// (width * 4 bytes a row, row 0 first; the caller allocates width * height * 4 bytes). False,
// writing nothing, when `size` is short of the level's blocks (blockLevelBytes) or a size is 0.

#include <cstddef>
#include <cstdint>

#include "formats/blocks/BlockLevel.h"

namespace platform {

// 8-byte blocks; the fourth colour of the three-colour mode is opaque black.
bool decodeBc1(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height, uint8_t* rgba);
// 8-byte blocks; the fourth colour of the three-colour mode is transparent black.
bool decodeBc1Alpha(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                    uint8_t* rgba);
// 16-byte blocks: 4-bit explicit alpha, then a BC1 colour block always in four-colour mode.
bool decodeBc2(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height, uint8_t* rgba);
// 16-byte blocks: an interpolated alpha block, then a four-colour BC1 colour block.
bool decodeBc3(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height, uint8_t* rgba);
// 8-byte blocks of one unsigned channel: R,0,0,255 as GL samples a red texture.
bool decodeBc4(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height, uint8_t* rgba);
// 16-byte blocks of two unsigned channels (red, then green): R,G,0,255.
bool decodeBc5(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height, uint8_t* rgba);

}  // namespace platform
