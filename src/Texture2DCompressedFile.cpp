// Texture2D from a texture file: PVR or KTX, level 0 in the layout the file declares.

#include <cstdio>

#include "Texture2D.h"
#include "platform/core/Bundle.h"
#include "platform/image/TextureContainer.h"

namespace {

const char* const kTextureFileMethod = "-[Texture2D(TextureFile) initWithTextureFile:]";

Texture2DPixelFormat pixelFormatOf(platform::TextureFileLayout layout) {
    using L = platform::TextureFileLayout;
    switch (layout) {
        case L::RGBA8888:
            return kTexture2DPixelFormat_RGBA8888;
        case L::RGBA4444:
            return kTexture2DPixelFormat_RGBA4444;
        case L::RGBA5551:
            return kTexture2DPixelFormat_RGBA5551;
        case L::RGB565:
            return kTexture2DPixelFormat_RGB565;
        case L::RGB888:
            return kTexture2DPixelFormat_RGB888;
        case L::L8:
            return kTexture2DPixelFormat_L8;
        case L::A8:
            return kTexture2DPixelFormat_A8;
        case L::LA88:
            return kTexture2DPixelFormat_LA88;
        case L::RGB_PVRTC2:
            return kTexture2DPixelFormat_RGB_PVRTC2;
        case L::RGB_PVRTC4:
            return kTexture2DPixelFormat_RGB_PVRTC4;
        case L::RGBA_PVRTC2:
            return kTexture2DPixelFormat_RGBA_PVRTC2;
        case L::RGBA_PVRTC4:
            return kTexture2DPixelFormat_RGBA_PVRTC4;
    }
    return kTexture2DPixelFormat_Automatic;
}

}  // namespace

std::shared_ptr<Texture2D> Texture2D::initWithTextureFile(const std::string& path,
                                                          uint32_t* levelsSkipped) {
    if (levelsSkipped) *levelsSkipped = 0;
    std::optional<std::string> resolved = path;
    if (!platform::isAbsolutePath(path))
        resolved = platform::Bundle::mainBundle().pathForResource(path);
    if (!resolved) {
        std::printf("%s: Failed loading texture file \"%s\": no such resource\n",
                    kTextureFileMethod, path.c_str());
        return nullptr;
    }
    std::string error;
    const auto file = platform::readTextureContainer(*resolved, &error);
    if (!file) {
        std::printf("%s: Failed loading texture file at path \"%s\": %s\n", kTextureFileMethod,
                    resolved->c_str(), error.c_str());
        return nullptr;
    }
    if (levelsSkipped) *levelsSkipped = file->levelsSkipped;
    return initWithData(file->level0.get(), pixelFormatOf(file->layout), file->width, file->height,
                        {float(file->width), float(file->height)});
}
