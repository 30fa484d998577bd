#pragma once
// Texture2D: one GL texture made from raw pixels or compressed blocks in any layout of Enums.h,
// from an image file or decoded image in any orientation, from a texture file, or from text; and
// drawn as a quad.
//
// Contexts: OpenGL ES 1.1, OpenGL ES 2.0 and 3.x, and desktop OpenGL (compatibility and core
// profiles). Every loader needs a context current on the calling thread; without one it answers
// null with ErrorKind::NoContext. A texture belongs to the context it was made in: released while
// another context (or none) is current, its name is deleted the next time the library is used with
// its own context current, never in another context.
//
// Failures: every loader answers null after one line through the failure sink (standard output by
// default, see Error.h) and, when asked, the reason in *error. No call throws.
//
// GL errors: a loader reads and clears any error the program's own GL calls left pending before
// it begins, so that such an error never makes a load fail; it is handed back by
// takePendingGLError() on the same thread.
//
// Threads: loading on several threads at once is safe, each thread with its own context current.
// One texture is used from one thread at a time. Image and Font handles may be shared between
// threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Enums.h"
#include "Error.h"
#include "Export.h"
#include "Font.h"
#include "Geometry.h"
#include "Image.h"
#include "Options.h"
#include "Text.h"

namespace texture2d {

class TEXTURE2D_API Texture2D {
public:
    ~Texture2D();
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    // --- Raw pixels: `data` holds tightly packed rows, row 0 (texture coordinate t = 0) first, in
    // `pixelFormat`; PVRTC data is width x height / 4 (2-bit) or / 2 (4-bit) bytes. Null after
    // "OpenGL error 0x%04X in %s" when GL refuses it, or a line naming a bad argument.
    static std::shared_ptr<Texture2D> initWithData(const void* data,
                                                   Texture2DPixelFormat pixelFormat, UInteger width,
                                                   UInteger height, Size size);
    static std::shared_ptr<Texture2D> initWithData(const void* data,
                                                   Texture2DPixelFormat pixelFormat, UInteger width,
                                                   UInteger height, Size size,
                                                   const TextureOptions& options,
                                                   Error* error = nullptr);

    std::string description() const;

    Size contentSize() const { return size_; }
    Texture2DPixelFormat pixelFormat() const { return format_; }
    UInteger pixelsWide() const { return width_; }
    UInteger pixelsHigh() const { return height_; }
    unsigned int name() const { return name_; }  // a GLuint
    float maxS() const { return maxS_; }
    float maxT() const { return maxT_; }
    // Whether the texels hold colour premultiplied by alpha (images and text do, unless the options
    // asked for straightAlpha; texture files as
    // they declare it, straight unless a KTX 2.0 descriptor or a PVR header says premultiplied;
    // raw pixels as the options declared).
    bool premultipliedAlpha() const { return premultiplied_; }
    // How many levels the texture holds: 1 without mipmaps.
    uint32_t mipmapLevels() const { return levels_; }
    // Image loads: the factor the upright picture was scaled by to fit the texture's largest side
    // (the classic rule's halvings, sizeToFit's stretch aside, or a Native picture's reduction); 1
    // when it kept its size, and for every other kind of texture.
    float imageScale() const { return imageScale_; }

    // --- Image files. `path` is absolute; a bare name ("sprite.png") is first looked up among the
    // main bundle's resources; anything else is taken relative to the working directory. Pictures
    // are turned upright, fitted into power-of-two sides of at most kMaxTextureSize and uploaded in
    // `pixelFormat` (chosen from the image for kTexture2DPixelFormat_Automatic). The options can
    // keep the picture's own sides instead, and pad by repeating its edges (Options.h).
    static constexpr uint32_t kMaxTextureSize = 1024;

    static std::shared_ptr<Texture2D> initWithImagePath(const std::string& path);
    static std::shared_ptr<Texture2D> initWithImagePath(const std::string& path, bool sizeToFit);
    static std::shared_ptr<Texture2D> initWithImagePath(const std::string& path, bool sizeToFit,
                                                        Texture2DPixelFormat pixelFormat);
    static std::shared_ptr<Texture2D> initWithImagePath(const std::string& path, bool sizeToFit,
                                                        Texture2DPixelFormat pixelFormat,
                                                        const TextureOptions& options,
                                                        Error* error = nullptr);
    // A decoded image drawn as if stored in `orientation` (its own is image->orientation()).
    static std::shared_ptr<Texture2D> initWithImageRef(const Image* image,
                                                       ImageOrientation orientation, bool sizeToFit,
                                                       Texture2DPixelFormat pixelFormat);
    static std::shared_ptr<Texture2D> initWithImageRef(const Image* image,
                                                       ImageOrientation orientation, bool sizeToFit,
                                                       Texture2DPixelFormat pixelFormat,
                                                       const TextureOptions& options,
                                                       Error* error = nullptr);

