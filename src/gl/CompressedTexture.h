#pragma once
// Compressed texture uploads. Blocks go to the driver as they are when it samples their layout
// (PVRTC: when it lists GL_IMG_texture_compression_pvrtc; the others: when it lists the format
// among its compressed formats and takes it); otherwise the layout's software decoder
// (TextureLayouts.h) turns them into RGBA8888 and that is uploaded, so callers see the same texture
// either way. Formats we have no decoder for go to the driver unchanged, which refuses what it does
// not know.

#include <GLES/gl.h>

#include <cstdint>
#include <memory>

#include "gl/ContextKind.h"

namespace platform {

struct TextureLayoutFacts;

// One level of `layout`'s blocks in the current context, of `kind`. The caller has held the sides
// against the context's largest.
void compressedTexImage2D(GLenum target, GLint level, const TextureLayoutFacts& layout,
                          GLsizei width, GLsizei height, GLsizei imageSize, const void* data,
                          ContextKind kind);

// One image of `layout`'s blocks decoded in software to RGBA8888 rows (tightly packed, row 0
// first), as compressedTexImage2D uploads them where the driver does not sample the layout. Null
// when the layout has no decoder, the bytes are short of the image, the blocks do not decode
// (PVRTC: a side not a power of two) or memory is short.
std::unique_ptr<uint8_t[]> decodedBlocks(const TextureLayoutFacts& layout, GLsizei width,
                                         GLsizei height, GLsizei imageSize, const void* data);
// The internal format decoded blocks go to GL in: GL_SRGB8_ALPHA8 for an sRGB layout where the
// context has sRGB textures, else GL_RGBA.
GLenum decodedInternalFormat(const TextureLayoutFacts& layout, ContextKind kind);

// Whether the current context samples this compressed format itself: it lists it and takes a block
// of it (tried on a texture of our own, the caller's binding kept).
bool driverSamples(GLenum internalFormat);

}  // namespace platform
