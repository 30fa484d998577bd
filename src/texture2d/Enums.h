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
};

// The layout's name ("RGBA8888", "RGB_PVRTC4", ...), or "Automatic"; null outside 0..12.
TEXTURE2D_API const char* texture2DPixelFormatName(Texture2DPixelFormat format);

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
