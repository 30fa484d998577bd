#pragma once
// The pixels texture2d convert starts from: a picture turned upright, or level 0 of a texture file
// decoded, as 8-bit RGBA.

#include <optional>
#include <string>

#include "texture2d/Enums.h"
#include "texture2d/TextureWriting.h"

namespace texture2d_tool {

struct SourcePixels {
    texture2d::RgbaLevel level;
    bool premultiplied = false;  // pictures are decoded premultiplied, texture files are straight
};

// Nothing, with a one-line reason, when the file cannot be read. `orientation` replaces a
// picture's own; texture files take none.
std::optional<SourcePixels> readSource(const std::string& path,
                                       std::optional<texture2d::ImageOrientation> orientation,
                                       std::string* error);

}  // namespace texture2d_tool
