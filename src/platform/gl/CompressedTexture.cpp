/*
 * Uploads compressed textures, with a software route for PVRTC on drivers that lack it. An upload
 * on that route passes the size checks, is decoded into a temporary buffer and goes to the driver
 * as plain RGBA. Nothing is returned: a refusal is left as a pending GL error, as after a direct
 * driver call, so a GL context must be current.
 */
#include "platform/gl/CompressedTexture.h"

#include <GLES/glext.h>

#include <memory>

#include "platform/core/PowerOfTwo.h"
#include "platform/gl/GLContext.h"
#include "platform/image/PixelRows.h"
#include "platform/image/PvrtcDecoder.h"

namespace platform {
namespace {

struct PvrtcKind {
    PvrtcBitsPerPixel bpp;
    bool opaque;
};

bool pvrtcKind(GLenum format, PvrtcKind* kind) {
    switch (format) {
        case GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG:
            *kind = {PvrtcBitsPerPixel::Two, true};
            return true;
        case GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG:
            *kind = {PvrtcBitsPerPixel::Four, true};
            return true;
        case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG:
            *kind = {PvrtcBitsPerPixel::Two, false};
            return true;
        case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG:
            *kind = {PvrtcBitsPerPixel::Four, false};
            return true;
        default:
            return false;
    }
}

// Leaves GL_INVALID_VALUE pending, as a driver does for a size or byte count it refuses.
void raiseInvalidValue(GLenum target) {
    // GL has no call that sets an error, so a deliberately negative size makes the driver record
    // one; the texture keeps its contents.
    glTexImage2D(target, 0, GL_RGBA, -1, -1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

}  // namespace

void compressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                          GLsizei height, GLint border, GLsizei imageSize, const void* data) {
    PvrtcKind kind{};
    if (!pvrtcKind(internalFormat, &kind) || hasGLExtension("GL_IMG_texture_compression_pvrtc")) {
        glCompressedTexImage2D(target, level, internalFormat, width, height, border, imageSize,
                               data);
        return;
    }
    // The signs are tested before the casts to unsigned further on. Surplus data is accepted, and
    // only too little is refused.
    if (border != 0 || width < 0 || height < 0 || !isPowerOfTwo(uint64_t(width)) ||
        !isPowerOfTwo(uint64_t(height)) || imageSize < 0 || width > GLsizei(kMaxPvrtcSide) ||
        height > GLsizei(kMaxPvrtcSide) || !data ||
        static_cast<size_t>(imageSize) <
            pvrtcDataSize(kind.bpp, static_cast<uint32_t>(width), static_cast<uint32_t>(height))) {
        raiseInvalidValue(target);
        return;
    }
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    const auto rgba = pixelrows::allocate(bytes);
    // A failed allocation gives the same GL error as a bad size, so callers cannot tell the two
    // apart.
    if (!rgba) {
        raiseInvalidValue(target);
        return;
    }
    if (!decodePvrtc(static_cast<const uint8_t*>(data), static_cast<size_t>(imageSize),
                     static_cast<uint32_t>(width), static_cast<uint32_t>(height), kind.bpp,
                     kind.opaque, rgba.get())) {
        raiseInvalidValue(target);
        return;
    }
    GLint alignment = 4;
    // The alignment is context state that later uploads depend on, so the caller's value is put
    // back afterwards. The decoded rows have no padding: at an alignment of 8, a texture one pixel
    // wide would be read at 8 bytes a row instead of 4.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(target, level, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

}  // namespace platform
