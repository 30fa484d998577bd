#pragma once
// WebP decoding with libwebp: lossy, lossless, with alpha; of an animation the first frame as
// shown on its canvas (libwebpdemux). Pictures with alpha -> premultiplied RGBA8888, others ->
// RGBX8888. The orientation comes from the EXIF chunk.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Failure.h"

namespace platform {

class Image;
enum class ImageOrientation : int32_t;

bool hasWebpSignature(const uint8_t* bytes, size_t size);
std::shared_ptr<Image> decodeWebp(const uint8_t* bytes, size_t size, std::string* error,
                                  ImageOrientation* orientation, FailureKind* kind = nullptr);

}  // namespace platform
