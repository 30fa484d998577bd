#pragma once
// What the GL driver holds for a texture, read back: for checking an upload, or writing it out.

#include <cstdint>
#include <vector>

#include "Error.h"
#include "Export.h"
#include "Texture2D.h"

namespace texture2d {

// Level 0 of `texture` as 8-bit RGBA, pixelsWide * pixelsHigh * 4 bytes, row 0 (the picture's top
// row) first, exactly as the driver samples it: drawn texel for texel into a framebuffer of its
// own in the current context (of any kind) and read from there. The context's framebuffer
// binding, viewport, clear colour, blending, texture binding and the texture's own filters are put
// back afterwards. Empty, with NoContext when no context is current, InvalidArgument for a texture
// with no texels, Unsupported when the context has no framebuffer objects, TooLarge when the
// driver makes no framebuffer of its size, GLError when a GL call fails.
TEXTURE2D_API std::vector<uint8_t> readTexelsRgba8(const Texture2D& texture, Error* error = nullptr);

// The same as floats, width * height * 4 of them, each the value the driver samples, unclamped:
// beyond 0..1 where the texture's layout holds it, and a 16-bit layout's k / 65535 to float
// precision (so RGBA16 comes back whole). Drawn into an RGBA32F framebuffer, which desktop GL
// from 3.0 has, and OpenGL ES 3 where it offers EXT_color_buffer_float; in OpenGL ES 2.0, whose
// deep textures are half floats, into a half-float one where it offers
// EXT_color_buffer_half_float; elsewhere empty with Unsupported. The other failures are
// readTexelsRgba8's.
TEXTURE2D_API std::vector<float> readTexelsRgbaFloat(const Texture2D& texture,
                                                     Error* error = nullptr);

}  // namespace texture2d
