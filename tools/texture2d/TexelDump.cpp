#include "TexelDump.h"

#include <string>

#include "texture2d/TexelReadBack.h"
#include "texture2d/TextureWriting.h"

namespace texture2d_tool {

using namespace texture2d;

bool dumpTexels(const Texture2D& texture, const std::string& path, std::string* error) {
    Error why;
    const std::vector<uint8_t> rgba = readTexelsRgba8(texture, &why);
    if (rgba.empty() ||
        !writePngFile(path, rgba.data(), texture.pixelsWide(), texture.pixelsHigh(), &why)) {
        *error = why.message;
        return false;
    }
    return true;
}

bool dumpTexels(const LayeredTexture& texture, uint32_t image, const std::string& path,
                std::string* error) {
    Error why;
    const std::vector<uint8_t> rgba = readTexelsRgba8(texture, image, 0, &why);
    if (rgba.empty() ||
        !writePngFile(path, rgba.data(), texture.pixelsWide(), texture.pixelsHigh(), &why)) {
        *error = why.message;
        return false;
    }
    return true;
}

}  // namespace texture2d_tool
