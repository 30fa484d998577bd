/*
 * Builds pictures from raw pixels and answers what their layout implies. The layout is the one
 * state behind the bit counts, alpha info and colour space, so these cannot disagree. fromPixels
 * copies a caller's rows into padded ones, premultiplies them where there is colour with alpha,
 * and passes the result to adopt, which checks size and stride before constructing the image.
 */
#include "raster/Image.h"

#include <cstring>

#include "raster/PixelRows.h"

namespace platform {

Image::Image(RawPixelLayout layout, size_t width, size_t height, std::unique_ptr<uint8_t[]> pixels,
             size_t bytesPerRow)
    : layout_(layout),
      width_(width),
      height_(height),
      pixels_(std::move(pixels)),
      bytesPerRow_(bytesPerRow) {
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
        // Alpha-only pixels have no colour, so colorSpace_ stays null and callers of colorSpace()
        // must allow for that.
        case RawPixelLayout::Alpha8:
            break;
    }
}

size_t Image::bitsPerComponent() const {
    // RGB555 answers 5 although its pixel takes 16 bits, so bits per pixel cannot be worked out
    // from this value.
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
    // Reached only for a value outside the enum; the switch has no default so that a compiler can
    // warn of an unhandled layout.
    return ImageAlphaInfo::None;
}

bool Image::hasAlpha() const {
    switch (alphaInfo()) {
        case ImageAlphaInfo::PremultipliedLast:
        case ImageAlphaInfo::PremultipliedFirst:
        case ImageAlphaInfo::Last:
        case ImageAlphaInfo::First:
        case ImageAlphaInfo::Only:
            return true;
        case ImageAlphaInfo::None:
        case ImageAlphaInfo::NoneSkipLast:
        case ImageAlphaInfo::NoneSkipFirst:
            break;
    }
    return false;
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
    // Rounds up to a multiple of 4: five RGB555 pixels take 10 bytes, and (10 + 3) with its low
    // two bits cleared gives 12.
    return (width * bytesPerPixel(layout) + 3) & ~size_t{3};
}

bool Image::sizeAllowed(size_t width, size_t height) {
    // The sides are tested before the product, so the multiplication only sees bounded values.
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

std::shared_ptr<Image> Image::adopt(RawPixelLayout layout, size_t width, size_t height,
                                    std::unique_ptr<uint8_t[]> pixels, size_t bytesPerRow) {
    // A row longer than needed is accepted if it is a multiple of 4. Premultiplication cannot be
    // checked here and is the caller's duty. On refusal the buffer is freed, since the parameter
    // owns it.
    if (!pixels || !sizeAllowed(width, height) || bytesPerRow < paddedBytesPerRow(layout, width) ||
        bytesPerRow % 4 != 0)
        return nullptr;
    return std::make_shared<Image>(layout, width, height, std::move(pixels), bytesPerRow);
}

std::shared_ptr<Image> Image::fromPixels(RawPixelLayout layout, size_t width, size_t height,
                                         const void* pixels, size_t bytesPerRow) {
    if (!pixels || !sizeAllowed(width, height)) return nullptr;
    const size_t rowBytes = width * bytesPerPixel(layout);
    if (bytesPerRow < rowBytes) return nullptr;
    const size_t stride = paddedBytesPerRow(layout, width);
    auto copy = pixelrows::allocate(stride * height);
    if (!copy) return nullptr;
    const auto* in = static_cast<const uint8_t*>(pixels);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = copy.get() + y * stride;
        std::memcpy(row, in + y * bytesPerRow, rowBytes);
        // Only rowBytes are read from each of the caller's rows, so the padding is filled with
        // zeros instead.
        std::memset(row + rowBytes, 0, stride - rowBytes);
        // Works on the copy, leaving the caller's pixels as they were; the remaining layouts have
        // no colour paired with alpha.
        if (layout == RawPixelLayout::RGBA8888) pixelrows::premultiplyRgba(row, width);
        if (layout == RawPixelLayout::GrayAlpha88) pixelrows::premultiplyGrayAlpha(row, width);
    }
    return adopt(layout, width, height, std::move(copy), stride);
}

}  // namespace platform
