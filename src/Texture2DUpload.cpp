/*
 * Turns a pixel layout's row in the layout table into the GL calls that define one level of the
 * bound texture, choosing formats by the kind of context. Raw pixels may first be renamed by
 * srgbForm; layoutTaken then picks a layout the context accepts, and uploadLevelAs converts the
 * level if that differs and passes it to uploadLevel. applyOptions belongs before the upload and
 * generateMipmaps after it, because OpenGL ES 1.1 builds mipmaps during the upload and other
 * contexts afterwards. Nothing is stored here between calls: the state is that of the current GL
 * context and its bound texture.
 */
#include "Texture2DUpload.h"

#include <GLES/glext.h>

#include "core/Log.h"
#include "formats/blocks/PvrtcDecoder.h"
#include "formats/layouts/DeepPixels.h"
#include "gl/CompressedTexture.h"
#include "gl/QuadProgram.h"

namespace texture2d::upload {
namespace {

// layoutFacts and srgbForm convert between the two enums with a bare cast, so their numbering has
// to agree. These samples stop the build when the enums drift apart at one of the checked values.
static_assert(kTexture2DPixelFormat_RGBA8888 == int(platform::TextureLayout::RGBA8888) &&
              kTexture2DPixelFormat_ETC1_RGB8 == int(platform::TextureLayout::ETC1_RGB8) &&
              kTexture2DPixelFormat_ASTC_12x12_SRGB ==
                  int(platform::TextureLayout::ASTC_12x12_SRGB) &&
              kTexture2DPixelFormat_SRGB8 == int(platform::TextureLayout::SRGB8) &&
              kTexture2DPixelFormat_RGBA16F == int(platform::TextureLayout::RGBA16F) &&
              kTexture2DPixelFormat_RGB16 == platform::kLastTextureLayout);

// Desktop core profiles have no luminance or alpha textures: one or two red-green channels, with
// a swizzle that reads them back the way luminance and alpha are read.
void uploadInCoreProfile(GLint level, const void* data, GLenum format, uint32_t width,
                         uint32_t height) {
    const GLenum coreFormat = platform::coreFormatFor(format);
    glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(coreFormat), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, coreFormat, GL_UNSIGNED_BYTE, data);
    // Takes the original format, not coreFormat: luminance and alpha both become one channel, and
    // the swizzle is what tells them apart.
    platform::applyLegacySwizzle(format);
}

bool isLegacyFormat(GLenum format) {
    return format == GL_LUMINANCE || format == GL_ALPHA || format == GL_LUMINANCE_ALPHA;
}

GLint glWrap(Wrap wrap) {
    return wrap == Wrap::ClampToEdge ? GL_CLAMP_TO_EDGE : GL_REPEAT;
}

GLint glFilter(Filter filter) {
    // Indexed by the enumerator's value, so the order here must follow Filter's own, and a value
    // outside 0 to 5 must not reach it.
    static constexpr GLint kFilters[] = {GL_NEAREST,
                                         GL_LINEAR,
                                         GL_NEAREST_MIPMAP_NEAREST,
                                         GL_LINEAR_MIPMAP_NEAREST,
                                         GL_NEAREST_MIPMAP_LINEAR,
                                         GL_LINEAR_MIPMAP_LINEAR};
    return kFilters[static_cast<int>(filter)];
}

// A negative size makes GL record GL_INVALID_VALUE and define nothing, so the caller finds the
// error through glGetError as if the driver had refused the real size.
void raiseInvalidValue(GLint level) {
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, -1, -1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

// OpenGL ES 2.0 and 1.1 name the sRGB layouts as GL_EXT_sRGB does: internal format and format
// alike. OpenGL ES 3 and desktop GL take the sized internal format with plain RGBA or RGB rows.
void uploadSrgb(GLint level, const void* data, const platform::TextureLayoutFacts& layout,
                uint32_t width, uint32_t height, platform::ContextKind kind) {
    constexpr GLenum kSrgbExt = 0x8C40, kSrgbAlphaExt = 0x8C42;
    const bool extension =
        kind == platform::ContextKind::GLES1 || kind == platform::ContextKind::GLES2;
    const GLenum internal = extension ? (layout.alpha ? kSrgbAlphaExt : kSrgbExt) : layout.glFormat;
    // The extension requires format and internal format to match. A layout with alpha passes
    // 0x8C42 twice in OpenGL ES 2.0, while OpenGL ES 3 gets the sized layout.glFormat and a
    // separate pixel format.
    const GLenum format = extension ? internal : platform::srgbPixelFormat(layout);
    glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(internal), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, format, layout.glType, data);
}

// OpenGL ES 2.0 names half floats as OES_texture_half_float does: the unsized format (GL_RGBA,
// GL_RGB) as internal format and format alike, and its own type.
bool isHalfFloat(const platform::TextureLayoutFacts& layout) {
    return layout.layout == platform::TextureLayout::RGBA16F ||
           layout.layout == platform::TextureLayout::RGB16F;
}
void uploadHalfFloatsInEs2(GLint level, const void* data,
                           const platform::TextureLayoutFacts& layout, uint32_t width,
                           uint32_t height) {
    // Differs from the GL_HALF_FLOAT (0x140B) of OpenGL ES 3 and desktop GL; the two are not
    // interchangeable.
    constexpr GLenum kHalfFloatOes = 0x8D61;
    const GLenum format = layout.glPixelFormat();
    glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(format), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, format, kHalfFloatOes, data);
}

