// Texture2D from a texture file, in the layout the file declares.

#include <GLES/gl.h>

#include <algorithm>
#include <cstdint>

#include "Texture2DSupport.h"
#include "Texture2DUpload.h"
#include "core/Log.h"
#include "formats/blocks/PvrtcDecoder.h"
#include "formats/containers/TextureContainer.h"
#include "gl/ContextKind.h"

namespace texture2d {
namespace {

const char* const kTextureFileMethod = "-[Texture2D(TextureFile) initWithTextureFile:]";

// Why GL would refuse a file's compressed level 0, in words, before it is handed over: a side
// above what the driver takes; for PVRTC, the byte count the upload passes covers no fewer than
// 8 x 8 pixels (16 x 8 at 2 bits), and where the driver cannot sample it our decoder takes sides up
// to kMaxPvrtcSide. Empty when it will do.
std::string compressedRefusal(const platform::TextureContainer& file,
                              const platform::GLLimits& limits, ErrorKind* kind) {
    const auto& facts = platform::textureLayoutFacts(file.layout);
    if (!facts.compressed()) return {};
    const bool pvrtc = facts.family == platform::LayoutFamily::Pvrtc;
    const uint32_t minWidth = facts.blockWidth * 2u;
    if (pvrtc && (file.width < minWidth || file.height < 8)) {
        *kind = ErrorKind::Unsupported;
        return platform::format("PVRTC textures of %u x %u pixels are not read (at least %u x 8)",
                                file.width, file.height, minWidth);
    }
    platform::GLLimits taken = limits;
    if (pvrtc && !platform::currentContextHasExtension("GL_IMG_texture_compression_pvrtc"))
        taken.largestSide = std::min(taken.largestSide, platform::kMaxPvrtcSide);
    if (!taken.holds(file.width, file.height)) {
        *kind = ErrorKind::TooLarge;
        return platform::format("%u x %u pixels is more than this driver takes (%u a side)",
                                file.width, file.height, taken.largestSide);
    }
    return {};
}

Texture2DPixelFormat pixelFormatOf(platform::TextureLayout layout) {
    // The table's layouts carry the texture layouts' own values.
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
    return detail::guarded(kTextureFileMethod, error, [&]() -> std::shared_ptr<Texture2D> {
        if (levelsSkipped) *levelsSkipped = 0;
        const auto call = detail::beginGLCall(kTextureFileMethod, error);
        if (!call) return nullptr;
        const detail::NestedLoad nested(*call);
        const std::string resolved = detail::resolvePath(path);
        std::string reason = "the path holds a NUL byte";
        platform::FailureKind failure = platform::FailureKind::Corrupt;
        const auto file = resolved.empty() ? std::nullopt
                                           : platform::readTextureContainer(
                                                 resolved, &reason, options.mipmaps, &failure);
        if (!file) {
            detail::fail(
                error, resolved.empty() ? ErrorKind::InvalidArgument : detail::errorKindOf(failure),
                kTextureFileMethod,
                "Failed loading texture file at path \"" + path + "\": " + reason);
            return nullptr;
        }
        ErrorKind kind = ErrorKind::None;
        if (const std::string why = compressedRefusal(*file, call->limits, &kind); !why.empty()) {
            detail::fail(error, kind, kTextureFileMethod,
                         "Failed loading texture file at path \"" + path + "\": " + why);
            return nullptr;
        }
        if (levelsSkipped) *levelsSkipped = file->levelsSkipped;
        // Texture files hold straight colour unless they say otherwise. Their smaller levels are
        // their own to give: a file of one level gets generated ones, as raw pixels do, unless
        // that one level is already the whole chain (1 x 1), which compressed layouts need.
        TextureOptions fileOptions = options;
        fileOptions.premultipliedAlpha = file->premultiplied;
        const bool wholeChainAlready = platform::textureChainLevels(file->width, file->height) == 1;
        const bool ownLevels =
            options.mipmaps && (!file->smallerLevels.empty() || wholeChainAlready);
        if (options.mipmaps && !ownLevels &&
            platform::textureLayoutFacts(file->layout).compressed()) {
            detail::fail(error, ErrorKind::InvalidArgument, kTextureFileMethod,
                         platform::format("Failed loading texture file at path \"%s\": its one "
                                          "level of %u x %u %s is not a whole chain, and "
                                          "compressed levels cannot be generated",
                                          path.c_str(), file->width, file->height,
                                          platform::textureLayoutFacts(file->layout).name));
            return nullptr;
        }
        if (ownLevels) {
            fileOptions.mipmaps = false;
            fileOptions.minFilter = Filter::Linear;  // until every level is there
        }
        const auto format = pixelFormatOf(file->layout);
        auto self = initWithData(file->level0.get(), format, file->width, file->height,
                                 {float(file->width), float(file->height)}, fileOptions, error);
        if (!self || !ownLevels) return self;

        GLint saveName = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &saveName);
        glBindTexture(GL_TEXTURE_2D, self->name_);
        const auto& layout = *upload::layoutFacts(format);
        // A deep layout the context does not take went in as the one it ended in, and so do
        // its smaller levels.
        const auto& taken = *upload::layoutFacts(self->pixelFormat());
        const platform::ContextKind contextKind = call->kind;
        GLint level = 1;
        for (const auto& smaller : file->smallerLevels) {
            if (&taken != &layout)
                upload::uploadLevelAs(level++, smaller.bytes.get(), layout, taken, smaller.width,
                                      smaller.height, contextKind, call->limits);
            else
                upload::uploadLevel(level++, smaller.bytes.get(), layout, smaller.width,
                                    smaller.height, contextKind, call->limits, smaller.size);
        }
        // A chain that stops short of 1 x 1 is complete only where the context lets the last level
        // be named; elsewhere a mipmap filter would sample nothing, and the filter stays linear.
        const auto levels = static_cast<GLint>(file->smallerLevels.size()) + 1;
        const bool wholeChain = static_cast<uint32_t>(levels) ==
                                platform::textureChainLevels(file->width, file->height);
        const bool canCap = contextKind != platform::ContextKind::GLES1 &&
                            contextKind != platform::ContextKind::GLES2;
        constexpr GLenum kTextureMaxLevel = 0x813D;
        if (!wholeChain && canCap) glTexParameteri(GL_TEXTURE_2D, kTextureMaxLevel, levels - 1);
        if (wholeChain || canCap)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                            upload::minificationFilter(options.minFilter));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saveName));
        if (const GLenum err = glGetError(); err != GL_NO_ERROR) {
            detail::fail(
                error, ErrorKind::GLError, kTextureFileMethod,
                platform::format("Failed loading texture file at path \"%s\": OpenGL error "
                                 "0x%04X uploading its smaller levels",
                                 path.c_str(), err));
            return nullptr;
        }
        self->levels_ = static_cast<uint32_t>(file->smallerLevels.size()) + 1;
        return self;
    });
}

}  // namespace texture2d
