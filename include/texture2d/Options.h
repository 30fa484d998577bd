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

// The sides an SVG picture is rasterised at: 0 x 0 for its own size (its width and height, else
// its viewBox, at 96 pixels an inch), reduced to 2048 on its longer side; one side 0 for that side
// from the picture's proportions. Sides over kTexture2DMaxSide or 64 Mi pixels are refused. Other
// pictures take no notice of it.
struct VectorSize {
    uint32_t width = 0;
    uint32_t height = 0;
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

    // --- Picture sizes and padding (image loads and convertImage only; ignored elsewhere).
    // PowerOfTwo: the classic rule, power-of-two sides of at most Texture2D::kMaxTextureSize.
    // Native: the upright picture's own sides, powers of two or not, where the context takes them
    // (OpenGL ES 2.0 and later, desktop GL, OpenGL ES 1.1 with GL_OES_texture_npot); elsewhere one
    // failure line says so and the classic rule applies. sizeToFit has nothing to do then.
    enum class ImageSize : int32_t { PowerOfTwo = 0, Native = 1 };
    ImageSize imageSize = ImageSize::PowerOfTwo;
    // Native only: the largest side the texture may have; 0 for GL's own largest (no limit but
    // kTexture2DMaxSide for convertImage, which has no context). A picture with a longer side is
    // reduced to fit by averaging the area each texel covers, and the scale applied is reported
    // (Texture2D::imageScale, ConvertedImage::imageScale). Never larger than GL's largest side.
    uint32_t maxSide = 0;
    // PowerOfTwo without sizeToFit, where the picture is smaller than its texture: what the
    // texels beyond it hold. TransparentBlack as always; ExtendEdges repeats the picture's right
    // column rightwards and its bottom row downwards (the corner too), so that a scaled draw with
    // ClampToEdge does not fade the picture's edges.
    enum class Padding : int32_t { TransparentBlack = 0, ExtendEdges = 1 };
    Padding padding = Padding::TransparentBlack;

    // --- Colour encoding: sRGB uploads, straight alpha, dithering.
    // sRGB: the colour is sRGB-encoded and the driver decodes it to linear light when sampling.
    // For images (uploaded as kTexture2DPixelFormat_SRGB8_ALPHA8, or _SRGB8 where the layout asked
    // for or chosen has no alpha) and raw RGBA8888 or RGB888 pixels; a layout already sRGB (a
    // texture file's) goes as it is, and any other is refused. Taken where the context has sRGB
    // textures: OpenGL ES 3, desktop GL, GL_EXT_sRGB in OpenGL ES 2.0 and 1.1; refused elsewhere.
    // Image::colourSpace() says what a PNG file declares.
    bool srgb = false;
    // Images and text: colour not premultiplied by alpha (premultipliedAlpha() answers false).
    // Images are still drawn premultiplied and divided back, so a texel of alpha a keeps about
    // 8 bits x a of its colour; fully transparent texels are transparent black.
    bool straightAlpha = false;
    // Images: colour reduced to RGB565, RGBA4444 or RGBA5551 is dithered with an 8 x 8 ordered
    // (Bayer) pattern, rounded rather than cut, instead of losing its low bits. Deterministic: the
    // same picture gives the same texels. Other layouts are untouched.
    bool dither = false;

    // --- Deep colour.
    // Image files only, with the Automatic layout: a picture of more than 8 bits a channel keeps
    // them. A 16-bit PNG, TIFF, PSD or portable map, a 10 or 12-bit AVIF or HEIC or a deeper
    // integer JPEG XL is uploaded as RGBA16, a Radiance HDR, OpenEXR, PFM or floating-point JPEG XL picture as
    // RGBA32F (where the context cannot take the layout, as its comment in Enums.h says: RGBA16F,
    // then RGBA8888), premultiplied, turned upright, at its own size in the top-left corner of
    // power-of-two sides and halved while a side is past kMaxTextureSize, as without sizeToFit.
    // Asking for it with sizeToFit, or with a layout other than Automatic, is refused. Pictures of
    // 8 bits a channel load as they always have (an SVG at vectorSize).
    bool keepDeepColour = false;

    // --- SVG pictures (image loads): the sides they are rasterised at, before any other sizing.
    VectorSize vectorSize;
};

}  // namespace texture2d
