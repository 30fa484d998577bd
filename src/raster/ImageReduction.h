#pragma once
// Reducing a picture under a largest side: the sides it keeps, and an area average to them.

#include <cstdint>
#include <memory>

#include "raster/Image.h"

namespace platform {

// The sides a picture of width x height keeps under `largestSide` (at least 1): its own when they
// fit; otherwise the longer side becomes `largestSide` and the other keeps the proportion, rounded
// to the nearest pixel and at least 1. `scale` is the factor applied, 1 when none.
struct FittedSides {
    uint32_t width;
    uint32_t height;
    float scale;
};
FittedSides fitSides(uint32_t width, uint32_t height, uint32_t largestSide);

// The image reduced to width x height (each at most its own side): every new pixel the average of
// the area of the old ones it covers, parts of a pixel weighted by the part covered. The pixels
// are premultiplied, so colour is weighted by alpha. RGB555 pictures come out as RGBX8888, the
// others in their own layout. Null when memory is short or a side is 0 or larger than the image's.
std::shared_ptr<Image> areaAverage(const Image& image, uint32_t width, uint32_t height);

}  // namespace platform
