#pragma once

// Software decoding of PVRTC1 texture data to RGBA8888, for drivers that cannot sample it.

#include <cstddef>
#include <cstdint>

namespace platform {

enum class PvrtcBitsPerPixel { Two = 2, Four = 4 };

// The largest side a PVRTC texture may have, in pixels.
constexpr uint32_t kMaxPvrtcSide = 4096;

// Bytes the compressed data of a width x height texture occupies. Textures smaller than one block
// per side still take whole blocks: 4bpp counts at least 8x8 pixels, 2bpp at least 16x8.
// Width and height are powers of two >= 1.
size_t pvrtcDataSize(PvrtcBitsPerPixel bpp, uint32_t width, uint32_t height);

// Decodes to tightly packed RGBA8888 (width * height * 4 bytes, row 0 first). Answers false and
// writes nothing when `size` < pvrtcDataSize(...) or when a side is not a power of two, is 0 or is
// above kMaxPvrtcSide. Never reads past `data + size`. `opaque` (the RGB formats) forces alpha to
// 255.
bool decodePvrtc(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                 PvrtcBitsPerPixel bpp, bool opaque, uint8_t* rgbaOut);

// Index of block (bx, by) in the Z-ordered block stream of a blocksWide x blocksHigh grid (both
// powers of two): x and y bits interleaved with y in the lower bit of each pair, for as many bits
// as the smaller side needs, the larger side's remaining bits above.
uint32_t pvrtcBlockIndex(uint32_t bx, uint32_t by, uint32_t blocksWide, uint32_t blocksHigh);

}  // namespace platform
