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
const char* const kTextureDataMethod = "-[Texture2D(TextureFile) initWithTextureFileData:size:]";

// Why GL would refuse a file's compressed level 0, in words, before it is handed over: a side
// above what the driver takes; for PVRTC, the byte count the upload passes covers no fewer than
// 8 x 8 pixels (16 x 8 at 2 bits), and where the driver cannot sample it our decoder takes sides up
// to kMaxPvrtcSide. Empty when it will do.
std::string compressedRefusal(const platform::TextureContainer& file,
                              const platform::GLLimits& limits, ErrorKind* kind) {
    const auto& facts = platform::textureLayoutFacts(file.layout);
    if (!facts.compressed()) return {};
    const bool pvrtc = facts.family == platform::LayoutFamily::Pvrtc;
    if (std::string why = upload::pvrtcRefusal(facts, file.width, file.height, false, kind);
        !why.empty())
        return why;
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

// The shared second half of both file loaders: a parsed file checked against the context and
// uploaded with its levels. `source` names it in failure lines ("at path \"...\"", "from memory
// (... bytes)").
struct Texture2D::FileUpload {
    static std::shared_ptr<Texture2D> upload(const platform::TextureContainer& container,
                                             const char* method, const std::string& source,
                                             const TextureOptions& options,
                                             const detail::GLCall& glCall, Error* error,
                                             uint32_t* levelsSkipped);
};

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
        const std::string source = "at path \"" + path + "\"";
        if (!file) {
            detail::fail(
                error, resolved.empty() ? ErrorKind::InvalidArgument : detail::errorKindOf(failure),
                kTextureFileMethod, "Failed loading texture file " + source + ": " + reason);
            return nullptr;
        }
        return FileUpload::upload(*file, kTextureFileMethod, source, options, *call, error,
                                  levelsSkipped);
    });
}

std::shared_ptr<Texture2D> Texture2D::initWithTextureFileData(const void* bytes, size_t size,
                                                              uint32_t* levelsSkipped) {
    return initWithTextureFileData(bytes, size, TextureOptions{}, nullptr, levelsSkipped);
}

std::shared_ptr<Texture2D> Texture2D::initWithTextureFileData(const void* bytes, size_t size,
                                                              const TextureOptions& options,
                                                              Error* error,
                                                              uint32_t* levelsSkipped) {
    return detail::guarded(kTextureDataMethod, error, [&]() -> std::shared_ptr<Texture2D> {
        if (levelsSkipped) *levelsSkipped = 0;
        const auto call = detail::beginGLCall(kTextureDataMethod, error);
        if (!call) return nullptr;
        const detail::NestedLoad nested(*call);
        const std::string source = platform::format("from memory (%zu bytes)", size);
        if (!bytes) {
            detail::fail(error, ErrorKind::InvalidArgument, kTextureDataMethod,
                         "Failed loading texture file " + source + ": no bytes");
            return nullptr;
        }
        std::string reason;
        platform::FailureKind failure = platform::FailureKind::Corrupt;
        const auto file = platform::parseTextureContainer(static_cast<const uint8_t*>(bytes), size,
                                                          &reason, options.mipmaps, &failure);
        if (!file) {
            detail::fail(error, detail::errorKindOf(failure), kTextureDataMethod,
                         "Failed loading texture file " + source + ": " + reason);
            return nullptr;
        }
        return FileUpload::upload(*file, kTextureDataMethod, source, options, *call, error,
                                  levelsSkipped);
    });
}

std::shared_ptr<Texture2D> Texture2D::FileUpload::upload(
    const platform::TextureContainer& container, const char* method, const std::string& source,
    const TextureOptions& options, const detail::GLCall& glCall, Error* error,
    uint32_t* levelsSkipped) {
    const auto* file = &container;
    const auto* call = &glCall;
    ErrorKind kind = ErrorKind::None;
    if (const std::string why = compressedRefusal(*file, call->limits, &kind); !why.empty()) {
        detail::fail(error, kind, method, "Failed loading texture file " + source + ": " + why);
        return nullptr;
    }
    if (levelsSkipped) *levelsSkipped = file->levelsSkipped;
    // Texture files hold straight colour unless they say otherwise. Their smaller levels are
    // their own to give: a file of one level gets generated ones, as raw pixels do, unless
    // that one level is already the whole chain (1 x 1), which compressed layouts need.
    TextureOptions fileOptions = options;
    fileOptions.premultipliedAlpha = file->premultiplied;
    const bool wholeChainAlready = platform::textureChainLevels(file->width, file->height) == 1;
    const bool ownLevels = options.mipmaps && (!file->smallerLevels.empty() || wholeChainAlready);
    if (options.mipmaps && !ownLevels && platform::textureLayoutFacts(file->layout).compressed()) {
        detail::fail(error, ErrorKind::InvalidArgument, method,
                     platform::format("Failed loading texture file %s: its one "
                                      "level of %u x %u %s is not a whole chain, and "
                                      "compressed levels cannot be generated",
                                      source.c_str(), file->width, file->height,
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
    // A deep layout the context does not take went in as the one it ended in, and so do its
    // smaller levels.
    const auto& taken = *upload::layoutFacts(self->pixelFormat());
    const platform::ContextKind contextKind = call->kind;
    GLint level = 1;
    for (const auto& smaller : file->smallerLevels) {
        if (&taken != &layout)
            upload::uploadLevelAs(level++, smaller.bytes.get(), layout, taken, smaller.width,
                                  smaller.height, contextKind, call->limits);
        else
            upload::uploadLevel(level++, smaller.bytes.get(), layout, smaller.width, smaller.height,
                                contextKind, call->limits, smaller.size);
    }
    // A chain that stops short of 1 x 1 is complete only where the context lets the last level
    // be named; elsewhere a mipmap filter would sample nothing, and the filter stays linear.
    const auto levels = static_cast<GLint>(file->smallerLevels.size()) + 1;
    const bool wholeChain =
        static_cast<uint32_t>(levels) == platform::textureChainLevels(file->width, file->height);
    const bool canCap =
        contextKind != platform::ContextKind::GLES1 && contextKind != platform::ContextKind::GLES2;
    constexpr GLenum kTextureMaxLevel = 0x813D;
    if (!wholeChain && canCap) glTexParameteri(GL_TEXTURE_2D, kTextureMaxLevel, levels - 1);
    if (wholeChain || canCap)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        upload::minificationFilter(options.minFilter));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saveName));
    if (const GLenum err = glGetError(); err != GL_NO_ERROR) {
        detail::fail(error, ErrorKind::GLError, method,
                     platform::format("Failed loading texture file %s: OpenGL error "
                                      "0x%04X uploading its smaller levels",
                                      source.c_str(), err));
        return nullptr;
    }
    self->levels_ = static_cast<uint32_t>(file->smallerLevels.size()) + 1;
    return self;
}

}  // namespace texture2d
