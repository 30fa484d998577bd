#pragma once
// Makes the texture that the options ask for, with a GL context current.

#include <memory>

#include "Options.h"
#include "texture2d/LayeredTexture.h"
#include "texture2d/Texture2D.h"

namespace texture2d_tool {

// Null when no texture was made: the texture class has printed its own lines to standard output,
// or a line on standard error says why (a file that cannot be read, a raw file of the wrong size).
std::shared_ptr<texture2d::Texture2D> loadTexture(const Options& options);

// A texture file that holds a cube map, an array or a volume: *layered true, and the texture (null
// when it was not made, the class's line on standard output or one on standard error). For any
// other input *layered is false and nothing is loaded.
std::shared_ptr<texture2d::LayeredTexture> loadLayeredTexture(const Options& options,
                                                              bool* layered);

// The texture class's options for what the command line asks.
texture2d::TextureOptions textureOptions(const Options& options);

}  // namespace texture2d_tool
