#pragma once
// TIFF decoding with libtiff: the first directory, 1 to 16-bit samples, gray, RGB, palette and the
// rest that libtiff's RGBA reader knows, tiled or in strips, contiguous or planar. Gray ->
// Gray8 or (with alpha) GrayAlpha88; anything else -> RGBX8888 or premultiplied RGBA8888.
// Pixels stay in stored order; the Orientation tag is reported as the orientation.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Failure.h"

namespace platform {

class Image;
struct DeepImage;
enum class ImageOrientation : int32_t;

bool hasTiffSignature(const uint8_t* bytes, size_t size);
std::shared_ptr<Image> decodeTiff(const uint8_t* bytes, size_t size, std::string* error,
                                  ImageOrientation* orientation, FailureKind* kind = nullptr);
// decodeTiff, but a TIFF of 16-bit unsigned gray, gray and alpha, RGB or RGBA samples, contiguous
// in strips, keeps its depth: into *deep as RGBA of 16-bit channels (colour premultiplied, as
// stored; the Orientation tag reported), with a null answer and no error. Any other TIFF (tiled or
// planar 16-bit ones too) decodes as decodeTiff does, *deep left empty.
std::shared_ptr<Image> decodeTiffKeepingDepth(const uint8_t* bytes, size_t size, DeepImage* deep,
                                              std::string* error, ImageOrientation* orientation,
                                              FailureKind* kind = nullptr);

}  // namespace platform
