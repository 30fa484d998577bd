#pragma once
// The report texture2d prints: one "name: value" line per property of the texture.

#include <string>

#include "texture2d/LayeredTexture.h"
#include "texture2d/Texture2D.h"

namespace texture2d_tool {

// The shortest decimal that reads back as exactly this float ("0.78125", "1", "0.1").
std::string shortestFloat(float value);

// format, pixelsWide, pixelsHigh, contentSize ("W x H"), maxS, maxT and description, in this
// order, each line ending in a line feed.
std::string report(const texture2d::Texture2D& texture);
// A cube map, array or volume: format, pixelsWide, pixelsHigh, kind, faces, layers, depth and
// levels.
std::string report(const texture2d::LayeredTexture& texture);

}  // namespace texture2d_tool
