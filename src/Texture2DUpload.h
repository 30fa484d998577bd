#pragma once
// Handing pixels to GL: each layout's GL format and byte counts (from the table of layouts), the
// sampling options, and mipmaps, in whichever kind of context is current. The texture is bound to
// GL_TEXTURE_2D.

#include <GLES/gl.h>

#include <cstdint>
#include <string>

#include "formats/layouts/TextureLayouts.h"
#include "gl/ContextKind.h"
#include "texture2d/Texture2D.h"

namespace texture2d::upload {

// The layout's row in the one table of layouts; null for a value that names none.
const platform::TextureLayoutFacts* layoutFacts(Texture2DPixelFormat pixelFormat);
bool isCompressed(Texture2DPixelFormat pixelFormat);
// Bytes in one level as a caller hands it over: rows tightly packed, whole blocks, or for PVRTC
// width x height / 4 for 2-bit and / 2 for 4-bit, in 32-bit unsigned arithmetic as GL is handed
// it. 0 for a bad layout.
uint64_t levelBytes(Texture2DPixelFormat pixelFormat, uint32_t width, uint32_t height);
uint64_t levelBytes(const platform::TextureLayoutFacts& layout, uint32_t width, uint32_t height);

// Wrap modes and filters; in OpenGL ES 1.1, GL_GENERATE_MIPMAP before the upload.
void applyOptions(const TextureOptions& options, platform::ContextKind kind);
// One level, in the load's context. GL's own errors are left for the caller to read; a side past
// the context's largest gets GL's GL_INVALID_VALUE without reaching the driver. `compressedBytes`,
// when not 0, is the byte count of compressed data instead of the one levelBytes gives (a texture
// file's small PVRTC levels hold whole blocks).
void uploadLevel(GLint level, const void* data, const platform::TextureLayoutFacts& layout,
                 uint32_t width, uint32_t height, platform::ContextKind kind,
                 const platform::GLLimits& limits, uint64_t compressedBytes = 0);
// The layout a level of `layout` is uploaded in: itself where the context takes it (every layout
// but the deep ones), else the nearest it takes (RGBA16 and RGBA32F to RGBA16F, RGB16 to RGB16F,
// then RGBA8888). RGBA32F filtered linearly needs OES_texture_float_linear in OpenGL ES 3.
const platform::TextureLayoutFacts& layoutTaken(const platform::TextureLayoutFacts& layout,
                                                platform::ContextKind kind,
                                                const TextureOptions& options);
// uploadLevel of `data` in `layout` as `taken`, converting the level first where they differ.
// False, uploading nothing, when the converted level's buffer cannot be had.
bool uploadLevelAs(GLint level, const void* data, const platform::TextureLayoutFacts& layout,
                   const platform::TextureLayoutFacts& taken, uint32_t width, uint32_t height,
                   platform::ContextKind kind, const platform::GLLimits& limits);
// Why PVRTC blocks of width x height are not read, as every loader of texture files says it:
// fewer pixels than the 8 x 8 (16 x 8 at 2 bits) the upload's byte count covers (Unsupported), or,
// `decoded` in software, a side past kMaxPvrtcSide (TooLarge). Empty for every other layout.
std::string pvrtcRefusal(const platform::TextureLayoutFacts& layout, uint32_t width,
                         uint32_t height, bool decoded, ErrorKind* kind);
// The minification filter's GL value.
GLint minificationFilter(Filter filter);
// sRGB pixels: whether the current context takes the uncompressed sRGB layouts (OpenGL ES 3,
// desktop GL, GL_EXT_sRGB elsewhere); why the options' sRGB cannot go with `pixelFormat` (null when
// it can); and the layout raw pixels are uploaded as, RGBA8888 and RGB888 becoming their sRGB
// forms.
bool contextTakesSrgbPixels(platform::ContextKind kind);
const char* srgbRefusal(const TextureOptions& options, Texture2DPixelFormat pixelFormat);
Texture2DPixelFormat srgbForm(const TextureOptions& options, Texture2DPixelFormat pixelFormat);
// The smaller levels from level 0, where the context makes them after the upload.
void generateMipmaps(platform::ContextKind kind);

}  // namespace texture2d::upload
