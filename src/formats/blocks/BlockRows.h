#pragma once
// The walk every block decoder shares: blocks in rows, row of blocks 0 first, each decoded
// straight into the RGBA8 output rows; a block cut by the right or bottom edge is decoded into a
// small tile and only its visible texels copied.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/blocks/BlockLevel.h"

namespace platform {

// `decodeBlock(const uint8_t* block, uint8_t* out, size_t stride)` writes the block's
// BlockWidth x BlockHeight texels as RGBA8, row y at out + y * stride. Refuses (writing nothing)
// a zero side or fewer bytes than the level's blocks.
template <uint32_t BlockWidth, uint32_t BlockHeight, uint32_t BytesPerBlock, typename DecodeBlock>
bool decodeBlockRows(const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                     uint8_t* rgba, DecodeBlock decodeBlock) {
    if (width == 0 || height == 0 || blocks == nullptr || rgba == nullptr) return false;
    if (size < blockLevelBytes(width, height, BlockWidth, BlockHeight, BytesPerBlock)) return false;
    const size_t stride = size_t{width} * 4;
    const uint32_t fullWide = width / BlockWidth;
    uint8_t tile[BlockWidth * BlockHeight * 4];
    for (uint32_t y = 0; y < height; y += BlockHeight) {
        uint8_t* row = rgba + size_t{y} * stride;
        const uint32_t rows = std::min(BlockHeight, height - y);
        uint32_t x = 0;
        if (rows == BlockHeight) {
            for (uint32_t bx = 0; bx < fullWide; ++bx, x += BlockWidth) {
                decodeBlock(blocks, row + size_t{x} * 4, stride);
                blocks += BytesPerBlock;
            }
        }
        for (; x < width; x += BlockWidth) {
            decodeBlock(blocks, tile, size_t{BlockWidth} * 4);
            blocks += BytesPerBlock;
            const size_t bytes = size_t{std::min(BlockWidth, width - x)} * 4;
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(row + r * stride + size_t{x} * 4, tile + r * BlockWidth * 4, bytes);
        }
    }
    return true;
}

}  // namespace platform
