#pragma once
// A decoded, immutable picture: its size, how its pixels are held, and its colour space.
//
// Pixels are held in one of the RawPixelLayout forms, rows top first, each row padded to a multiple
// of 4 bytes so a rasteriser can read them in place. Images with alpha hold premultiplied colour:
// PNGs with alpha (RGBA, gray+alpha, or any tRNS) decode to premultiplied pixels and report
// ImageAlphaInfo::PremultipliedLast. What each layout reports:
//
//   layout        colour space   bits/component  bits/pixel  alpha info
//   RGBA8888      RGB            8               32          PremultipliedLast
//   RGBX8888      RGB            8               32          NoneSkipLast
//   RGB555        RGB            5               16          NoneSkipFirst
//   Gray8         gray           8               8           None
//   GrayAlpha88   gray           8               16          PremultipliedLast
//   Alpha8        none           8               8           Only

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Failure.h"
#include "raster/ColorSpace.h"
#include "texture2d/Enums.h"

namespace platform {

enum class ImageAlphaInfo : uint32_t {
    None = 0,
    PremultipliedLast = 1,
    PremultipliedFirst = 2,
    Last = 3,
    First = 4,
    NoneSkipLast = 5,
    NoneSkipFirst = 6,
    Only = 7,
};

// What a picture file says of its colour's encoding, with the values of the public
// texture2d::ImageColourSpace.
enum class DeclaredColour : int32_t { Unstated = 0, Srgb = 1, Other = 2 };

enum class ImageOrientation : int32_t {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

// Byte orders in memory: RGBA8888 is bytes R, G, B, A; RGBX8888 bytes R, G, B, ignored; RGB555 a
// native 16-bit word with bit 15 unused, R in bits 14-10, G 9-5, B 4-0; GrayAlpha88 bytes gray,
// alpha.
enum class RawPixelLayout { RGBA8888, RGBX8888, RGB555, Gray8, GrayAlpha88, Alpha8 };

// Refused before any pixel memory is allocated.
inline constexpr size_t kMaxImageSide = texture2d::kTexture2DMaxSide;
inline constexpr size_t kMaxImagePixels = size_t{64} << 20;

// The sides a picture is stored at, where it may be decoded smaller.
struct StoredSides {
    size_t width = 0;
    size_t height = 0;
};

class Image {
public:
    size_t width() const { return width_; }
    size_t height() const { return height_; }
    size_t bitsPerComponent() const;
    size_t bitsPerPixel() const;
    ImageAlphaInfo alphaInfo() const;
    // Whether the pixels carry alpha; an alpha-only image's do.
    bool hasAlpha() const;
    // Null for an alpha-only image.
    const ColorSpace* colorSpace() const { return colorSpace_.get(); }
    // The colour encoding the file declares (its decoder sets it); Unstated when it says nothing.
    DeclaredColour declaredColour() const { return declaredColour_; }
    void setDeclaredColour(DeclaredColour colour) { declaredColour_ = colour; }

    // PNG, JPEG, GIF, BMP, ICO, CUR, TIFF or WebP, told apart by their first bytes (the readers
    // are in formats/pictures, which defines these two; link zintra_formats). On failure:
    // null, a one-line reason in *error and its kind in *kind. The orientation comes from EXIF
    // data (JPEG, WebP, a PNG's eXIf chunk) or TIFF's Orientation tag; Up for everything else (and
    // on failure).
    static std::shared_ptr<Image> decodeFile(const std::string& path, std::string* error = nullptr,
                                             ImageOrientation* orientation = nullptr,
                                             FailureKind* kind = nullptr);
    static std::shared_ptr<Image> decodeMemory(const uint8_t* bytes, size_t size,
                                               std::string* error = nullptr,
                                               ImageOrientation* orientation = nullptr,
                                               FailureKind* kind = nullptr);
    // As decodeFile, for a picture that will be reduced to fit `fitSide` (its longer side at most
    // that) afterwards: a JPEG is decoded at the smallest of libjpeg's reduced scales that still
    // holds the sides it fits into, so that one past the caps is decoded in bounded memory and
    // refused only when even that is past them; other formats as decodeFile. *stored, when given,
    // gets the file's own sides.
    static std::shared_ptr<Image> decodeFileToFit(const std::string& path, uint32_t fitSide,
                                                  StoredSides* stored, std::string* error,
                                                  ImageOrientation* orientation, FailureKind* kind);

    // Copies raw pixels, rows of `bytesPerRow` bytes, top row first. RGBA8888 and GrayAlpha88 take
    // straight (not premultiplied) colour, as image files do; the image premultiplies it. Null when
    // a size is 0 or over the caps, `pixels` is null or `bytesPerRow` is short of one row.
    static std::shared_ptr<Image> fromPixels(RawPixelLayout layout, size_t width, size_t height,
                                             const void* pixels, size_t bytesPerRow);

    // For decoders: takes pixels already in the image's own form (padded rows, premultiplied).
    static std::shared_ptr<Image> adopt(RawPixelLayout layout, size_t width, size_t height,
                                        std::unique_ptr<uint8_t[]> pixels, size_t bytesPerRow);

    // How the pixels are held, for drawing them in place.
    RawPixelLayout pixelLayout() const { return layout_; }
    const uint8_t* pixels() const { return pixels_.get(); }
    size_t bytesPerRow() const { return bytesPerRow_; }

    // Bytes per pixel of a layout, and the padded row length an image uses for `width` pixels.
    static size_t bytesPerPixel(RawPixelLayout layout);
    static size_t paddedBytesPerRow(RawPixelLayout layout, size_t width);
    // Whether a width and height are within the caps (both non-zero).
    static bool sizeAllowed(size_t width, size_t height);

    Image(RawPixelLayout layout, size_t width, size_t height, std::unique_ptr<uint8_t[]> pixels,
          size_t bytesPerRow);

private:
    RawPixelLayout layout_;
    size_t width_;
    size_t height_;
    std::unique_ptr<uint8_t[]> pixels_;
    size_t bytesPerRow_;
    std::shared_ptr<ColorSpace> colorSpace_;
    DeclaredColour declaredColour_ = DeclaredColour::Unstated;
};

}  // namespace platform
