#pragma once
// What the block encoders share: a block's pixels gathered from a picture (edge pixels repeated
// where a block runs past the picture, so the padding costs no error), and block rows shared out
// among threads.

#include <cstdint>
#include <functional>

#include "texture2d/TextureWriting.h"

namespace platform {

// The blockWidth x blockHeight RGBA pixels of the block at block column `bx`, block row `by`, into
// `out` (blockWidth * blockHeight * 4 bytes, rows top first). Pixels past the right or bottom edge
// repeat the last column or row.
void gatherBlock(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t bx, uint32_t by,
                 uint32_t blockWidth, uint32_t blockHeight, uint8_t* out);

// How many threads `options` asks for: its count, or one a core for 0; never more than `jobs`.
uint32_t encoderThreads(const texture2d::EncodeOptions& options, uint32_t jobs);

// Calls `row(r)` for every r below `rows`, on `threads` threads (the calling one among them); each
// row once. Rows are handed out in order, one at a time, so uneven rows share out evenly.
void forEachBlockRow(uint32_t threads, uint32_t rows, const std::function<void(uint32_t)>& row);

}  // namespace platform
