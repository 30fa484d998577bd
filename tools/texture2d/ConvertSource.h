#pragma once
// The pixels texture2d convert starts from: a picture turned upright, or level 0 of a texture file
// decoded, as 8-bit RGBA, at its own size or the one asked for.

#include <optional>
#include <string>

#include "texture2d/Enums.h"
#include "texture2d/TextureWriting.h"

namespace texture2d_tool {

struct SourcePixels {
    texture2d::RgbaLevel level;
    bool premultiplied = false;  // pictures are decoded premultiplied, texture files are straight
    uint32_t storedBits = 8;     // the bits a channel the file holds (16-bit PNG: 16)
    bool declaresSrgb = false;   // a picture whose file says its colour is sRGB-encoded
};

// The size the pixels are wanted at: their own, reduced (by an area average, the shape kept) to
// at most `maxSide` a side when that is not 0, then with `powerOfTwo` to the largest power of two
// at or below each side.
struct SourceSize {
    uint32_t maxSide = 0;
    bool powerOfTwo = false;
};

// Nothing, with a one-line reason (and its kind in *kind when asked), when the file cannot be
// read. `orientation` replaces a picture's own; texture files take none.
std::optional<SourcePixels> readSource(const std::string& path,
                                       std::optional<texture2d::ImageOrientation> orientation,
                                       const SourceSize& size, std::string* error,
                                       texture2d::ErrorKind* kind = nullptr);

}  // namespace texture2d_tool