    // The pixels an image becomes before the upload: oriented, fitted, drawn and repacked. Needs no
    // GL context.
    struct ConvertedImage {
        std::unique_ptr<uint8_t[]> pixels;
        Texture2DPixelFormat pixelFormat;
        UInteger pixelsWide;
        UInteger pixelsHigh;
        Size contentSize;
        float imageScale = 1.0f;  // as Texture2D::imageScale()
    };
    static std::optional<ConvertedImage> convertImage(const Image& image,
                                                      ImageOrientation orientation, bool sizeToFit,
                                                      Texture2DPixelFormat pixelFormat,
                                                      Error* error = nullptr);
    // With the options' picture size, padding and colour choices (srgb, straightAlpha, dither; the
    // sampling options play no part): what initWithImageRef with those options would upload.
    // Without a context a Native picture keeps its sides up to maxSide (or kTexture2DMaxSide).
    static std::optional<ConvertedImage> convertImage(const Image& image,
                                                      ImageOrientation orientation, bool sizeToFit,
                                                      Texture2DPixelFormat pixelFormat,
                                                      const TextureOptions& options,
                                                      Error* error = nullptr);

    // --- Texture files: PVR (version 2 or 3), KTX 1.1 or 2.0, DDS or PKM, in any layout of
    // Enums.h, uploaded as the file declares it, its content size its size in pixels. Level 0 only,
    // unless the options ask for mipmaps: then every level the file holds. *levelsSkipped, when
    // given, is how many of the file's smaller levels were left out.
    static std::shared_ptr<Texture2D> initWithTextureFile(const std::string& path,
                                                          uint32_t* levelsSkipped = nullptr);
    static std::shared_ptr<Texture2D> initWithTextureFile(const std::string& path,
                                                          const TextureOptions& options,
                                                          Error* error = nullptr,
                                                          uint32_t* levelsSkipped = nullptr);
    // The bytes of a texture file held in memory (any of the containers above, told apart by
    // content), loaded as initWithTextureFile loads the file; they are not kept. Failure lines
    // name it "from memory (N bytes)".
    static std::shared_ptr<Texture2D> initWithTextureFileData(const void* bytes, size_t size,
                                                              uint32_t* levelsSkipped = nullptr);
    static std::shared_ptr<Texture2D> initWithTextureFileData(const void* bytes, size_t size,
                                                              const TextureOptions& options,
                                                              Error* error = nullptr,
                                                              uint32_t* levelsSkipped = nullptr);

    // --- Text: white text on black as a luminance texture, wrapped at line-break opportunities
    // within `dimensions`, each line aligned as asked; lines that do not fit are cut off.
    static std::shared_ptr<Texture2D> initWithString(const std::string* string, Size dimensions,
                                                     TextAlignment alignment,
                                                     const std::string& fontName, float fontSize);
    static std::shared_ptr<Texture2D> initWithString(const std::string* string, Size dimensions,
                                                     TextAlignment alignment,
                                                     const std::string& fontName, float fontSize,
                                                     const TextureOptions& options,
                                                     Error* error = nullptr);
    static std::shared_ptr<Texture2D> initWithString(const std::string* string, Size dimensions,
                                                     TextAlignment alignment, const Font* font);
    static std::shared_ptr<Texture2D> initWithString(const std::string* string, Size dimensions,
                                                     TextAlignment alignment, const Font* font,
                                                     const TextureOptions& options,
                                                     Error* error = nullptr);
    // Styled text (Text.h): in the style's kind and colours, any script in its own direction, and
    // in *fit, when given, how much of the string the texture holds. Any alignment, Natural too.
    static std::shared_ptr<Texture2D> initWithString(const std::string* string, Size dimensions,
                                                     TextAlignment alignment, const Font* font,
                                                     const TextStyle& style,
                                                     const TextureOptions& options = {},
                                                     TextFit* fit = nullptr,
                                                     Error* error = nullptr);

    // --- Drawing, as a quad with the content's corners at the texture's content coordinates.
    // OpenGL ES 1.1: the caller has enabled GL_TEXTURE_2D and the vertex and texture-coordinate
    // arrays; the current matrices apply, and a given transform is multiplied onto the model-view
    // matrix for the draw. Afterwards the texture stays bound and the array pointers point at
    // freed memory. Other contexts: the library draws with its own small shader program (made once
    // per context) and the given transform (column-major 4x4; identity when null) from the quad's
    // coordinates to clip space, and puts back the program, buffer, vertex-array and texture
    // bindings it changed. Blending is the caller's in every context.
    void drawAtPoint(Point point) const;
    void drawAtPoint(Point point, float depth) const;
    void drawAtPoint(Point point, float depth, const float* transform) const;
    void drawInRect(Rect rect) const;
    void drawInRect(Rect rect, float depth) const;
    void drawInRect(Rect rect, float depth, const float* transform) const;
    // One draw outside the view volume; both matrices kept, the matrix mode left at projection
    // (OpenGL ES 1.1). Elsewhere a draw outside clip space.
    void preload() const;

private:
    struct FileUpload;  // the texture file loaders' shared half
    friend struct FileUpload;
    Texture2D() = default;
    void draw(const float vertices[12], const float* transform) const;

    unsigned int name_ = 0;
    Size size_{};
    UInteger width_ = 0;
    UInteger height_ = 0;
    Texture2DPixelFormat format_ = kTexture2DPixelFormat_Automatic;
    float maxS_ = 0;
    float maxT_ = 0;
    bool premultiplied_ = false;
    uint32_t levels_ = 1;
    const void* context_ = nullptr;  // the GL context the texture lives in
    int32_t kind_ = 0;               // and its kind, which decides how to draw
    float imageScale_ = 1.0f;        // an image load's scale
};

// The GL error the program's own calls had left pending when the library last began a call on
// this thread, taken out of GL's queue so that it could not spoil the load; GL_NO_ERROR (0) when
// none. Reading it clears it.
TEXTURE2D_API unsigned int takePendingGLError();

}  // namespace texture2d
