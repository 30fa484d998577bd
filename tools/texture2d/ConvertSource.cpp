#include "ConvertSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ConvertColour.h"
#include "texture2d/Texture2D.h"
#include "texture2d/TextureFile.h"

namespace texture2d_tool {

using namespace texture2d;

namespace {

std::optional<SourcePixels> readTexture(const std::string& path, Error* error) {
    Error why;
    auto file = readTextureFile(path, false, &why);
    if (!file) {
        *error = why;
        return std::nullopt;
    }
    const TextureLevel& level0 = file->levels.front();
    SourcePixels out;
    out.premultiplied = file->premultiplied;
    // The deep layouts (half floats, floats, 16-bit integers) come after all the 8-bit ones.
    if (file->layout >= kTexture2DPixelFormat_RGBA16F)
        out.storedBits = file->layout >= kTexture2DPixelFormat_RGBA16 ? 16 : 32;
    out.level.width = level0.width;
    out.level.height = level0.height;
    out.level.rgba = decodeTextureLevel(file->layout, level0, &why);
    if (out.level.rgba.empty()) {
        *error = why;
        return std::nullopt;
    }
    return out;
}

// Through the texture class's own drawing, so a converted picture holds what a texture made from
// it would: turned upright the same way, colour premultiplied, at its own size (reduced by an area
// average past `maxSide`).
std::optional<SourcePixels> readPicture(const std::string& path,
                                        std::optional<ImageOrientation> orientation,
                                        uint32_t maxSide, Error* error) {
    Error why;
    auto image = Image::fromFile(path, &why);
    if (!image) {
        *error = why;
        return std::nullopt;
    }
    const bool declaresSrgb = image->colourSpace() == ImageColourSpace::SRGB;
    TextureOptions native;
    native.imageSize = TextureOptions::ImageSize::Native;
    native.maxSide = maxSide;
    auto converted = Texture2D::convertImage(*image, orientation.value_or(image->orientation()),
                                             false, kTexture2DPixelFormat_RGBA8888, native, &why);
    image.reset();  // only one picture in memory at a time
    if (!converted) {
        *error = why;
        return std::nullopt;
    }
    SourcePixels out;
    out.premultiplied = true;
    out.storedBits = storedBitsPerChannel(path);
    out.declaresSrgb = declaresSrgb;
    out.level.width = uint32_t(std::lround(converted->contentSize.width));
    out.level.height = uint32_t(std::lround(converted->contentSize.height));
    const size_t row = size_t(out.level.width) * 4;
    out.level.rgba.resize(row * out.level.height);
    for (uint32_t y = 0; y < out.level.height; ++y)
        std::memcpy(out.level.rgba.data() + row * y,
                    converted->pixels.get() + size_t(y) * converted->pixelsWide * 4, row);
    return out;
}

std::optional<SourcePixels> readUnsized(const std::string& path,
                                        std::optional<ImageOrientation> orientation,
                                        uint32_t maxSide, Error* error) {
    if (isTextureFile(path)) {
        if (orientation) {
            *error = {ErrorKind::InvalidArgument,
                      "a texture file is stored upright: --orientation is for pictures"};
            return std::nullopt;
        }
        return readTexture(path, error);
    }
    return readPicture(path, orientation, maxSide, error);
}

// The largest power of two at or below `side`.
uint32_t powerOfTwoAtMost(uint32_t side) {
    uint32_t p = 1;
    while (p <= side / 2) p <<= 1;
    return p;
}

// The level at width x height, by an area average; false with the reason when it cannot be.
bool reduceTo(SourcePixels& source, uint32_t width, uint32_t height, Error* error) {
    if (width == source.level.width && height == source.level.height) return true;
    MipmapOptions box;
    box.premultiplied = source.premultiplied;
    Error why;
    source.level = reduceRgba8(source.level, width, height, box, &why);
    if (source.level.rgba.empty()) *error = why;
    return !source.level.rgba.empty();
}

// A texture file's level past `maxSide` (a picture's is reduced as it is drawn), reduced as a
// picture is: the longer side to the limit, the other in proportion.
bool fitInto(SourcePixels& source, uint32_t maxSide, Error* error) {
    const RgbaLevel& level = source.level;
    const uint32_t longer = std::max(level.width, level.height);
    if (maxSide == 0 || longer <= maxSide) return true;
    const double scale = double(maxSide) / longer;
    const auto side = [&](uint32_t s) {
        return std::max<uint32_t>(1, uint32_t(std::lround(s * scale)));
    };
    return reduceTo(source, side(level.width), side(level.height), error);
}

}  // namespace

std::optional<SourcePixels> readSource(const std::string& path,
                                       std::optional<ImageOrientation> orientation,
                                       const SourceSize& size, std::string* error,
                                       ErrorKind* kind) {
    Error why;
    auto source = readUnsized(path, orientation, size.maxSide, &why);
    if (source && fitInto(*source, size.maxSide, &why) &&
        (!size.powerOfTwo || reduceTo(*source, powerOfTwoAtMost(source->level.width),
                                      powerOfTwoAtMost(source->level.height), &why)))
        return source;
    *error = why.message;
    if (kind) *kind = why.kind;
    return std::nullopt;
}

}  // namespace texture2d_tool
