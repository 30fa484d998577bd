#pragma once
// Compressed texture uploads. Blocks go to the driver as they are when it samples their layout
// (PVRTC: when it lists GL_IMG_texture_compression_pvrtc; the others: when it lists the format
// among its compressed formats and takes it); otherwise the layout's software decoder
// (TextureLayouts.h) turns them into RGBA8888 and that is uploaded, so callers see the same texture
// either way. Formats we have no decoder for go to the driver unchanged, which refuses what it does
// not know.

#include <GLES/gl.h>

#include "gl/ContextKind.h"

namespace platform {

struct TextureLayoutFacts;

// One level of `layout`'s blocks in the current context, of `kind`. The caller has held the sides
// against the context's largest.
void compressedTexImage2D(GLenum target, GLint level, const TextureLayoutFacts& layout,
                          GLsizei width, GLsizei height, GLsizei imageSize, const void* data,
                          ContextKind kind);

// Whether the current context samples this compressed format itself: it lists it and takes a block
// of it (tried on a texture of our own, the caller's binding kept).
bool driverSamples(GLenum internalFormat);

}  // namespace platform
