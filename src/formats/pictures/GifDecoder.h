#pragma once
// GIF decoding with giflib: the first frame, drawn where it sits on the logical screen.
// Opaque frames that cover the screen -> RGBX8888; a transparent colour, or a frame smaller than
// the screen (the rest is transparent) -> premultiplied RGBA8888. Interlaced rows are put back in
// order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Failure.h"

namespace platform {

class Image;
enum class ImageOrientation : int32_t;

bool hasGifSignature(const uint8_t* bytes, size_t size);
std::shared_ptr<Image> decodeGif(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind = nullptr);

}  // namespace platform
