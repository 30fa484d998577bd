#pragma once
// The small enumerations of the texture class: pixel layouts, image orientations, text alignment.

#include <cstdint>

#include "Export.h"

namespace texture2d {

// How the pixels of a texture are laid out, as the caller hands them over.
enum Texture2DPixelFormat : int32_t {
    kTexture2DPixelFormat_Automatic = 0,    // choose from the image; the upload refuses it
    kTexture2DPixelFormat_RGBA8888 = 1,     // 4 bytes: R, G, B, A
    kTexture2DPixelFormat_RGBA4444 = 2,     // native 16-bit word: R 15-12, G 11-8, B 7-4, A 3-0
    kTexture2DPixelFormat_RGBA5551 = 3,     // native 16-bit word: R 15-11, G 10-6, B 5-1, A 0
    kTexture2DPixelFormat_RGB565 = 4,       // native 16-bit word: R 15-11, G 10-5, B 4-0
    kTexture2DPixelFormat_RGB888 = 5,       // 3 bytes: R, G, B
    kTexture2DPixelFormat_L8 = 6,           // 1 byte: luminance
    kTexture2DPixelFormat_A8 = 7,           // 1 byte: alpha
    kTexture2DPixelFormat_LA88 = 8,         // 2 bytes: luminance, alpha
    kTexture2DPixelFormat_RGB_PVRTC2 = 9,   // PVRTC blocks, 2 bits a pixel
    kTexture2DPixelFormat_RGB_PVRTC4 = 10,  // PVRTC blocks, 4 bits a pixel
    kTexture2DPixelFormat_RGBA_PVRTC2 = 11,
    kTexture2DPixelFormat_RGBA_PVRTC4 = 12,
    // Block-compressed layouts: 4x4 blocks of 8 or 16 bytes (ASTC: the named block, 16 bytes).
    // Uploaded as they are where the context samples them, decoded to RGBA8888 elsewhere; the
    // _SRGB forms hold sRGB-encoded colour.
    kTexture2DPixelFormat_ETC1_RGB8 = 13,
    kTexture2DPixelFormat_ETC2_RGB8 = 14,
    kTexture2DPixelFormat_ETC2_SRGB8 = 15,
    kTexture2DPixelFormat_ETC2_RGB8A1 = 16,
    kTexture2DPixelFormat_ETC2_SRGB8A1 = 17,
    kTexture2DPixelFormat_ETC2_RGBA8 = 18,
    kTexture2DPixelFormat_ETC2_SRGB8_ALPHA8 = 19,
    kTexture2DPixelFormat_EAC_R11 = 20,
    kTexture2DPixelFormat_EAC_RG11 = 21,
    kTexture2DPixelFormat_BC1_RGB = 22,
    kTexture2DPixelFormat_BC1_SRGB = 23,
    kTexture2DPixelFormat_BC1_RGBA = 24,
    kTexture2DPixelFormat_BC1_SRGB_ALPHA = 25,
    kTexture2DPixelFormat_BC2 = 26,
    kTexture2DPixelFormat_BC2_SRGB = 27,
    kTexture2DPixelFormat_BC3 = 28,
    kTexture2DPixelFormat_BC3_SRGB = 29,
    kTexture2DPixelFormat_BC4 = 30,
    kTexture2DPixelFormat_BC5 = 31,
    kTexture2DPixelFormat_BC7 = 32,
    kTexture2DPixelFormat_BC7_SRGB = 33,
    kTexture2DPixelFormat_ASTC_4x4 = 34,
    kTexture2DPixelFormat_ASTC_4x4_SRGB = 35,
    kTexture2DPixelFormat_ASTC_5x4 = 36,
    kTexture2DPixelFormat_ASTC_5x4_SRGB = 37,
    kTexture2DPixelFormat_ASTC_5x5 = 38,
    kTexture2DPixelFormat_ASTC_5x5_SRGB = 39,
    kTexture2DPixelFormat_ASTC_6x5 = 40,
    kTexture2DPixelFormat_ASTC_6x5_SRGB = 41,
    kTexture2DPixelFormat_ASTC_6x6 = 42,
    kTexture2DPixelFormat_ASTC_6x6_SRGB = 43,
    kTexture2DPixelFormat_ASTC_8x5 = 44,
    kTexture2DPixelFormat_ASTC_8x5_SRGB = 45,
    kTexture2DPixelFormat_ASTC_8x6 = 46,
    kTexture2DPixelFormat_ASTC_8x6_SRGB = 47,
    kTexture2DPixelFormat_ASTC_8x8 = 48,
    kTexture2DPixelFormat_ASTC_8x8_SRGB = 49,
    kTexture2DPixelFormat_ASTC_10x5 = 50,
    kTexture2DPixelFormat_ASTC_10x5_SRGB = 51,
    kTexture2DPixelFormat_ASTC_10x6 = 52,
    kTexture2DPixelFormat_ASTC_10x6_SRGB = 53,
    kTexture2DPixelFormat_ASTC_10x8 = 54,
    kTexture2DPixelFormat_ASTC_10x8_SRGB = 55,
    kTexture2DPixelFormat_ASTC_10x10 = 56,
    kTexture2DPixelFormat_ASTC_10x10_SRGB = 57,
    kTexture2DPixelFormat_ASTC_12x10 = 58,
    kTexture2DPixelFormat_ASTC_12x10_SRGB = 59,
    kTexture2DPixelFormat_ASTC_12x12 = 60,
    kTexture2DPixelFormat_ASTC_12x12_SRGB = 61,
    // sRGB-encoded colour, 4 bytes R, G, B, A (alpha linear) and 3 bytes R, G, B: RGBA8888 and
    // RGB888 that the driver decodes to linear light when sampling (TextureOptions::srgb).
    kTexture2DPixelFormat_SRGB8_ALPHA8 = 62,
    kTexture2DPixelFormat_SRGB8 = 63,
    // Deep colour, channels in this order, each little-endian: half floats (2 bytes a channel),
    // floats (4), the packed unsigned floats of one 32-bit word (red in its lowest bits; RGB9_E5:
    // three 9-bit mantissas, then the 5-bit exponent they share) and 16-bit unsigned normalised
    // integers. Uploaded as they are where the context takes them (desktop GL 3.0 and later, OpenGL
    // ES 3.0; RGBA32F filtered linearly needs OES_texture_float_linear there, RGBA16 and RGB16
    // need EXT_texture_norm16; OpenGL ES 2.0 takes RGBA16F and RGB16F with OES_texture_half_float,
    // filtered linearly with OES_texture_half_float_linear); elsewhere converted to the nearest layout the context takes
    // (RGBA16 and RGBA32F to RGBA16F, RGB16 to RGB16F, then RGBA8888, colour clamped to 0..1),
    // with one line through the failure sink, and the texture's pixelFormat() is the layout it
    // ended in.
    kTexture2DPixelFormat_RGBA16F = 64,
    kTexture2DPixelFormat_RGB16F = 65,
    kTexture2DPixelFormat_RG16F = 66,
    kTexture2DPixelFormat_R16F = 67,
    kTexture2DPixelFormat_RGBA32F = 68,
    kTexture2DPixelFormat_R11F_G11F_B10F = 69,
    kTexture2DPixelFormat_RGB9_E5 = 70,
    kTexture2DPixelFormat_RGBA16 = 71,
    kTexture2DPixelFormat_RGB16 = 72,
};

// The layout's name ("RGBA8888", "ETC2_RGBA8", "ASTC_6x6_SRGB", ...), or "Automatic"; null for a
// value that names no layout.
TEXTURE2D_API const char* texture2DPixelFormatName(Texture2DPixelFormat format);

// What a layout is, as the library's one table of layouts holds it.
struct Texture2DPixelFormatFacts {
    const char* name;             // as texture2DPixelFormatName answers
    bool compressed;              // blocks rather than pixels
    bool srgb;                    // colour stored sRGB-encoded
    bool alpha;                   // holds an alpha channel
    uint32_t blockWidth;          // 1 when uncompressed
    uint32_t blockHeight;         // 1 when uncompressed
    uint32_t bytesPerBlock;       // bytes a pixel when uncompressed
    uint32_t glInternalFormat;    // GL's name for it
    uint32_t vkFormat;            // Vulkan's, or 0 when it has none
};

// Null for Automatic and for a value that names no layout.
TEXTURE2D_API const Texture2DPixelFormatFacts* texture2DPixelFormatFacts(Texture2DPixelFormat format);

// Bytes one level of width x height pixels takes in `format`, as GL takes them: rows tightly
// packed, or whole blocks (PVRTC: at least two each way). 0 for no layout.
TEXTURE2D_API uint64_t texture2DLevelBytes(Texture2DPixelFormat format, uint32_t width,
                                           uint32_t height);

// The largest side of any picture, texture or level the library makes or reads.
inline constexpr uint32_t kTexture2DMaxSide = 16384;

// How a picture's stored pixels stand against upright, as image files record it.
enum class ImageOrientation : int32_t {
    Up = 0,
    Down = 1,          // turned half a turn
    Left = 2,          // turned a quarter counter-clockwise
    Right = 3,         // turned a quarter clockwise
    UpMirrored = 4,    // mirrored left to right
    DownMirrored = 5,  // mirrored top to bottom
    LeftMirrored = 6,
    RightMirrored = 7,
};

// Where each line of text sits within its rectangle. Natural (styled text only, Text.h): right for
// a right-to-left paragraph, left otherwise.
enum class TextAlignment : int32_t { Left = 0, Center = 1, Right = 2, Natural = 3 };

}  // namespace texture2d
