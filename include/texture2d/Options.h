#pragma once
// How a texture samples: wrap modes, filters and mipmaps. The defaults are what every loader did
// before it took options: linear minification and magnification, GL's default repeat wrap, one
// level.

#include <cstdint>

namespace texture2d {

enum class Wrap : int32_t {
    Repeat = 0,       // GL's default: the opposite edge bleeds into a quad's border texels
    ClampToEdge = 1,  // what a sprite or a picture drawn as one quad wants
};

enum class Filter : int32_t {
    Nearest = 0,
    Linear = 1,
    // Minification only, and only with mipmaps.
    NearestMipmapNearest = 2,
    LinearMipmapNearest = 3,
    NearestMipmapLinear = 4,
    LinearMipmapLinear = 5,
};

struct TextureOptions {
    Wrap wrapS = Wrap::Repeat;
    Wrap wrapT = Wrap::Repeat;
    Filter minFilter = Filter::Linear;
    Filter magFilter = Filter::Linear;  // Nearest or Linear
    // Raw pixels, images and text: the driver generates the smaller levels (GL_GENERATE_MIPMAP in
    // OpenGL ES 1.1, glGenerateMipmap from OpenGL ES 2.0 and desktop GL 3.0). Texture files: every
    // level the file holds is uploaded. Compressed raw pixels cannot be given mipmaps this way.
    bool mipmaps = false;
    // For raw pixels only: whether the caller's colour is premultiplied by its alpha. Images and
    // text always are; texture files never are (their layouts store straight colour).
    bool premultipliedAlpha = false;

    // --- Deep colour.
    // Image files only, with the Automatic layout: a picture of more than 8 bits a channel keeps
    // them. A 16-bit PNG or TIFF is uploaded as RGBA16, a Radiance HDR or OpenEXR picture as RGBA32F
    // (where the context cannot take the layout, as its comment in Enums.h says: RGBA16F, then
    // RGBA8888), premultiplied, turned upright, at its own size in the top-left corner of
    // power-of-two sides and halved while a side is past kMaxTextureSize, as without sizeToFit.
    // Asking for it with sizeToFit, or with a layout other than Automatic, is refused. Pictures of
    // 8 bits a channel load as they always have.
    bool keepDeepColour = false;
};

}  // namespace texture2d
