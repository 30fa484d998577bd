/*
 * Formats a texture's properties as "name: value" lines in a fixed order, with one overload for
 * flat textures and one for layered ones. Nothing is printed here; the caller gets the string.
 */
#include "Report.h"

#include <charconv>

namespace texture2d_tool {

using namespace texture2d;

std::string shortestFloat(float value) {
    char text[32];
    // Writes the fewest digits that read back as the same float: 64 gives "64" and 0.1f gives
    // "0.1". No terminating zero is written, so the string is built up to result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string report(const Texture2D& texture) {
    const char* format = texture2DPixelFormatName(texture.pixelFormat());
    const Size content = texture.contentSize();
    std::string out;
    // The name can be null, and a std::string must not be built from null, so "?" stands in.
    out += "format: " + std::string(format ? format : "?") + "\n";
    out += "pixelsWide: " + std::to_string(texture.pixelsWide()) + "\n";
    out += "pixelsHigh: " + std::to_string(texture.pixelsHigh()) + "\n";
    out += "contentSize: " + shortestFloat(content.width) + " x " + shortestFloat(content.height) +
           "\n";
    out += "maxS: " + shortestFloat(texture.maxS()) + "\n";
    out += "maxT: " + shortestFloat(texture.maxT()) + "\n";
    out += "description: " + texture.description() + "\n";
    return out;
}

std::string report(const LayeredTexture& texture) {
    const char* format = texture2DPixelFormatName(texture.pixelFormat());
    std::string out;
    out += "format: " + std::string(format ? format : "?") + "\n";
    out += "pixelsWide: " + std::to_string(texture.pixelsWide()) + "\n";
    out += "pixelsHigh: " + std::to_string(texture.pixelsHigh()) + "\n";
    out += "kind: " + std::string(layeredKindName(texture.kind())) + "\n";
    out += "faces: " + std::to_string(texture.faces()) + "\n";
    out += "layers: " + std::to_string(texture.layers()) + "\n";
    out += "depth: " + std::to_string(texture.depth()) + "\n";
    out += "levels: " + std::to_string(texture.mipmapLevels()) + "\n";
    return out;
}

}  // namespace texture2d_tool
