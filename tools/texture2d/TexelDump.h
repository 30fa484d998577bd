#pragma once
// Writes a texture's texels to a PNG file, read back through GL.

#include <string>

#include "texture2d/LayeredTexture.h"
#include "texture2d/Texture2D.h"

namespace texture2d_tool {

// Every texel of the texture as 8-bit RGBA (readTexelsRgba8), texture row 0 as the image's top
// row: luminance as (L, L, L, 255), alpha-only as (0, 0, 0, A), colours as stored (premultiplied
// where the texture holds premultiplied colour). False, with the reason in *error, when the
// read-back or the file fails.
bool dumpTexels(const texture2d::Texture2D& texture, const std::string& path, std::string* error);
// One image of level 0 of a cube map, array or volume (a face, a layer, a slice), as the driver
// holds it.
bool dumpTexels(const texture2d::LayeredTexture& texture, uint32_t image, const std::string& path,
                std::string* error);

}  // namespace texture2d_tool
