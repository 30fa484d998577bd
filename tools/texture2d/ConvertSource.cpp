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
    TextureLevel& level0 = file->levels.front();
    SourcePixels out;
    out.premultiplied = file->premultiplied;
    // The deep layouts (half floats, floats, 16-bit integers) come after all the 8-bit ones.
    if (file->layout >= kTexture2DPixelFormat_RGBA16F)
        out.storedBits = file->layout >= kTexture2DPixelFormat_RGBA16 ? 16 : 32;
    out.level.width = level0.width;
    out.level.height = level0.height;
    // RGBA8888 levels are the pixels themselves: taken as they are, not copied.
    if (file->layout == kTexture2DPixelFormat_RGBA8888)
        out.level.rgba = std::move(level0.bytes);
    else
        out.level.rgba = decodeTextureLevel(file->layout, level0, &why);
    if (out.level.rgba.empty()) {
        *error = why;
        return std::nullopt;
    }
    return out;
}

// The deep picture turned upright at its own size by the library, premultiplied, in floats.
std::optional<SourcePixels> readDeepPicture(const Image& image,
                                            std::optional<ImageOrientation> orientation,
                                            Error* error) {
    Error why;
    TextureOptions native;
    native.imageSize = TextureOptions::ImageSize::Native;
    native.keepDeepColour = true;
    auto converted = Texture2D::convertImage(image, orientation.value_or(image.orientation()),
                                             false, kTexture2DPixelFormat_Automatic, native, &why);
    if (!converted) {
        *error = why;
        return std::nullopt;
    }
    SourcePixels out;
    out.premultiplied = true;
    out.depth = image.depth();
    RgbaFloatLevel level{uint32_t(converted->pixelsWide), uint32_t(converted->pixelsHigh), {}};
    const size_t count = size_t(level.width) * level.height * 4;
    level.rgba.resize(count);
    const uint8_t* from = converted->pixels.get();
    if (converted->pixelFormat == kTexture2DPixelFormat_RGBA32F) {
        std::memcpy(level.rgba.data(), from, count * 4);
    } else {
        // 16-bit words, little-endian, each k / 65535.
        for (size_t i = 0; i < count; ++i)
            level.rgba[i] =
                float(uint32_t{from[2 * i]} | uint32_t{from[2 * i + 1]} << 8) / 65535.0f;
    }
    out.deep = std::move(level);
    return out;
}

// Through the texture class's own drawing, so a converted picture holds what a texture made from
// it would: turned upright the same way, colour premultiplied, at its own size (reduced by an area
// average past `maxSide`). A deep picture with `keepDeep` keeps its depth.
std::optional<SourcePixels> readPicture(const std::string& path,
                                        std::optional<ImageOrientation> orientation,
                                        uint32_t maxSide, bool keepDeep, Error* error) {
    Error why;
    auto image = Image::fromFileKeepingDepth(path, &why);
    if (!image) {
        *error = why;
        return std::nullopt;
    }
    const bool declaresSrgb = image->colourSpace() == ImageColourSpace::SRGB;
    if (keepDeep && image->depth() != ImageDepth::Eight) {
        auto deep = readDeepPicture(*image, orientation, error);
        if (deep) {
            deep->storedBits = storedBitsPerChannel(path);
            deep->declaresSrgb = declaresSrgb;
        }
        return deep;
    }
    TextureOptions native;
    native.imageSize = TextureOptions::ImageSize::Native;
    native.maxSide = maxSide;
    auto converted = Texture2D::convertImage(*image, orientation.value_or(image->orientation()),
                                             false, kTexture2DPixelFormat_RGBA8888, native, &why);
    const ImageDepth depth = image->depth();
    image.reset();  // only one picture in memory at a time
    if (!converted) {
        *error = why;
        return std::nullopt;
    }
    SourcePixels out;
    out.premultiplied = true;
    out.depth = depth;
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
                                        uint32_t maxSide, bool keepDeep, Error* error) {
    if (isTextureFile(path)) {
        if (orientation) {
            *error = {ErrorKind::InvalidArgument,
                      "a texture file is stored upright: --orientation is for pictures"};
            return std::nullopt;
        }
        return readTexture(path, error);
    }
    return readPicture(path, orientation, maxSide, keepDeep, error);
}

// The largest power of two at or below `side`.
uint32_t powerOfTwoAtMost(uint32_t side) {
    uint32_t p = 1;
    while (p <= side / 2) p <<= 1;
    return p;
}

// The source's sides, in whichever pixels it holds.
uint32_t widthOf(const SourcePixels& s) {
    return s.deep ? s.deep->width : s.level.width;
}
uint32_t heightOf(const SourcePixels& s) {
    return s.deep ? s.deep->height : s.level.height;
}

// The level at width x height, by an area average; false with the reason when it cannot be.
bool reduceTo(SourcePixels& source, uint32_t width, uint32_t height, Error* error) {
    if (width == widthOf(source) && height == heightOf(source)) return true;
    MipmapOptions box;
    box.premultiplied = source.premultiplied;
    Error why;
    if (source.deep) {
        *source.deep = reduceRgbaFloat(*source.deep, width, height, box, &why);
        if (source.deep->rgba.empty()) *error = why;
        return !source.deep->rgba.empty();
    }
    source.level = reduceRgba8(source.level, width, height, box, &why);
    if (source.level.rgba.empty()) *error = why;
    return !source.level.rgba.empty();
}

// A texture file's or deep picture's level past `maxSide` (an 8-bit picture's is reduced as it is
// drawn), reduced as a picture is: the longer side to the limit, the other in proportion.
bool fitInto(SourcePixels& source, uint32_t maxSide, Error* error) {
    const uint32_t width = widthOf(source), height = heightOf(source);
    const uint32_t longer = std::max(width, height);
    if (maxSide == 0 || longer <= maxSide) return true;
    const double scale = double(maxSide) / longer;
    const auto side = [&](uint32_t s) {
        return std::max<uint32_t>(1, uint32_t(std::lround(s * scale)));
    };
    return reduceTo(source, side(width), side(height), error);
}

}  // namespace

bool isDeepLayout(Texture2DPixelFormat layout) {
    return layout >= kTexture2DPixelFormat_RGBA16F && layout <= kTexture2DPixelFormat_RGB16;
}

std::optional<SourcePixels> readSource(const std::string& path,
                                       std::optional<ImageOrientation> orientation,
                                       const SourceSize& size, bool keepDeep, std::string* error,
                                       ErrorKind* kind) {
    Error why;
    auto source = readUnsized(path, orientation, size.maxSide, keepDeep, &why);
    if (source && fitInto(*source, size.maxSide, &why) &&
        (!size.powerOfTwo || reduceTo(*source, powerOfTwoAtMost(widthOf(*source)),
                                      powerOfTwoAtMost(heightOf(*source)), &why)))
        return source;
    *error = why.message;
    if (kind) *kind = why.kind;
    return std::nullopt;
}

}  // namespace texture2d_tool
