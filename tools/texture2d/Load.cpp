#include "Load.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/image/ImageFile.h"
#include "platform/image/TextureContainer.h"

namespace texture2d {
namespace {

// Bytes per pixel of the uncompressed layouts, by layout value.
constexpr uint64_t kBytesPerPixel[] = {0, 4, 2, 2, 2, 3, 1, 1, 2};

bool isCompressed(Texture2DPixelFormat f) {
    return f >= kTexture2DPixelFormat_RGB_PVRTC2;
}

// PVR and KTX files bring their own layout and size.
std::shared_ptr<Texture2D> loadTextureFile(const Options& o, const std::string& path) {
    if (o.format != kTexture2DPixelFormat_Automatic || o.fit || o.orientation) {
        std::fprintf(stderr, "texture2d: %s is a texture file: its layout and size are its own\n",
                     o.path.c_str());
        return nullptr;
    }
    uint32_t skipped = 0;
    auto texture = Texture2D::initWithTextureFile(path, &skipped);
    if (texture && skipped)
        std::fprintf(stderr, "texture2d: %s: level 0 used, %u smaller level%s skipped\n",
                     o.path.c_str(), skipped, skipped == 1 ? "" : "s");
    return texture;
}

std::shared_ptr<Texture2D> loadImage(const Options& o) {
    // A name relative to the working directory, not to the bundle: this is a file tool.
    std::error_code ec;
    const std::string path = std::filesystem::absolute(o.path, ec).string();
    if (ec) {
        std::fprintf(stderr, "texture2d: %s: %s\n", o.path.c_str(), ec.message().c_str());
        return nullptr;
    }
    if (platform::isTextureContainerFile(path)) return loadTextureFile(o, path);
    if (!o.orientation) return Texture2D::initWithImagePath(path, o.fit, o.format);

    std::string error;
    auto file = platform::ImageFile::initWithContentsOfFile(path, &error);
    if (!file) {
        std::fprintf(stderr, "texture2d: cannot decode %s: %s\n", path.c_str(), error.c_str());
        return nullptr;
    }
    return Texture2D::initWithImageRef(file->image().get(), *o.orientation, o.fit, o.format);
}

std::shared_ptr<Texture2D> loadRaw(const Options& o) {
    std::ifstream in(o.path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "texture2d: cannot read %s\n", o.path.c_str());
        return nullptr;
    }
    std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        std::fprintf(stderr, "texture2d: cannot read %s\n", o.path.c_str());
        return nullptr;
    }
    const char* name = texture2DPixelFormatName(o.format);
    if (isCompressed(o.format)) {
        // The texture class hands GL width x height / 4 (2-bit) or / 2 (4-bit) bytes, in 32-bit
        // arithmetic; GL may read all of them, so a shorter file is padded with zero blocks.
        const uint32_t pixels = o.pixelsWide * o.pixelsHigh;
        const bool twoBit = o.format == kTexture2DPixelFormat_RGB_PVRTC2 ||
                            o.format == kTexture2DPixelFormat_RGBA_PVRTC2;
        const size_t count = twoBit ? pixels >> 2 : pixels >> 1;
        if (data.size() < count) data.resize(count, 0);
    } else {
        const uint64_t expected = uint64_t(o.pixelsWide) * o.pixelsHigh * kBytesPerPixel[o.format];
        if (data.size() != expected) {
            std::fprintf(stderr, "texture2d: %s holds %zu bytes, but %s at %ux%u takes %llu\n",
                         o.path.c_str(), data.size(), name, o.pixelsWide, o.pixelsHigh,
                         static_cast<unsigned long long>(expected));
            return nullptr;
        }
    }
    if (data.empty()) data.push_back(0);  // a valid pointer even for nothing
    return Texture2D::initWithData(data.data(), o.format, o.pixelsWide, o.pixelsHigh,
                                   {float(o.pixelsWide), float(o.pixelsHigh)});
}

}  // namespace

std::shared_ptr<Texture2D> loadTexture(const Options& o) {
    switch (o.source) {
        case Source::Image:
            return loadImage(o);
        case Source::Raw:
            return loadRaw(o);
        case Source::Text:
            return Texture2D::initWithString(&o.text, o.dimensions, o.alignment, o.fontName,
                                             o.pointSize);
    }
    return nullptr;
}

}  // namespace texture2d
