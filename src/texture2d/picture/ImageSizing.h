#pragma once
// Pictures at their own size: whether the context takes sides that are not powers of two (the
// reduction under a largest side is raster's, ImageReduction.h), and padding that repeats the
// picture's edges instead of leaving transparent black.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gl/ContextKind.h"
#include "raster/ImageReduction.h"

namespace platform {

// Whether a context of `kind` takes textures whose sides are not powers of two: OpenGL ES 2.0 and
// later and desktop GL always; OpenGL ES 1.1 only when it lists GL_OES_texture_npot.
bool takesNonPowerOfTwoSides(ContextKind kind, bool listsOesTextureNpot);

// What a load asking for the picture's own size is told where the context cannot have it.
inline constexpr const char* kNoNonPowerOfTwoSides =
    "the context has no textures of sides other than powers of two: the picture is fitted into "
    "power-of-two sides";

// Repeats the last covered column of each covered row rightwards, then the last covered row
// downwards (the corner with it), in a buffer of width x height pixels of `bytesPerPixel`, rows
// tightly packed, whose top-left coveredWidth x coveredHeight holds the picture.
void extendEdges(uint8_t* pixels, uint32_t width, uint32_t height, size_t bytesPerPixel,
                 uint32_t coveredWidth, uint32_t coveredHeight);

}  // namespace platform
