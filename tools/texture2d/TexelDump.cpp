#include "TexelDump.h"

#include <cmath>
#include <string>

#include "texture2d/TexelReadBack.h"
#include "texture2d/TextureWriting.h"

namespace texture2d_tool {

using namespace texture2d;

namespace {

enum class DumpKind { Png8, Png16, ExrHalf, ExrFloat };

// The file that holds what the layout holds: 16-bit unsigned normalised in a 16-bit PNG, half
// floats in halves, the other floats (the packed ones too, whose 6 to 9 bits of mantissa with a
// 5-bit exponent no half holds wholly across their range) in full floats.
DumpKind dumpKind(Texture2DPixelFormat layout) {
    switch (layout) {
        case kTexture2DPixelFormat_RGBA16:
        case kTexture2DPixelFormat_RGB16:
            return DumpKind::Png16;
        case kTexture2DPixelFormat_RGBA16F:
        case kTexture2DPixelFormat_RGB16F:
        case kTexture2DPixelFormat_RG16F:
        case kTexture2DPixelFormat_R16F:
            return DumpKind::ExrHalf;
        case kTexture2DPixelFormat_RGBA32F:
        case kTexture2DPixelFormat_R11F_G11F_B10F:
        case kTexture2DPixelFormat_RGB9_E5:
            return DumpKind::ExrFloat;
        default:
            return DumpKind::Png8;
    }
}

// Unit floats to 16-bit words, each the nearest of k / 65535 (clamped; NaN as 0).
std::vector<uint16_t> words(const std::vector<float>& rgba) {
    std::vector<uint16_t> out(rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i) {
        const float v = std::isnan(rgba[i]) ? 0.0f
                        : rgba[i] < 0       ? 0.0f
                        : rgba[i] > 1       ? 1.0f
                                            : rgba[i];
        out[i] = static_cast<uint16_t>(std::lround(v * 65535.0f));
    }
    return out;
}

}  // namespace

bool dumpTexels(const Texture2D& texture, const std::string& path, std::string* error) {
    Error why;
    const uint32_t width = texture.pixelsWide(), height = texture.pixelsHigh();
    const DumpKind kind = dumpKind(texture.pixelFormat());
    bool written = false;
    if (kind == DumpKind::Png8) {
        const std::vector<uint8_t> rgba = readTexelsRgba8(texture, &why);
        written = !rgba.empty() && writePngFile(path, rgba.data(), width, height, &why);
    } else {
        const std::vector<float> rgba = readTexelsRgbaFloat(texture, &why);
        if (!rgba.empty() && kind == DumpKind::Png16)
            written = writePng16File(path, words(rgba).data(), width, height, &why);
        else if (!rgba.empty())
            written = writeExrFile(path, rgba.data(), width, height,
                                   kind == DumpKind::ExrHalf ? ExrSamples::Half : ExrSamples::Float,
                                   &why);
    }
    if (!written) *error = why.message;
    return written;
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