// applyOptions and generateMipmaps both ask this, so a context gets its mipmaps by one route and
// not by both.
bool generatesAfterUpload(platform::ContextKind kind) {
    return kind != platform::ContextKind::GLES1;
}

}  // namespace

const platform::TextureLayoutFacts* layoutFacts(Texture2DPixelFormat pixelFormat) {
    return platform::textureLayoutFacts(static_cast<int32_t>(pixelFormat));
}

bool isCompressed(Texture2DPixelFormat pixelFormat) {
    const auto* facts = layoutFacts(pixelFormat);
    // A value with no row in the table counts as uncompressed.
    return facts && facts->compressed();
}

uint64_t levelBytes(Texture2DPixelFormat pixelFormat, uint32_t width, uint32_t height) {
    const auto* facts = layoutFacts(pixelFormat);
    return facts ? levelBytes(*facts, width, height) : 0;
}

uint64_t levelBytes(const platform::TextureLayoutFacts& layout, uint32_t width, uint32_t height) {
    if (layout.family != platform::LayoutFamily::Pvrtc)
        return platform::textureLevelBytes(layout, width, height);
    // PVRTC callers have always handed over bits per pixel times pixels, in 32 bits.
    const uint32_t pixels = width * height;
    // 16 x 8 at 2 bits gives 128 >> 2 = 32 bytes, and 8 x 8 at 4 bits gives 64 >> 1 = 32. Small
    // mipmap levels come out below one 8-byte block (2 x 2 at 4 bits gives 2), which is why
    // uploadLevel accepts an explicit compressedBytes.
    return layout.blockWidth == 8 ? pixels >> 2 : pixels >> 1;
}

// Expects a newly created texture: an option equal to GL's default makes no call, so a different
// setting made earlier would stay in force.
void applyOptions(const TextureOptions& options, platform::ContextKind kind) {
    // Set in every case, because GL's default minification filter reads mipmaps and a texture with
    // level 0 alone would be incomplete under it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, glFilter(options.minFilter));
    // GL's defaults (linear, repeat) are left alone: the calls are made only for a change.
    if (options.magFilter != Filter::Linear)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, glFilter(options.magFilter));
    if (options.wrapS != Wrap::Repeat)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, glWrap(options.wrapS));
    if (options.wrapT != Wrap::Repeat)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, glWrap(options.wrapT));
    // OpenGL ES 1.1 makes the smaller levels when level 0 is specified, so setting this after the
    // upload would leave them missing.
    if (options.mipmaps && !generatesAfterUpload(kind))
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
}

