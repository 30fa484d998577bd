#include "ConvertSource.h"

#include <cmath>
#include <cstring>

#include "texture2d/Texture2D.h"
#include "texture2d/TextureFile.h"

namespace texture2d_tool {

using namespace texture2d;

namespace {

std::optional<SourcePixels> readTexture(const std::string& path, std::string* error) {
    Error why;
    auto file = readTextureFile(path, false, &why);
    if (!file) {
        *error = why.message;
        return std::nullopt;
    }
    const TextureLevel& level0 = file->levels.front();
    SourcePixels out;
    out.premultiplied = file->premultiplied;
    out.level.width = level0.width;
    out.level.height = level0.height;
    out.level.rgba = decodeTextureLevel(file->layout, level0, &why);
    if (out.level.rgba.empty()) {
        *error = why.message;
        return std::nullopt;
    }
    return out;
}

// Through the texture class's own drawing, so a converted picture holds what a texture made from
// it would: turned upright the same way, colour premultiplied.
std::optional<SourcePixels> readPicture(const std::string& path,
                                        std::optional<ImageOrientation> orientation,
                                        std::string* error) {
    Error why;
    auto image = Image::fromFile(path, &why);
    if (!image) {
        *error = why.message;
        return std::nullopt;
    }
    if (image->width() > Texture2D::kMaxTextureSize ||
        image->height() > Texture2D::kMaxTextureSize) {
        *error = "pictures over " + std::to_string(Texture2D::kMaxTextureSize) +
                 " pixels a side are not converted";
        return std::nullopt;
    }
    auto converted = Texture2D::convertImage(*image, orientation.value_or(image->orientation()),
                                             false, kTexture2DPixelFormat_RGBA8888, &why);
    if (!converted) {
        *error = why.message;
        return std::nullopt;
    }
    SourcePixels out;
    out.premultiplied = true;
    out.level.width = uint32_t(std::lround(converted->contentSize.width));
    out.level.height = uint32_t(std::lround(converted->contentSize.height));
    const size_t row = size_t(out.level.width) * 4;
    out.level.rgba.resize(row * out.level.height);
    for (uint32_t y = 0; y < out.level.height; ++y)
        std::memcpy(out.level.rgba.data() + row * y,
                    converted->pixels.get() + size_t(y) * converted->pixelsWide * 4, row);
    return out;
}

}  // namespace

std::optional<SourcePixels> readSource(const std::string& path,
                                       std::optional<ImageOrientation> orientation,
                                       std::string* error) {
    if (isTextureFile(path)) {
        if (orientation) {
            *error = "a texture file is stored upright: --orientation is for pictures";
            return std::nullopt;
        }
        return readTexture(path, error);
    }
    return readPicture(path, orientation, error);
}

}  // namespace texture2d_tool
