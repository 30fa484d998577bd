#pragma once
// The BC7 encoder (BC7 and BC7_SRGB: the same blocks, the sRGB layout sampled as sRGB, so the
// error is measured on the values stored). Fast tries mode 6 (and 5 where a block has alpha),
// Normal modes 1, 3, 5 and 6 (and 7) on the partitions a line fits best, Best every mode, more
// partitions, every rotation and index selection, and nudges the endpoints it finds. A block
// whose pixels are all opaque decodes with alpha 255 whatever the channel weights.

#include <cstdint>
#include <string>

#include "texture2d/write/BlockEncoders.h"

namespace platform {

bool isBc7(TextureLayout layout);

bool encodeBc7(TextureLayout layout, const uint8_t* rgba, uint32_t width, uint32_t height,
               const EncodeOptions& options, uint8_t* blocks, std::string* error);

}  // namespace platform
