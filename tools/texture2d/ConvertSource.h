#pragma once
// The pixels texture2d convert starts from: a picture turned upright, or level 0 of a texture file
// decoded, as 8-bit RGBA, at its own size or the one asked for; a picture of more than 8 bits a
// channel in floats, when a deep layout is to be written.

#include <optional>
#include <string>

#include "texture2d/Enums.h"
#include "texture2d/Image.h"
#include "texture2d/TextureWriting.h"

namespace texture2d_tool {

struct SourcePixels {
    texture2d::RgbaLevel level;  // empty when `deep` holds the pixels
    // A 16-bit or float picture kept at its depth (16-bit values as k / 65535), when asked for.
    std::optional<texture2d::RgbaFloatLevel> deep;
    // What the picture holds, whether or not it was kept: Eight for texture files.
    texture2d::ImageDepth depth = texture2d::ImageDepth::Eight;
    bool premultiplied = false;  // pictures are decoded premultiplied, texture files are straight
    uint32_t storedBits = 8;     // the bits a channel the file holds (16-bit PNG: 16)
    bool declaresSrgb = false;   // a picture whose file says its colour is sRGB-encoded
};

// Whether a layout holds more than 8 bits a channel (RGBA16F ... RGB16).
bool isDeepLayout(texture2d::Texture2DPixelFormat layout);

// The size the pixels are wanted at: their own, reduced (by an area average, the shape kept) to
// at most `maxSide` a side when that is not 0, then with `powerOfTwo` to the largest power of two
// at or below each side.
struct SourceSize {
    uint32_t maxSide = 0;
    bool powerOfTwo = false;
};

// Nothing, with a one-line reason (and its kind in *kind when asked), when the file cannot be
// read. `orientation` replaces a picture's own; texture files take none. With `keepDeep` a 16-bit
// or float picture comes in `deep`; without, in 8 bits (its depth still said).
std::optional<SourcePixels> readSource(const std::string& path,
                                       std::optional<texture2d::ImageOrientation> orientation,
                                       const SourceSize& size, bool keepDeep, std::string* error,
                                       texture2d::ErrorKind* kind = nullptr);

}  // namespace texture2d_tool
