#pragma once
// Writes a texture's texels to a PNG or OpenEXR file, read back through GL.

#include <string>

#include "texture2d/LayeredTexture.h"
#include "texture2d/Texture2D.h"

namespace texture2d_tool {

// Every texel of the texture, texture row 0 as the image's top row: luminance as (L, L, L, 255),
// alpha-only as (0, 0, 0, A), colours as stored (premultiplied where the texture holds
// premultiplied colour). An 8-bit PNG (readTexelsRgba8) for the 8-bit and compressed layouts; for
// the deep ones, read back in floats (readTexelsRgbaFloat), a 16-bit PNG for RGBA16 and RGB16 and
// an OpenEXR file for the float layouts (halves for the 16F ones, floats for RGBA32F,
// R11F_G11F_B10F and RGB9_E5), whatever `path` is named. False, with the reason in *error, when
// the read-back or the file fails.
bool dumpTexels(const texture2d::Texture2D& texture, const std::string& path, std::string* error);
// One image of level 0 of a cube map, array or volume (a face, a layer, a slice), as the driver
// holds it.
bool dumpTexels(const texture2d::LayeredTexture& texture, uint32_t image, const std::string& path,
                std::string* error);

}  // namespace texture2d_tool