std::string pvrtcRefusal(const platform::TextureLayoutFacts& layout, uint32_t width,
                         uint32_t height, bool decoded, ErrorKind* kind) {
    if (layout.family != platform::LayoutFamily::Pvrtc) return {};
    // Two blocks across: 8 pixels for 4-bit blocks, 16 for the 8-pixel-wide 2-bit ones. Two blocks
    // down are 8 rows for both.
    const uint32_t minWidth = layout.blockWidth * 2u;
    if (width < minWidth || height < 8) {
        *kind = ErrorKind::Unsupported;
        return platform::format("PVRTC textures of %u x %u pixels are not read (at least %u x 8)",
                                width, height, minWidth);
    }
    // The upper limit holds for software decoding alone; blocks handed to the driver are bounded
    // by the context's own limits in uploadLevel. *kind is written only on a refusal, so test the
    // returned string and not *kind.
    if (decoded && (width > platform::kMaxPvrtcSide || height > platform::kMaxPvrtcSide)) {
        *kind = ErrorKind::TooLarge;
        return platform::format("%u x %u pixels is more than this driver takes (%u a side)", width,
                                height, platform::kMaxPvrtcSide);
    }
    return {};
}

GLint minificationFilter(Filter filter) {
    return glFilter(filter);
}

void uploadLevel(GLint level, const void* data, const platform::TextureLayoutFacts& layout,
                 uint32_t width, uint32_t height, platform::ContextKind kind,
                 const platform::GLLimits& limits, uint64_t compressedBytes) {
    if (!limits.holds(width, height)) {
        raiseInvalidValue(level);
        return;
    }
    // GL_UNPACK_ALIGNMENT has no bearing on compressed data, so this branch returns before the
    // setting is touched.
    if (layout.compressed()) {
        platform::compressedTexImage2D(
            GL_TEXTURE_2D, level, layout, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
            static_cast<GLsizei>(compressedBytes ? compressedBytes
                                                 : levelBytes(layout, width, height)),
            data, kind);
        return;
    }
    // Rows are tightly packed: read exactly them, whatever the row length.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // With GL's default of 4, an RGB888 row of 3 pixels (9 bytes) would be read as 12, skewing the
    // image and running past the end of the data.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Special cases come first, and the last branch trusts the table's formats as they stand. A
    // deep layout should have been through layoutTaken already, since OpenGL ES 2.0 has a path
    // here for half floats and for no other deep layout.
    if (kind == platform::ContextKind::DesktopCore && isLegacyFormat(layout.glFormat))
        uploadInCoreProfile(level, data, layout.glFormat, width, height);
    else if (layout.srgb)
        uploadSrgb(level, data, layout, width, height, kind);
    else if (kind == platform::ContextKind::GLES2 && isHalfFloat(layout))
        uploadHalfFloatsInEs2(level, data, layout, width, height);
    else
        glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(layout.glFormat),
                     static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                     layout.glPixelFormat(), layout.glType, data);
    // Alignment is context state that other uploads rely on, so the caller's value is put back.
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

bool contextTakesSrgbPixels(platform::ContextKind kind) {
    if (kind != platform::ContextKind::GLES1 && kind != platform::ContextKind::GLES2) return true;
    // The kind alone cannot answer for OpenGL ES 1.1 and 2.0, so the context in question has to be
    // current.
    return platform::currentContextHasExtension("GL_EXT_sRGB");
}

const char* srgbRefusal(const TextureOptions& options, Texture2DPixelFormat pixelFormat) {
    if (!options.srgb) return nullptr;
    const auto* facts = layoutFacts(pixelFormat);
    // A layout already sRGB (a texture file's compressed one too) goes with it as it is.
    if (facts && (facts->srgb || platform::srgbTwin(*facts))) return nullptr;
    return "sRGB is for RGBA8888 and RGB888 pixels (SRGB8_ALPHA8, SRGB8)";
}

// Falls back to pixelFormat unchanged when sRGB is off, the value is unknown or there is no twin.
// It reports nothing in those cases; srgbRefusal is the one that explains.
Texture2DPixelFormat srgbForm(const TextureOptions& options, Texture2DPixelFormat pixelFormat) {
    const auto* facts = layoutFacts(pixelFormat);
    const auto* twin = options.srgb && facts ? platform::srgbTwin(*facts) : nullptr;
    return twin ? static_cast<Texture2DPixelFormat>(twin->layout) : pixelFormat;
}

// ---------------------------------------------------------------------------------------------
// Deep colour: which layouts a context takes, and the nearest for those it does not.

