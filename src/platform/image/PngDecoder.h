#pragma once
// PNG decoding with libpng into an Image: every colour type and depth, tRNS and interlacing.
// Gray -> Gray8, gray+alpha -> GrayAlpha88, RGB and palette -> RGBX8888, anything with alpha
// (a tRNS chunk included) -> premultiplied RGBA8888; 16-bit samples are scaled to 8 bits.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class Image;
enum class ImageOrientation : int32_t;

bool hasPngSignature(const uint8_t* bytes, size_t size);
// The orientation comes from an eXIf chunk before the image data; Up without one.
std::shared_ptr<Image> decodePng(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation = nullptr);

}  // namespace platform
