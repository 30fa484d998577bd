#pragma once
// Texture2D: one OpenGL ES 1.1 texture made from raw pixels in twelve layouts, from an image file
// or decoded image in any orientation, or from text; and drawn as a quad.
//
// Every texture belongs to the GL context that was current when it was made, and must be released
// while that context is current.

#include <GLES/gl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Geometry.h"
#include "platform/image/Image.h"
#include "platform/text/TextAlignment.h"

namespace platform {
class Font;
}

enum Texture2DPixelFormat : int32_t {
    kTexture2DPixelFormat_Automatic = 0,
    kTexture2DPixelFormat_RGBA8888 = 1,
    kTexture2DPixelFormat_RGBA4444 = 2,
    kTexture2DPixelFormat_RGBA5551 = 3,
    kTexture2DPixelFormat_RGB565 = 4,
    kTexture2DPixelFormat_RGB888 = 5,
    kTexture2DPixelFormat_L8 = 6,
    kTexture2DPixelFormat_A8 = 7,
    kTexture2DPixelFormat_LA88 = 8,
    kTexture2DPixelFormat_RGB_PVRTC2 = 9,
    kTexture2DPixelFormat_RGB_PVRTC4 = 10,
    kTexture2DPixelFormat_RGBA_PVRTC2 = 11,
    kTexture2DPixelFormat_RGBA_PVRTC4 = 12,
};

// The layout's name ("RGBA8888", "RGB_PVRTC4", ...), or "Automatic"; null outside 0..12.
const char* texture2DPixelFormatName(Texture2DPixelFormat format);

class Texture2D {
public:
    ~Texture2D();
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    // The designated initialiser: uploads `data` (tightly packed rows, row 0 first) as level 0 of a
    // new texture. Null, after "OpenGL error 0x%04X in %s" on standard output, when GL refuses it.
    // Throws platform::InternalInconsistencyException for a layout outside 1..12.
    static std::shared_ptr<Texture2D> initWithData(const void* data,
                                                   Texture2DPixelFormat pixelFormat,
                                                   platform::UInteger width,
                                                   platform::UInteger height, platform::Size size);

    std::string description() const;

    platform::Size contentSize() const { return _size; }
    Texture2DPixelFormat pixelFormat() const { return _format; }
    platform::UInteger pixelsWide() const { return _width; }
    platform::UInteger pixelsHigh() const { return _height; }
    GLuint name() const { return _name; }
    GLfloat maxS() const { return _maxS; }
    GLfloat maxT() const { return _maxT; }

    // --- Image: from a file or a decoded image.
    // `path` is absolute, or the name of a resource in the main bundle.
    // Images are fitted into at most this many pixels a side.
    static constexpr uint32_t kMaxTextureSize = 1024;

    static std::shared_ptr<Texture2D> initWithImagePath(const std::string& path);
    static std::shared_ptr<Texture2D> initWithImagePath(const std::string& path, bool sizeToFit);
    static std::shared_ptr<Texture2D> initWithImagePath(const std::string& path, bool sizeToFit,
                                                        Texture2DPixelFormat pixelFormat);
    static std::shared_ptr<Texture2D> initWithImageRef(const platform::Image* image,
                                                       platform::ImageOrientation orientation,
                                                       bool sizeToFit,
                                                       Texture2DPixelFormat pixelFormat);

    // The pixels an image becomes before the upload: oriented, fitted, drawn and repacked into
    // `pixelFormat` (chosen from the image for kTexture2DPixelFormat_Automatic). Needs no GL.
    // Nothing after "Failed creating BitmapContext" when no bitmap can be made; throws
    // platform::InternalInconsistencyException for a bad orientation or layout.
    struct ConvertedImage {
        std::unique_ptr<uint8_t[]> pixels;
        Texture2DPixelFormat pixelFormat;
        platform::UInteger pixelsWide;
        platform::UInteger pixelsHigh;
        platform::Size contentSize;
    };
    static std::optional<ConvertedImage> convertImage(const platform::Image& image,
                                                      platform::ImageOrientation orientation,
                                                      bool sizeToFit,
                                                      Texture2DPixelFormat pixelFormat);

    // --- Texture file: level 0 of a PVR (version 2 or 3) or KTX 1.1 file, uploaded in the layout
    // the file declares, its content size its size in pixels. `path` is absolute, or the name of a
    // resource in the main bundle. *levelsSkipped, when given, is how many smaller levels the file
    // held. Null after a line naming the file and the reason, or the upload's own failure line.
    static std::shared_ptr<Texture2D> initWithTextureFile(const std::string& path,
                                                          uint32_t* levelsSkipped = nullptr);

    // --- Text: white text on black, as a luminance texture.
    static std::shared_ptr<Texture2D> initWithString(const std::string* string,
                                                     platform::Size dimensions,
                                                     platform::TextAlignment alignment,
                                                     const std::string& fontName, float fontSize);
    static std::shared_ptr<Texture2D> initWithString(const std::string* string,
                                                     platform::Size dimensions,
                                                     platform::TextAlignment alignment,
                                                     const platform::Font* font);

    // --- Drawing: the caller has enabled GL_TEXTURE_2D and the vertex and texture-coordinate
    // arrays; afterwards the texture stays bound and the array pointers point at freed memory.
    void drawAtPoint(platform::Point point) const;
    void drawAtPoint(platform::Point point, GLfloat depth) const;
    void drawInRect(platform::Rect rect) const;
    void drawInRect(platform::Rect rect, GLfloat depth) const;
    // One draw outside the view volume; both matrices kept, the matrix mode left at projection.
    void preload() const;

private:
    Texture2D() = default;
    void draw(const GLfloat vertices[12]) const;

    GLuint _name = 0;
    platform::Size _size{};
    platform::UInteger _width = 0;
    platform::UInteger _height = 0;
    Texture2DPixelFormat _format = kTexture2DPixelFormat_Automatic;
    GLfloat _maxS = 0;
    GLfloat _maxT = 0;
};
