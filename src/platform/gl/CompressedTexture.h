#pragma once
// Compressed texture uploads. PVRTC data goes to the driver when it lists
// GL_IMG_texture_compression_pvrtc; otherwise we decode it in software and upload RGBA8888, so
// callers see the same texture either way. Other formats go to the driver unchanged.

#include <GLES/gl.h>

namespace platform {

void compressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                          GLsizei height, GLint border, GLsizei imageSize, const void* data);

}  // namespace platform