namespace {

using platform::TextureLayout;

// Blending between two mipmap levels counts as linear too: NearestMipmapLinear returns true even
// with a nearest magnification filter. GL treats a texture that cannot be filtered as incomplete
// under such a filter.
bool filtersLinearly(const TextureOptions& options) {
    return options.magFilter != Filter::Nearest ||
           (options.minFilter != Filter::Nearest &&
            options.minFilter != Filter::NearestMipmapNearest);
}

// OpenGL ES 2.0 takes RGBA and RGB half floats through OES_texture_half_float, filtered linearly
// only with OES_texture_half_float_linear.
bool takesHalfFloatsInEs2(TextureLayout layout, const TextureOptions& options) {
    if (layout != TextureLayout::RGBA16F && layout != TextureLayout::RGB16F) return false;
    return platform::currentContextHasExtension("GL_OES_texture_half_float") &&
           (!filtersLinearly(options) ||
            platform::currentContextHasExtension("GL_OES_texture_half_float_linear"));
}

// Meant for deep layouts, which are the ones layoutTaken asks about; even RGBA8888 would get false
// in OpenGL ES 1.1.
bool contextTakes(TextureLayout layout, platform::ContextKind kind, const TextureOptions& options) {
    using K = platform::ContextKind;
    if (kind == K::DesktopCompatibility || kind == K::DesktopCore)
        return platform::currentContextVersion() >= 30;
    if (kind == K::GLES2) return takesHalfFloatsInEs2(layout, options);
    if (kind != K::GLES3) return false;
    switch (layout) {
        case TextureLayout::RGBA32F:
            return !filtersLinearly(options) ||
                   platform::currentContextHasExtension("GL_OES_texture_float_linear");
        case TextureLayout::RGBA16:
        case TextureLayout::RGB16:
            return platform::currentContextHasExtension("GL_EXT_texture_norm16");
        // The half floats land here: OpenGL ES 3 takes and linearly filters them without an
        // extension.
        default:
            return true;
    }
}

}  // namespace

const platform::TextureLayoutFacts& layoutTaken(const platform::TextureLayoutFacts& layout,
                                                platform::ContextKind kind,
                                                const TextureOptions& options) {
    if (!layout.deep()) return layout;
    TextureLayout next = layout.layout;
    // Ends after at most two refusals, as a half float has no deep layout to fall to. RGB16 in
    // OpenGL ES 2.0 without half floats goes to RGB16F, is refused again and becomes RGBA8888,
    // gaining an alpha channel.
    while (!contextTakes(next, kind, options)) {
        switch (next) {
            case TextureLayout::RGBA16:
            case TextureLayout::RGBA32F:
                next = TextureLayout::RGBA16F;
                break;
            case TextureLayout::RGB16:
                next = TextureLayout::RGB16F;
                break;
            default:
                return platform::textureLayoutFacts(TextureLayout::RGBA8888);
        }
    }
    return platform::textureLayoutFacts(next);
}

bool uploadLevelAs(GLint level, const void* data, const platform::TextureLayoutFacts& layout,
                   const platform::TextureLayoutFacts& taken, uint32_t width, uint32_t height,
                   platform::ContextKind kind, const platform::GLLimits& limits) {
    // Layouts are compared by address, so both must be the table's own rows and not copies. Null
    // data has no pixels to convert, and an oversized level goes straight on to get its GL error
    // before a buffer is allocated for it.
    if (&taken == &layout || !data || !limits.holds(width, height)) {
        uploadLevel(level, data, taken, width, height, kind, limits);
        return true;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    const std::vector<uint8_t> converted = platform::convertLevel(
        layout, bytes, static_cast<size_t>(platform::textureLevelBytes(layout, width, height)),
        width, height, taken);
    if (converted.empty()) return false;
    // glTexImage2D copies the pixels before it returns, so the converted buffer may be freed on
    // leaving.
    uploadLevel(level, converted.data(), taken, width, height, kind, limits);
    return true;
}

// Call it once level 0 is in place and only when mipmaps are wanted: the options are not consulted
// here.
void generateMipmaps(platform::ContextKind kind) {
    if (!generatesAfterUpload(kind)) return;  // GL_GENERATE_MIPMAP made them with the upload
    platform::generateMipmap(GL_TEXTURE_2D);
}

}  // namespace texture2d::upload
