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
struct StoredSides;
enum class ImageOrientation : int32_t;

bool hasJpegSignature(const uint8_t* bytes, size_t size);
std::shared_ptr<Image> decodeJpeg(const uint8_t* bytes, size_t size, std::string* error,
                                  ImageOrientation* orientation, FailureKind* kind = nullptr);

// Decodes toward a picture whose longer side is at most `fitSide` (0: as decodeJpeg): at the
// smallest of libjpeg's reduced scales that still holds the sides the stored picture fits into,
// so that a picture past the decode caps is decoded in bounded memory; refused only when even the
// reduced picture is past them (or the stream is progressive and past them). *stored, when
// given, gets the stored sides.
std::shared_ptr<Image> decodeJpegToFit(const uint8_t* bytes, size_t size, uint32_t fitSide,
                                       StoredSides* stored, std::string* error,
                                       ImageOrientation* orientation, FailureKind* kind = nullptr);

}  // namespace platform
