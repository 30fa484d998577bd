// From a small raw image to the pixels a texture would be made of, without GL: orientation,
// fitting, the 1024 limit, drawing and repacking, for every layout. The first bytes choose the
// raw layout, the size, the orientation, fitting and the texture layout; the rest are pixels.
#include <cstdio>
#include <vector>

#include "Texture2DSupport.h"
#include "raster/Image.h"

using texture2d::Texture2D;
using texture2d::Texture2DPixelFormat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    static const platform::RawPixelLayout layouts[] = {
        platform::RawPixelLayout::RGBA8888,    platform::RawPixelLayout::RGBX8888,
        platform::RawPixelLayout::RGB555,      platform::RawPixelLayout::Gray8,
        platform::RawPixelLayout::GrayAlpha88, platform::RawPixelLayout::Alpha8};
    const auto layout = layouts[data[0] % 6];
    // Sizes up to 2047 a side exercise the halving; the pixels repeat to fill the image.
    const size_t width = 1 + ((data[1] | (data[2] & 0x07) << 8)),
                 height = 1 + (data[3] | (data[2] >> 3 & 0x07) << 8);
    const auto orientation = static_cast<platform::ImageOrientation>(data[4] % 8);
    const bool fit = data[5] & 1;
    const auto format = static_cast<Texture2DPixelFormat>((data[5] >> 1) % 9);  // 0..8
    data += 6;
    size -= 6;
    if (width * height > (1u << 20)) return 0;  // keep each run quick

    const size_t bpp = platform::Image::bytesPerPixel(layout);
    std::vector<uint8_t> pixels(width * height * bpp);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = size ? data[i % size] : static_cast<uint8_t>(i);
    auto image = platform::Image::fromPixels(layout, width, height, pixels.data(), width * bpp);
    if (!image) return 0;
    auto converted = texture2d::detail::convertImage(*image, orientation, fit, format, nullptr);
    if (!converted) return 0;
    if (converted->pixelsWide > Texture2D::kMaxTextureSize ||
        converted->pixelsHigh > Texture2D::kMaxTextureSize)
        __builtin_trap();
    if (!(converted->contentSize.width <= static_cast<float>(converted->pixelsWide) &&
          converted->contentSize.height <= static_cast<float>(converted->pixelsHigh)))
        __builtin_trap();
    return 0;
}
