#pragma once
// Pictures decoded keeping more than 8 bits a channel, when a caller asks: beside
// Image::decodeFile, which cuts every picture to 8 bits.

#include <memory>
#include <string>

#include "core/Failure.h"
#include "formats/pictures/SvgDecoder.h"
#include "raster/DeepImage.h"
#include "raster/Image.h"

namespace platform {

// The picture at `path`: a 16-bit PNG, TIFF or PSD, a portable map of a maxval above 255, a 10 or
// 12-bit AVIF or HEIF or an integer JPEG XL of more than 8 bits into *deep (RGBA of 16-bit
// channels, premultiplied), a Radiance HDR, OpenEXR, PFM or floating-point JPEG XL picture into
// *deep in floats, with a null answer and no error; any other picture as Image::decodeFile decodes
// it, *deep left empty. SVG, 8-bit, is rasterised at `sides` as decodeFileAtVectorSides does. Null
// with neither on failure, the reason in *error.
std::shared_ptr<Image> decodeFileKeepingDepth(const std::string& path, DeepImage* deep,
                                              std::string* error, ImageOrientation* orientation,
                                              FailureKind* kind = nullptr, VectorSides sides = {});

}  // namespace platform
