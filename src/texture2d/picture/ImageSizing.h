#pragma once
// Pictures at their own size: whether the context takes sides that are not powers of two, the
// sides a picture is reduced to under a largest side, the reduction itself (an area average), and
// padding that repeats the picture's edges instead of leaving transparent black.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gl/ContextKind.h"
#include "raster/Image.h"

namespace platform {

// Whether a context of `kind` takes textures whose sides are not powers of two: OpenGL ES 2.0 and
// later and desktop GL always; OpenGL ES 1.1 only when it lists GL_OES_texture_npot.
bool takesNonPowerOfTwoSides(ContextKind kind, bool listsOesTextureNpot);

// What a load asking for the picture's own size is told where the context cannot have it.
inline constexpr const char* kNoNonPowerOfTwoSides =
    "the context has no textures of sides other than powers of two: the picture is fitted into "
    "power-of-two sides";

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

// Repeats the last covered column of each covered row rightwards, then the last covered row
// downwards (the corner with it), in a buffer of width x height pixels of `bytesPerPixel`, rows
// tightly packed, whose top-left coveredWidth x coveredHeight holds the picture.
void extendEdges(uint8_t* pixels, uint32_t width, uint32_t height, size_t bytesPerPixel,
                 uint32_t coveredWidth, uint32_t coveredHeight);

}  // namespace platform
