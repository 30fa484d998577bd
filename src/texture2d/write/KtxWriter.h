#pragma once
// The KTX 1.1 and KTX 2.0 writers behind the public calls of texture2d/TextureWriting.h, for
// arguments already known to be there: `error` is never null.

#include <cstdint>
#include <optional>
#include <vector>

#include "texture2d/TextureWriting.h"

namespace platform {

std::optional<std::vector<uint8_t>> ktx1Bytes(const texture2d::TextureToWrite& texture,
                                              texture2d::Error* error);
std::optional<std::vector<uint8_t>> ktx2Bytes(const texture2d::TextureToWrite& texture, bool zstd,
                                              texture2d::Error* error);

}  // namespace platform
