#pragma once
// The compressed layouts the library can write, through the encoders the system provides: ASTC
// (every block size, LDR and sRGB) through libastcenc, BC1 to BC3 through libsquish. Each encoder's
// own decoder is here as well, as the reference a written file is checked against.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/layouts/TextureLayouts.h"

namespace platform {

bool canEncode(TextureLayout layout);

// The blocks of one level of `layout` for width x height RGBA bytes (colour as the caller holds
// it: straight or premultiplied). Nothing, with a one-line reason, when the layout has no encoder
// here or the encoder fails.
std::optional<std::vector<uint8_t>> encodeBlocks(TextureLayout layout, const uint8_t* rgba,
                                                 uint32_t width, uint32_t height,
                                                 std::string* error);

// The encoder's own decode of one level of blocks to RGBA bytes.
std::optional<std::vector<uint8_t>> decodeBlocks(TextureLayout layout, const uint8_t* blocks,
                                                 size_t size, uint32_t width, uint32_t height,
                                                 std::string* error);

}  // namespace platform
