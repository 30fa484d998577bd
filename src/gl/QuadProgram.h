#pragma once
// Drawing a textured quad where there is no fixed-function pipeline: OpenGL ES 2.0 and 3.x, and
// desktop GL in either profile. One small shader program (with its vertex buffer, and a vertex
// array object where the context has them) is made once per context and kept.
//
// Also the help desktop core contexts need for the legacy one- and two-channel formats, which
// they lack: upload GL_LUMINANCE, GL_ALPHA or GL_LUMINANCE_ALPHA data as coreFormatFor(format),
// then applyLegacySwizzle(format) on the bound texture makes it read as the legacy format would.

#include <GLES/gl.h>

#include <string>

namespace platform {

// Draws `texture` (sampled on texture unit 0, its colour RGBA as GL expands the texture's format)
// over four vertices drawn as a triangle strip: `positions` holds x, y, z of each, `texCoords`
// s, t of each, and `transform` is a column-major 4x4 matrix applied to the positions (clip
// space out). Blending, depth, culling and the viewport stay as the caller set them. The current
// program, the array buffer binding, the vertex array binding, the active texture unit and unit
// 0's 2D texture binding, and the two vertex attributes used, are as the caller left them
// afterwards.
// False and the reason when no programmable context is current or the program cannot be made.
// With `exact`, OpenGL ES samples at full precision (a second program, made on first use), for
// reading deep texels back: its default sampler may hand them over at half precision.
bool drawTexturedQuad(GLuint texture, const float positions[12], const float texCoords[8],
                      const float transform[16], std::string* error = nullptr, bool exact = false);

// The format to upload legacy data as in a desktop core context: GL_LUMINANCE and GL_ALPHA ->
// GL_RED, GL_LUMINANCE_ALPHA -> GL_RG; any other format is answered unchanged.
GLenum coreFormatFor(GLenum legacyFormat);

// In a desktop core context, sets the swizzle of the texture bound to GL_TEXTURE_2D so data
// uploaded as coreFormatFor(legacyFormat) reads as the legacy format: luminance (r, r, r, 1),
// alpha (0, 0, 0, r), luminance-alpha (r, r, r, g); other formats get the identity swizzle back.
// Elsewhere the legacy formats exist and nothing is done.
void applyLegacySwizzle(GLenum legacyFormat);

// Deletes what drawTexturedQuad made in the current context; the next draw there makes it again.
void releaseQuadProgram();

// Forgets what was made for a context that is about to be, or has been, destroyed, without a GL
// call: a later context may be given the same identity.
void forgetQuadProgram(const void* contextIdentity);

}  // namespace platform
