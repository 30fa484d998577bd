// Texture2D from a texture file: PVR or KTX, in the layout the file declares.

#include "Texture2DSupport.h"
#include "platform/image/TextureContainer.h"

namespace texture2d {
namespace {

const char* const kTextureFileMethod = "-[Texture2D(TextureFile) initWithTextureFile:]";

Texture2DPixelFormat pixelFormatOf(platform::TextureFileLayout layout) {
    // The container's layouts carry the texture layouts' own values, 1..12.
    return static_cast<Texture2DPixelFormat>(layout);
}

}  // namespace

std::shared_ptr<Texture2D> Texture2D::initWithTextureFile(const std::string& path,
                                                          uint32_t* levelsSkipped) {
    return initWithTextureFile(path, TextureOptions{}, nullptr, levelsSkipped);
}

std::shared_ptr<Texture2D> Texture2D::initWithTextureFile(const std::string& path,
                                                          const TextureOptions& options,
                                                          Error* error, uint32_t* levelsSkipped) {
    if (levelsSkipped) *levelsSkipped = 0;
    if (!detail::beginGLCall(kTextureFileMethod, error)) return nullptr;
    const std::string resolved = detail::resolvePath(path);
    std::string reason = "the path holds a NUL byte";
    const auto file =
        resolved.empty() ? std::nullopt : platform::readTextureContainer(resolved, &reason);
    if (!file) {
        detail::fail(
            error, resolved.empty() ? ErrorKind::InvalidArgument : detail::kindOfReason(reason),
            kTextureFileMethod, "Failed loading texture file at path \"" + path + "\": " + reason);
        return nullptr;
    }
    if (levelsSkipped) *levelsSkipped = file->levelsSkipped;
    // Texture files hold straight colour, and their smaller levels are their own to give.
    TextureOptions fileOptions = options;
    fileOptions.premultipliedAlpha = false;
    fileOptions.mipmaps = false;
    if (options.mipmaps && fileOptions.minFilter > Filter::Linear)
        fileOptions.minFilter = Filter::Linear;  // until the levels are read below
    return initWithData(file->level0.get(), pixelFormatOf(file->layout), file->width, file->height,
                        {float(file->width), float(file->height)}, fileOptions, error);
}

}  // namespace texture2d
