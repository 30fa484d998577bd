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

bool hasPngSignature(const uint8_t* bytes, size_t size);
std::shared_ptr<Image> decodePng(const uint8_t* bytes, size_t size, std::string* error);

}  // namespace platform
