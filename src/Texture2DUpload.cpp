#include "Texture2DUpload.h"

#include <GLES/glext.h>

#include "platform/gl/CompressedTexture.h"
#include "platform/gl/QuadProgram.h"

namespace texture2d::upload {
namespace {

struct UploadLayout {
    GLenum format;  // also the internal format
    GLenum type;    // 0 for the compressed layouts
};

// By layout value, 1..12.
UploadLayout uploadLayout(Texture2DPixelFormat pixelFormat) {
    static constexpr struct {
        Texture2DPixelFormat pixelFormat;
        UploadLayout layout;
    } kLayouts[] = {
        {kTexture2DPixelFormat_RGBA8888, {GL_RGBA, GL_UNSIGNED_BYTE}},
        {kTexture2DPixelFormat_RGBA4444, {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4}},
        {kTexture2DPixelFormat_RGBA5551, {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1}},
        {kTexture2DPixelFormat_RGB565, {GL_RGB, GL_UNSIGNED_SHORT_5_6_5}},
        {kTexture2DPixelFormat_RGB888, {GL_RGB, GL_UNSIGNED_BYTE}},
        {kTexture2DPixelFormat_L8, {GL_LUMINANCE, GL_UNSIGNED_BYTE}},
        {kTexture2DPixelFormat_A8, {GL_ALPHA, GL_UNSIGNED_BYTE}},
        {kTexture2DPixelFormat_LA88, {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE}},
        {kTexture2DPixelFormat_RGB_PVRTC2, {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0}},
        {kTexture2DPixelFormat_RGB_PVRTC4, {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0}},
        {kTexture2DPixelFormat_RGBA_PVRTC2, {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0}},
        {kTexture2DPixelFormat_RGBA_PVRTC4, {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0}},
    };
    for (const auto& entry : kLayouts)
        if (entry.pixelFormat == pixelFormat) return entry.layout;
    return {0, 0};
}

constexpr uint64_t kBytesPerPixel[] = {0, 4, 2, 2, 2, 3, 1, 1, 2};

bool twoBitPvrtc(Texture2DPixelFormat f) {
    return f == kTexture2DPixelFormat_RGB_PVRTC2 || f == kTexture2DPixelFormat_RGBA_PVRTC2;
}

// Desktop core profiles have no luminance or alpha textures: one or two red-green channels, with
// a swizzle that reads them back the way luminance and alpha are read.
void uploadInCoreProfile(GLint level, const void* data, GLenum format, uint32_t width,
                         uint32_t height) {
    const GLenum coreFormat = platform::coreFormatFor(format);
    glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(coreFormat), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, coreFormat, GL_UNSIGNED_BYTE, data);
    platform::applyLegacySwizzle(format);
}

bool isLegacyFormat(GLenum format) {
    return format == GL_LUMINANCE || format == GL_ALPHA || format == GL_LUMINANCE_ALPHA;
}

GLint glWrap(Wrap wrap) {
    return wrap == Wrap::ClampToEdge ? GL_CLAMP_TO_EDGE : GL_REPEAT;
}

GLint glFilter(Filter filter) {
    static constexpr GLint kFilters[] = {GL_NEAREST,
                                         GL_LINEAR,
                                         GL_NEAREST_MIPMAP_NEAREST,
                                         GL_LINEAR_MIPMAP_NEAREST,
                                         GL_NEAREST_MIPMAP_LINEAR,
                                         GL_LINEAR_MIPMAP_LINEAR};
    return kFilters[static_cast<int>(filter)];
}

bool generatesAfterUpload(platform::ContextKind kind) {
    return kind != platform::ContextKind::GLES1;
}

}  // namespace

bool isCompressed(Texture2DPixelFormat pixelFormat) {
    return uploadLayout(pixelFormat).type == 0;
}

uint64_t levelBytes(Texture2DPixelFormat pixelFormat, uint32_t width, uint32_t height) {
    if (pixelFormat <= kTexture2DPixelFormat_Automatic ||
        pixelFormat > kTexture2DPixelFormat_RGBA_PVRTC4)
        return 0;
    if (!isCompressed(pixelFormat)) return uint64_t{width} * height * kBytesPerPixel[pixelFormat];
    const uint32_t pixels = width * height;
    return twoBitPvrtc(pixelFormat) ? pixels >> 2 : pixels >> 1;
}

void applyOptions(const TextureOptions& options, platform::ContextKind kind) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, glFilter(options.minFilter));
    // GL's defaults (linear, repeat) are left alone: the calls are made only for a change.
    if (options.magFilter != Filter::Linear)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, glFilter(options.magFilter));
    if (options.wrapS != Wrap::Repeat)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, glWrap(options.wrapS));
    if (options.wrapT != Wrap::Repeat)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, glWrap(options.wrapT));
    if (options.mipmaps && !generatesAfterUpload(kind))
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
}

GLint minificationFilter(Filter filter) {
    return glFilter(filter);
}

void uploadLevel(GLint level, const void* data, Texture2DPixelFormat pixelFormat, uint32_t width,
                 uint32_t height, platform::ContextKind kind, uint64_t compressedBytes) {
    const UploadLayout layout = uploadLayout(pixelFormat);
    if (layout.type == 0) {
        platform::compressedTexImage2D(
            GL_TEXTURE_2D, level, layout.format, static_cast<GLsizei>(width),
            static_cast<GLsizei>(height), 0,
            static_cast<GLsizei>(compressedBytes ? compressedBytes
                                                 : levelBytes(pixelFormat, width, height)),
            data);
        return;
    }
    // Rows are tightly packed: read exactly them, whatever the row length.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (kind == platform::ContextKind::DesktopCore && isLegacyFormat(layout.format))
        uploadInCoreProfile(level, data, layout.format, width, height);
    else
        glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(layout.format),
                     static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, layout.format,
                     layout.type, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void generateMipmaps(platform::ContextKind kind) {
    if (!generatesAfterUpload(kind)) return;  // GL_GENERATE_MIPMAP made them with the upload
    platform::generateMipmap(GL_TEXTURE_2D);
}

uint32_t fullChainLevels(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    for (uint32_t side = width > height ? width : height; side > 1; side >>= 1) ++levels;
    return levels;
}

}  // namespace texture2d::upload
