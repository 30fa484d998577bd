#pragma once
// JPEG decoding with libjpeg-turbo into an Image: gray -> Gray8; YCbCr and RGB -> RGBX8888;
// CMYK and YCCK -> RGBX8888 by a plain conversion without colour management (Adobe-style inverted
// CMYK when the Adobe marker is present). Any libjpeg warning (truncated or corrupt data) fails
// the decode. The orientation comes from the EXIF APP1 segment.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Failure.h"

namespace platform {

class Image;
enum class ImageOrientation : int32_t;

bool hasJpegSignature(const uint8_t* bytes, size_t size);
std::shared_ptr<Image> decodeJpeg(const uint8_t* bytes, size_t size, std::string* error,
                                  ImageOrientation* orientation, FailureKind* kind = nullptr);

}  // namespace platform
