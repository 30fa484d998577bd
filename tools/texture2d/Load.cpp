#include "Load.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "RawFile.h"
#include "TextStyleOptions.h"
#include "texture2d/TextureFile.h"

namespace texture2d_tool {

using namespace texture2d;

namespace {

// Why a file could not be decoded, when that was why: the library's own lines on standard output
// name the path only.
void reportDecodeError(const Error& error) {
    switch (error.kind) {
        case ErrorKind::NotFound:
        case ErrorKind::Unreadable:
        case ErrorKind::Unsupported:
        case ErrorKind::Corrupt:
        case ErrorKind::TooLarge:
        case ErrorKind::InvalidArgument:
            std::fprintf(stderr, "texture2d: cannot decode %s\n", error.message.c_str());
            break;
        default:
            break;
    }
}

// PVR and KTX files bring their own layout and size.
std::shared_ptr<Texture2D> loadTextureFile(const Options& o, const std::string& path) {
    if (o.format != kTexture2DPixelFormat_Automatic || o.fit || o.orientation) {
        std::fprintf(stderr, "texture2d: %s is a texture file: its layout and size are its own\n",
                     o.path.c_str());
        return nullptr;
    }
    uint32_t skipped = 0;
    Error error;
    auto texture = Texture2D::initWithTextureFile(path, textureOptions(o), &error, &skipped);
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
    if (isTextureFile(path)) return loadTextureFile(o, path);
    // One decode either way: the library hands back why it failed.
    Error error;
    std::shared_ptr<Texture2D> texture;
    if (!o.orientation) {
        texture = Texture2D::initWithImagePath(path, o.fit, o.format, textureOptions(o), &error);
    } else if (auto image = Image::fromFile(path, o.svgSize, &error)) {
        texture = Texture2D::initWithImageRef(image.get(), *o.orientation, o.fit, o.format,
                                              textureOptions(o), &error);
    }
    if (!texture) reportDecodeError(error);
    return texture;
}

// The bytes of a raw pixel file, or nothing after a line on standard error. The file is looked
// at before it is read: only a regular file of a size the layout can take is read, and only as
// much as GL will use, so a directory, a FIFO or /dev/zero is refused at once.
std::optional<std::vector<uint8_t>> readRaw(const Options& o, uint64_t needed, bool exact) {
    auto refuse = [&](const std::string& reason) {
        std::fprintf(stderr, "texture2d: cannot read %s: %s\n", o.path.c_str(), reason.c_str());
        return std::nullopt;
    };
    std::string reason;
    auto file = readFileStart(o.path, needed, &reason);
    if (!file) return refuse(reason);
    if (exact && file->size != needed) {
        std::fprintf(stderr, "texture2d: %s holds %llu bytes, but %s at %ux%u takes %llu\n",
                     o.path.c_str(), static_cast<unsigned long long>(file->size),
                     texture2DPixelFormatName(o.format), o.pixelsWide, o.pixelsHigh,
                     static_cast<unsigned long long>(needed));
        return std::nullopt;
    }
    // A shorter compressed file is padded with zero blocks, since GL may read all it is given.
    file->bytes.resize(size_t(needed), 0);
    return std::move(file->bytes);
}

std::shared_ptr<Texture2D> loadRaw(const Options& o) {
    // What the texture class hands GL: rows tightly packed, or the PVRTC byte count.
    const uint64_t needed = texture2DLevelBytes(o.format, o.pixelsWide, o.pixelsHigh);
    auto bytes = readRaw(o, needed, !texture2DPixelFormatFacts(o.format)->compressed);
    if (!bytes) return nullptr;
    std::vector<uint8_t>& data = *bytes;
    if (data.empty()) data.push_back(0);  // a valid pointer even for nothing
    return Texture2D::initWithData(data.data(), o.format, o.pixelsWide, o.pixelsHigh,
                                   {float(o.pixelsWide), float(o.pixelsHigh)}, textureOptions(o));
}

}  // namespace

std::shared_ptr<LayeredTexture> loadLayeredTexture(const Options& o, bool* layered) {
    *layered = false;
    if (o.source != Source::Image) return nullptr;
    std::error_code ec;
    const std::string path = std::filesystem::absolute(o.path, ec).string();
    if (ec || !isTextureFile(path)) return nullptr;
    const auto file = readLayeredTextureFile(path);
    if (!file || !file->layered) return nullptr;
    *layered = true;
    if (o.format != kTexture2DPixelFormat_Automatic || o.fit || o.orientation) {
        std::fprintf(stderr, "texture2d: %s is a texture file: its layout and size are its own\n",
                     o.path.c_str());
        return nullptr;
    }
    auto texture = LayeredTexture::initWithTextureFile(path, textureOptions(o));
    if (texture && texture->levelsSkipped())
        std::fprintf(stderr, "texture2d: %s: level 0 used, %u smaller level%s skipped\n",
                     o.path.c_str(), texture->levelsSkipped(),
                     texture->levelsSkipped() == 1 ? "" : "s");
    return texture;
}

TextureOptions textureOptions(const Options& o) {
    TextureOptions options;
    options.mipmaps = o.mipmaps;
    if (o.native) options.imageSize = TextureOptions::ImageSize::Native;
    options.maxSide = o.maxSide;
    if (o.padEdges) options.padding = TextureOptions::Padding::ExtendEdges;
    options.srgb = o.srgb;
    options.straightAlpha = o.straight;
    options.dither = o.dither;
    options.vectorSize = o.svgSize;
    return options;
}

std::shared_ptr<Texture2D> loadTexture(const Options& o) {
    switch (o.source) {
        case Source::Image:
            return loadImage(o);
        case Source::Raw:
            return loadRaw(o);
        case Source::Text:
            if (o.style) return loadStyledText(o);
            return Texture2D::initWithString(&o.text, o.dimensions, o.alignment, o.fontName,
                                             o.pointSize);
    }
    return nullptr;
}

}  // namespace texture2d_tool
