#pragma once
// LayeredTexture: one GL texture of several images from a texture file: a cube map
// (GL_TEXTURE_CUBE_MAP), an array of 2D layers (GL_TEXTURE_2D_ARRAY) or a volume (GL_TEXTURE_3D),
// from KTX 1.1, KTX 2.0 or DDS files, in any layout of Enums.h the context samples as it is.
//
// Contexts: cube maps in OpenGL ES 2.0 and 3.x, desktop GL, and OpenGL ES 1.1 with
// GL_OES_texture_cube_map; arrays and volumes in OpenGL ES 3.x and desktop GL 3.0 and later
// (volumes also in OpenGL ES 2.0 with GL_OES_texture_3D). Elsewhere a load is refused with a line
// naming what the context lacks. Compressed layouts go to the driver as they are where it samples
// them; elsewhere, and always in a volume (GL holds blocks in no 3D texture), every face, layer or
// slice of every level is decoded in software to RGBA8888 as Texture2D decodes its blocks.
//
// Texture2D loads none of these files: it refuses them as it always has ("cube maps are not
// read"). This class in turn refuses a plain 2D file and names Texture2D.
//
// Failures, GL errors, threads and release across contexts are as Texture2D.h describes: one line
// through the failure sink, the reason in *error when asked, null; nothing thrown.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Enums.h"
#include "Error.h"
#include "Export.h"
#include "Options.h"

namespace texture2d {

enum class LayeredKind : int32_t {
    Cube = 1,  // six faces: +X, -X, +Y, -Y, +Z, -Z
    Array2D,   // layers of one size
    Volume,    // depth slices, halved with each level as the sides are
};

// "Cube", "Array2D", "Volume"; null for a value outside the enumeration.
TEXTURE2D_API const char* layeredKindName(LayeredKind kind);

class TEXTURE2D_API LayeredTexture {
public:
    ~LayeredTexture();
    LayeredTexture(const LayeredTexture&) = delete;
    LayeredTexture& operator=(const LayeredTexture&) = delete;

    // Level 0 of every face, layer or slice; with options.mipmaps every level the file holds (a
    // file of one uncompressed level gets generated ones). Sampling options as for Texture2D;
    // options for pictures, sRGB, straight alpha and dithering play no part.
    static std::shared_ptr<LayeredTexture> initWithTextureFile(const std::string& path,
                                                               const TextureOptions& options = {},
                                                               Error* error = nullptr);
    // The bytes of such a file held in memory; failure lines name it "from memory (N bytes)".
    static std::shared_ptr<LayeredTexture> initWithTextureFileData(
        const void* bytes, size_t size, const TextureOptions& options = {}, Error* error = nullptr);

    // The frames of an animated GIF, WebP or PNG picture as the layers of a 2D array, each
    // composed as a viewer shows it (a GIF or PNG frame drawn over, or for PNG in place of, what
    // the frames before it left, then disposed of as it asks; a WebP frame as libwebpdemux
    // composes it), RGBA8888 with colour premultiplied by alpha, the picture's top row at t = 0.
    // A still picture is an array of one layer. frameDelays() says how long each frame shows.
    static std::shared_ptr<LayeredTexture> initWithAnimatedPicture(
        const std::string& path, const TextureOptions& options = {}, Error* error = nullptr);

    // A cube map from pictures (any the library reads, turned upright): six of one square size,
    // in the order +X, -X, +Y, -Y, +Z, -Z; or one cross of six square faces, 4 x 3 faces
    // (+Y above -X, +Z, +X, -Z; -Y below +Z) or 3 x 4 (+Y above -X, +Z, +X; -Y and then -Z below
    // +Z, -Z turned half a turn, as such crosses store it). Each face's top row at t = 0, colour
    // premultiplied by alpha.
    static std::shared_ptr<LayeredTexture> initWithCubePictures(
        const std::vector<std::string>& paths, const TextureOptions& options = {},
        Error* error = nullptr);
    static std::shared_ptr<LayeredTexture> initWithCubeCross(const std::string& path,
                                                             const TextureOptions& options = {},
                                                             Error* error = nullptr);

    LayeredKind kind() const { return kind_; }
    // GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY or GL_TEXTURE_3D: what to bind name() to.
    unsigned int target() const;
    unsigned int name() const { return name_; }  // a GLuint
    Texture2DPixelFormat pixelFormat() const { return format_; }
    uint32_t pixelsWide() const { return width_; }
    uint32_t pixelsHigh() const { return height_; }
    uint32_t faces() const { return faces_; }    // 6 for a cube map, else 1
    uint32_t layers() const { return layers_; }  // an array's layers, else 1
    uint32_t depth() const { return depth_; }    // a volume's slices at level 0, else 1
    // Faces, layers or slices of level 0: what readTexelsRgba8 numbers its images by.
    uint32_t images() const { return faces_ * layers_ * depth_; }
    uint32_t mipmapLevels() const { return levels_; }
    uint32_t levelsSkipped() const { return levelsSkipped_; }  // the file's levels not uploaded
    bool premultipliedAlpha() const { return premultiplied_; }
    // Compressed blocks the driver holds decoded to RGBA8888 (pixelFormat() still names the
    // file's layout); false for blocks it holds as they are, and for uncompressed layouts.
    bool decodedInSoftware() const { return decoded_; }
    // An animated picture's frames: how long each shows, in milliseconds, as the file states it
    // (a GIF's hundredths of a second times ten). Empty for a texture file.
    const std::vector<uint32_t>& frameDelays() const { return frameDelays_; }

private:
    struct Upload;  // the loaders' shared half
    friend struct Upload;
    LayeredTexture() = default;

    unsigned int name_ = 0;
    LayeredKind kind_ = LayeredKind::Cube;
    Texture2DPixelFormat format_ = kTexture2DPixelFormat_RGBA8888;
    uint32_t width_ = 0, height_ = 0, faces_ = 1, layers_ = 1, depth_ = 1;
    uint32_t levels_ = 1, levelsSkipped_ = 0;
    bool premultiplied_ = false;
    bool decoded_ = false;
    std::vector<uint32_t> frameDelays_;
    const void* context_ = nullptr;  // the GL context the texture lives in
};

// One image of one level as the driver holds it, 8-bit RGBA, row 0 first: a cube map's face, an
// array's layer or a volume's slice (`image` from 0), attached to a framebuffer of its own and
// read. The framebuffer binding is put back. Empty, with NoContext, InvalidArgument (no such
// level or image), Unsupported (a layout no framebuffer can be made of: compressed blocks the
// driver holds as they are, luminance,
// alpha, deep colour; a context without framebuffer objects), GLError.
TEXTURE2D_API std::vector<uint8_t> readTexelsRgba8(const LayeredTexture& texture, uint32_t image,
                                                   uint32_t level = 0, Error* error = nullptr);

}  // namespace texture2d
