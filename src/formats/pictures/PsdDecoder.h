#pragma once
// PSD and PSB (version 2, the large form): our own reader of the merged picture, the image data
// section at the end of the file, flat or in PackBits rows, channel after channel. Greyscale and
// RGB colour, 8 and 16 bits a channel; the first channel past the colours is alpha. The layers are
// skipped; other colour modes (bitmap, indexed, CMYK, multichannel, duotone, Lab), 1 and 32-bit
// channels and zip-compressed data are refused by name.
//
// 8 bits: Gray8, GrayAlpha88, RGBX8888 or RGBA8888 (alpha premultiplied), 16-bit channels
// rounded. Kept deep: 16-bit channels as RGBA of 16-bit channels, premultiplied.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Failure.h"

namespace platform {

class Image;
struct DeepImage;
enum class ImageOrientation : int32_t;

bool hasPsdSignature(const uint8_t* bytes, size_t size);
std::shared_ptr<Image> decodePsd(const uint8_t* bytes, size_t size, std::string* error,
                                 ImageOrientation* orientation, FailureKind* kind = nullptr);

// A 16-bit picture into *deep with a null answer and no error; an 8-bit one as decodePsd decodes
// it, *deep left empty. Null with neither on failure.
std::shared_ptr<Image> decodePsdKeepingDepth(const uint8_t* bytes, size_t size, DeepImage* deep,
                                             std::string* error, ImageOrientation* orientation,
                                             FailureKind* kind = nullptr);

}  // namespace platform
