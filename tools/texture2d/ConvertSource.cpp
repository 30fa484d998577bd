#include "ConvertSource.h"

#include <cmath>
#include <cstring>

#include "formats/containers/TextureContainer.h"
#include "texture2d/Texture2D.h"
#include "texture2d/write/PixelPacking.h"

namespace texture2d_tool {

using namespace texture2d;

namespace {

std::optional<SourcePixels> readTextureFile(const std::string& path, std::string* error) {
    auto container = platform::readTextureContainer(path, error);
    if (!container) return std::nullopt;
    const auto& facts = platform::textureLayoutFacts(container->layout);
    SourcePixels out;
    out.level.width = container->width;
    out.level.height = container->height;
    out.level.rgba.resize(size_t(container->width) * container->height * 4);
    const bool done = facts.compressed()
                          ? facts.decode && facts.decode(container->level0.get(),
                                                         container->level0Size, container->width,
                                                         container->height, out.level.rgba.data())
                          : platform::unpackPixels(container->layout, container->level0.get(),
                                                   container->level0Size, container->width,
                                                   container->height, out.level.rgba.data());
    if (!done) {
        *error = std::string("no decoder reads its ") + facts.name + " blocks";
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
    if (platform::isTextureContainerFile(path)) {
        if (orientation) {
            *error = "a texture file is stored upright: --orientation is for pictures";
            return std::nullopt;
        }
        return readTextureFile(path, error);
    }
    return readPicture(path, orientation, error);
}

}  // namespace texture2d_tool
