// Texture2D from a texture file: PVR or KTX, in the layout the file declares.

#include <GLES/gl.h>

#include <algorithm>
#include <cstdint>

#include "Texture2DSupport.h"
#include "Texture2DUpload.h"
#include "platform/core/Log.h"
#include "platform/gl/GLContext.h"
#include "platform/image/PvrtcDecoder.h"
#include "platform/image/TextureContainer.h"

namespace texture2d {
namespace {

const char* const kTextureFileMethod = "-[Texture2D(TextureFile) initWithTextureFile:]";

// Why GL would refuse a file's PVRTC level 0, in words, before it is handed over: the byte count
// the upload passes covers no fewer than 8 x 8 pixels (16 x 8 at 2 bits), and where the driver
// cannot sample PVRTC our decoder takes sides up to kMaxPvrtcSide. Empty when it will do.
std::string pvrtcRefusal(const platform::TextureContainer& file, ErrorKind* kind) {
    const auto format = static_cast<Texture2DPixelFormat>(file.layout);
    if (!upload::isCompressed(format)) return {};
    const bool twoBit =
        format == kTexture2DPixelFormat_RGB_PVRTC2 || format == kTexture2DPixelFormat_RGBA_PVRTC2;
    const uint32_t minWidth = twoBit ? 16 : 8;
    if (file.width < minWidth || file.height < 8) {
        *kind = ErrorKind::Unsupported;
        return platform::format("PVRTC textures of %u x %u pixels are not read (at least %u x 8)",
                                file.width, file.height, minWidth);
    }
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    uint32_t limit = maxSide > 0 ? static_cast<uint32_t>(maxSide) : UINT32_MAX;
    if (!platform::hasGLExtension("GL_IMG_texture_compression_pvrtc"))
        limit = std::min(limit, platform::kMaxPvrtcSide);
    if (file.width > limit || file.height > limit) {
        *kind = ErrorKind::TooLarge;
        return platform::format("%u x %u pixels is more than this driver takes (%u a side)",
                                file.width, file.height, limit);
    }
    return {};
}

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
    ErrorKind kind = ErrorKind::None;
    if (const std::string why = pvrtcRefusal(*file, &kind); !why.empty()) {
        detail::fail(error, kind, kTextureFileMethod,
                     "Failed loading texture file at path \"" + path + "\": " + why);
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
