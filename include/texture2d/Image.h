#pragma once
// A decoded picture, to turn into textures: an opaque handle the library decodes for you.
// Every format of Image::formatNames(), told apart by content; the orientation the file stores
// (EXIF or TIFF tag, a TGA's origin, AVIF's rotation) is kept beside the pixels.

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

// What a picture file declares of its colour's encoding. PNG files say it: an sRGB chunk, an iCCP
// profile whose name says sRGB, or a gAMA of 1/2.2 (within 2%) are SRGB; another profile or gamma
// is Other. Other files are Unstated. Uploading as sRGB stays the caller's choice
// (TextureOptions::srgb).
enum class ImageColourSpace : int32_t { Unstated = 0, SRGB = 1, Other = 2 };

// What a handle keeps beside its 8-bit pixels: nothing more (Eight), or the picture in 16-bit
// channels (a 16-bit PNG or TIFF) or in floats (a Radiance HDR or OpenEXR picture), when it was
// made keeping deep colour.
enum class ImageDepth : int32_t { Eight = 0, Sixteen = 1, Float = 2 };

class TEXTURE2D_API Image {
public:
    // Null on failure, with the reason in *error. `path` is taken as given: absolute or relative to
    // the working directory.
    static std::shared_ptr<const Image> fromFile(const std::string& path, Error* error = nullptr);
    // The same, an SVG picture rasterised at `vectorSize` (TextureOptions::vectorSize says how).
    static std::shared_ptr<const Image> fromFile(const std::string& path, VectorSize vectorSize,
                                                 Error* error = nullptr);
    // As fromFile, and a 16-bit PNG or TIFF, a Radiance HDR or an OpenEXR picture also keeps its
    // depth (depth() says which), for initWithImageRef and convertImage with
    // TextureOptions::keepDeepColour. Its 8-bit pixels are the very ones fromFile decodes, so every
    // other use of the handle is as fromFile's; the picture is decoded twice and held twice. Other
    // pictures are fromFile's.
    static std::shared_ptr<const Image> fromFileKeepingDepth(const std::string& path,
                                                             Error* error = nullptr);
    // The bytes of an image file held in memory; they are not kept.
    static std::shared_ptr<const Image> fromMemory(const void* bytes, size_t size,
                                                   Error* error = nullptr);
    // The picture formats read, by name: "PNG", "JPEG", ... "TGA".
    static const std::vector<std::string>& formatNames();

    uint32_t width() const;
    uint32_t height() const;
    // The orientation stored in the file; Up when it stores none.
    ImageOrientation orientation() const;
    bool hasAlpha() const;
    ImageColourSpace colourSpace() const;
    ImageDepth depth() const;

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    struct Impl;  // the library's own
    const Impl& impl() const { return *impl_; }
    explicit Image(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace texture2d
