#include "gl/CompressedTexture.h"

#include <GLES/glext.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "formats/layouts/TextureLayouts.h"
#include "gl/ContextKind.h"
#include "raster/PixelRows.h"

namespace platform {
namespace {

constexpr GLenum kSrgb8Alpha8 = 0x8C43;  // GL_SRGB8_ALPHA8: OpenGL ES 3 and desktop GL

// Leaves GL_INVALID_VALUE pending, as a driver does for a size or byte count it refuses.
void raiseInvalidValue(GLenum target) {
    glTexImage2D(target, 0, GL_RGBA, -1, -1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

bool listsCompressedFormat(GLenum internalFormat) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
    if (count <= 0) return false;
    std::vector<GLint> formats(static_cast<size_t>(count));
    glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    return std::find(formats.begin(), formats.end(), static_cast<GLint>(internalFormat)) !=
           formats.end();
}

bool offered(const TextureLayoutFacts& facts) {
    if (facts.family == LayoutFamily::Pvrtc)
        return currentContextHasExtension("GL_IMG_texture_compression_pvrtc");
    return listsCompressedFormat(facts.glFormat);
}

// Puts an error read from GL back, as near as GL lets us: the caller reads the upload's outcome
// from glGetError.
void raiseAgain(GLenum target, GLenum error) {
    if (error == GL_NO_ERROR) return;
    if (error == GL_INVALID_ENUM)
        glTexParameteri(target, 0, 0);
    else
        raiseInvalidValue(target);
}

// Hands the blocks to the driver. False, with nothing pending, when it refuses their format though
// it lists it (Mesa's OpenGL ES 1.1 lists formats of later versions that it will not take).
bool uploadAsIs(GLenum target, GLint level, GLenum internalFormat, GLsizei width, GLsizei height,
                GLint border, GLsizei imageSize, const void* data) {
    const GLenum before = glGetError();
    glCompressedTexImage2D(target, level, internalFormat, width, height, border, imageSize, data);
    const GLenum after = glGetError();
    raiseAgain(target, before);
    if (after == GL_INVALID_ENUM) return false;
    raiseAgain(target, after);
    return true;
}

}  // namespace

// sRGB colour decoded in software stays sRGB where the context has such a texture; OpenGL ES 1.1
// and 2.0 have none, and sample the encoded values as they are.
GLenum decodedInternalFormat(const TextureLayoutFacts& facts, ContextKind kind) {
    const bool hasSrgb = kind != ContextKind::GLES1 && kind != ContextKind::GLES2;
    return facts.srgb && hasSrgb ? kSrgb8Alpha8 : GL_RGBA;
}

std::unique_ptr<uint8_t[]> decodedBlocks(const TextureLayoutFacts& layout, GLsizei width,
                                         GLsizei height, GLsizei imageSize, const void* data) {
    if (!layout.decode || width <= 0 || height <= 0 || imageSize < 0 || !data ||
        static_cast<uint64_t>(imageSize) <
            textureLevelBytes(layout, static_cast<uint32_t>(width), static_cast<uint32_t>(height)))
        return nullptr;
    auto rgba = pixelrows::allocate(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (!rgba ||
        !layout.decode(static_cast<const uint8_t*>(data), static_cast<size_t>(imageSize),
                       static_cast<uint32_t>(width), static_cast<uint32_t>(height), rgba.get()))
        return nullptr;
    return rgba;
}

bool driverSamples(GLenum internalFormat) {
    const TextureLayoutFacts* facts = compressedLayoutForGLFormat(internalFormat);
    if (!facts) return listsCompressedFormat(internalFormat);
    if (!offered(*facts)) return false;
    // One block on a texture of our own, to see that the format is taken.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint probe = 0;
    glGenTextures(1, &probe);
    glBindTexture(GL_TEXTURE_2D, probe);
    const auto width = static_cast<GLsizei>(facts->blockWidth * facts->minBlocks);
    const auto height = static_cast<GLsizei>(facts->blockHeight * facts->minBlocks);
    const std::vector<uint8_t> blocks(textureLevelBytes(*facts, uint32_t(width), uint32_t(height)));
    const bool taken = uploadAsIs(GL_TEXTURE_2D, 0, facts->glFormat, width, height, 0,
                                  static_cast<GLsizei>(blocks.size()), blocks.data());
    glDeleteTextures(1, &probe);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return taken;
}

void compressedTexImage2D(GLenum target, GLint level, const TextureLayoutFacts& layout,
                          GLsizei width, GLsizei height, GLsizei imageSize, const void* data,
                          ContextKind kind) {
    if (!layout.decode) {
        glCompressedTexImage2D(target, level, layout.glFormat, width, height, 0, imageSize, data);
        return;
    }
    if (offered(layout) &&
        uploadAsIs(target, level, layout.glFormat, width, height, 0, imageSize, data))
        return;
    const auto rgba = decodedBlocks(layout, width, height, imageSize, data);
    if (!rgba) {
        raiseInvalidValue(target);
        return;
    }
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(target, level, static_cast<GLint>(decodedInternalFormat(layout, kind)), width,
                 height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

}  // namespace platform
