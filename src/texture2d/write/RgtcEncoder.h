#pragma once
// The encoder of the one- and two-channel interpolated blocks (BC4: red; BC5: red and green), from
// 8-bit RGBA pixels. Each block takes whichever of its two modes shows it closer: eight values
// between its endpoints, or six with 0 and 255 beside them.
//
// Fast takes the endpoints from the block's least and greatest values; Normal refines them by
// least squares over the values the texels chose; Best also searches the endpoints nearby.

#include "texture2d/write/BlockEncoders.h"

namespace platform {

bool isRgtcLayout(TextureLayout layout);

bool encodeRgtc(TextureLayout layout, const uint8_t* rgba, uint32_t width, uint32_t height,
                const EncodeOptions& options, uint8_t* blocks, std::string* error);

}  // namespace platform
