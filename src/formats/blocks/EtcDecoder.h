#pragma once
// Software decoding of the ETC1, ETC2 and EAC block layouts to RGBA8, for drivers that cannot
// sample them.
//
// Each decodes one level of `width` x `height` texels from tightly packed 4x4 blocks (row of
// blocks 0 first, partial blocks at the right and bottom edges as GL stores them) into RGBA8 rows
// (width * 4 bytes a row, row 0 first; the caller allocates width * height * 4 bytes). False,
// writing nothing, when `size` is short of the level's blocks (blockLevelBytes) or a size is 0.

#include <cstddef>
#include <cstdint>

#include "formats/blocks/BlockLevel.h"

namespace platform {

// 8-byte blocks: the individual and differential modes, opaque.
bool decodeEtc1(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height, uint8_t* rgba);
// 8-byte blocks: ETC1's modes plus T, H and planar, opaque.
bool decodeEtc2Rgb(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                   uint8_t* rgba);
// 8-byte blocks whose differential bit says opaque; without it one index is transparent black.
bool decodeEtc2RgbPunchthrough(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                               uint8_t* rgba);
// 16-byte blocks: an EAC alpha block, then an ETC2 colour block.
bool decodeEtc2Rgba(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                    uint8_t* rgba);
// 8-byte blocks of one unsigned 11-bit channel: R,0,0,255 as GL samples a red texture.
bool decodeEacR11(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                  uint8_t* rgba);
// 16-byte blocks of two unsigned 11-bit channels (red, then green): R,G,0,255.
bool decodeEacRg11(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                   uint8_t* rgba);

}  // namespace platform
