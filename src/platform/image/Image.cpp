/*
 * Picks a decoder by an image's leading bytes and holds the decoded pixels in an immutable Image.
 * decodeFile tests the head of the file first: a PNG is decoded from the open file, while the
 * other formats are read whole and passed to decodeMemory, which runs the same table again.
 * fromPixels builds its own padded, premultiplied copy and ends in adopt, which checks size and
 * stride. The constructor checks nothing, so new pixels should come in through adopt.
 */
#include "platform/image/Image.h"

#include <cstring>

#include "platform/image/BmpDecoder.h"
#include "platform/image/FileBytes.h"
#include "platform/image/GifDecoder.h"
#include "platform/image/JpegDecoder.h"
#include "platform/image/PixelRows.h"
#include "platform/image/PngDecoder.h"
#include "platform/image/TiffDecoder.h"
#include "platform/image/WebpDecoder.h"

namespace platform {
namespace {

// Recognised by their first bytes, whatever the file is called.
struct Format {
    // Called with whatever size the caller has, so each test must check the length itself before
    // it reads a byte.
    bool (*matches)(const uint8_t* bytes, size_t size);
    std::shared_ptr<Image> (*decode)(const uint8_t* bytes, size_t size, std::string* error,
                                     ImageOrientation* orientation);
};

// clang-format off
constexpr Format kFormats[] = {
    {hasPngSignature, decodePng},
    {hasJpegSignature, decodeJpeg},
    {hasGifSignature, decodeGif},
    {hasBmpSignature, decodeBmp},
    {hasIcoSignature, decodeIco},
    {hasTiffSignature, decodeTiff},
    {hasWebpSignature, decodeWebp},
};
// clang-format on

// Enough for every signature above, and for a PNG's size in its first chunk.
constexpr size_t kSignatureBytes = 24;

// Tries the table in order and the first match wins. The result points into kFormats, so it stays
// valid and is not freed.
const Format* recognise(const uint8_t* bytes, size_t size) {
    for (const Format& format : kFormats)
        if (format.matches(bytes, size)) return &format;
    return nullptr;
}

constexpr const char* kUnknownFormat = "not a PNG, JPEG, GIF, BMP, ICO, CUR, TIFF or WebP image";

}  // namespace

Image::Image(RawPixelLayout layout, size_t width, size_t height, std::unique_ptr<uint8_t[]> pixels,
             size_t bytesPerRow)
    : layout_(layout),
      width_(width),
      height_(height),
      pixels_(std::move(pixels)),
      bytesPerRow_(bytesPerRow) {
    // The colour space follows from the layout alone. Alpha8 has no colour, so its pointer stays
    // null and callers of colorSpace() must allow for that.
    switch (layout) {
        case RawPixelLayout::RGBA8888:
        case RawPixelLayout::RGBX8888:
        case RawPixelLayout::RGB555:
            colorSpace_ = ColorSpace::createDeviceRGB();
            break;
        case RawPixelLayout::Gray8:
        case RawPixelLayout::GrayAlpha88:
            colorSpace_ = ColorSpace::createDeviceGray();
            break;
        case RawPixelLayout::Alpha8:
            break;
    }
}

size_t Image::bitsPerComponent() const {
    return layout_ == RawPixelLayout::RGB555 ? 5 : 8;
}

size_t Image::bitsPerPixel() const {
    return bytesPerPixel(layout_) * 8;
}

ImageAlphaInfo Image::alphaInfo() const {
    switch (layout_) {
        case RawPixelLayout::RGBA8888:
        case RawPixelLayout::GrayAlpha88:
            return ImageAlphaInfo::PremultipliedLast;
        case RawPixelLayout::RGBX8888:
            return ImageAlphaInfo::NoneSkipLast;
        case RawPixelLayout::RGB555:
            return ImageAlphaInfo::NoneSkipFirst;
        case RawPixelLayout::Gray8:
            return ImageAlphaInfo::None;
        case RawPixelLayout::Alpha8:
            return ImageAlphaInfo::Only;
    }
    // The switch covers each enumerator, so only a value outside the enum gets here.
    return ImageAlphaInfo::None;
}

size_t Image::bytesPerPixel(RawPixelLayout layout) {
    switch (layout) {
        case RawPixelLayout::RGBA8888:
        case RawPixelLayout::RGBX8888:
            return 4;
        case RawPixelLayout::RGB555:
        case RawPixelLayout::GrayAlpha88:
            return 2;
        case RawPixelLayout::Gray8:
        case RawPixelLayout::Alpha8:
            return 1;
    }
    return 4;
}

size_t Image::paddedBytesPerRow(RawPixelLayout layout, size_t width) {
    // Adding 3 and clearing the low two bits rounds up to a multiple of 4: three RGB555 pixels
    // take 6 bytes, 6 + 3 = 9, which becomes 8. The sum is unchecked, so callers here test
    // sizeAllowed first.
    return (width * bytesPerPixel(layout) + 3) & ~size_t{3};
}

bool Image::sizeAllowed(size_t width, size_t height) {
    // The side limits come before the product, so it is at most 16384 * 16384 and cannot wrap. The
    // pixel cap still matters: 16384 by 4096 just fits, 16384 by 4097 does not.
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

std::shared_ptr<Image> Image::adopt(RawPixelLayout layout, size_t width, size_t height,
                                    std::unique_ptr<uint8_t[]> pixels, size_t bytesPerRow) {
    // A stride longer than needed is accepted if it is a multiple of 4. On refusal the pixels are
    // freed, since this function already owns them.
    if (!pixels || !sizeAllowed(width, height) || bytesPerRow < paddedBytesPerRow(layout, width) ||
        bytesPerRow % 4 != 0)
        return nullptr;
    return std::make_shared<Image>(layout, width, height, std::move(pixels), bytesPerRow);
}

std::shared_ptr<Image> Image::fromPixels(RawPixelLayout layout, size_t width, size_t height,
                                         const void* pixels, size_t bytesPerRow) {
    if (!pixels || !sizeAllowed(width, height)) return nullptr;
    const size_t rowBytes = width * bytesPerPixel(layout);
    // The source rows need no padding: a Gray8 row of 5 pixels may be 5 bytes long here and
    // becomes 8 in the copy.
    if (bytesPerRow < rowBytes) return nullptr;
    const size_t stride = paddedBytesPerRow(layout, width);
    auto copy = pixelrows::allocate(stride * height);
    if (!copy) return nullptr;
    const auto* in = static_cast<const uint8_t*>(pixels);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = copy.get() + y * stride;
        std::memcpy(row, in + y * bytesPerRow, rowBytes);
        // Clears the padding so that it holds known bytes. Premultiplying then works on the copy,
        // leaving the caller's pixels unchanged.
        std::memset(row + rowBytes, 0, stride - rowBytes);
        if (layout == RawPixelLayout::RGBA8888) pixelrows::premultiplyRgba(row, width);
        if (layout == RawPixelLayout::GrayAlpha88) pixelrows::premultiplyGrayAlpha(row, width);
    }
    return adopt(layout, width, height, std::move(copy), stride);
}

std::shared_ptr<Image> Image::decodeMemory(const uint8_t* bytes, size_t size, std::string* error,
                                           ImageOrientation* orientation) {
    // Set before any early return, so a failure still leaves a defined value.
    if (orientation) *orientation = ImageOrientation::Up;
    if (!bytes || size == 0) {
        if (error) *error = "no data";
        return nullptr;
    }
    const Format* format = recognise(bytes, size);
    if (format) return format->decode(bytes, size, error, orientation);
    if (error) *error = kUnknownFormat;
    return nullptr;
}

std::shared_ptr<Image> Image::decodeFile(const std::string& path, std::string* error,
                                         ImageOrientation* orientation) {
    if (orientation) *orientation = ImageOrientation::Up;
    RecognisedFile opened = openRecognisedFile(
        path, kSignatureBytes,
        [](const uint8_t* bytes, size_t size) { return recognise(bytes, size) != nullptr; },
        kUnknownFormat, error);
    if (!opened.file) return nullptr;
    // A PNG is decoded as it is read, so skipped chunks of any size cost nothing. The other
    // decoders take the whole file in memory.
    if (hasPngSignature(opened.head.data(), opened.head.size()))
        return decodePngFile(*opened.file, opened.head, error, orientation);
    // Gives up `opened`, so the PNG branch, which needs its file and head, has to come first.
    const FileBytes file = readRest(std::move(opened), error);
    if (!file.bytes) return nullptr;
    return decodeMemory(file.bytes.get(), file.size, error, orientation);
}

}  // namespace platform
