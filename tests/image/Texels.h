#pragma once
// Reads back one pixel of a decoded image as R, G, B, A (as stored: colour premultiplied), for the
// format tests to compare with the pattern they encoded.

#include <array>
#include <cstdint>
#include <cstring>

#include "raster/Image.h"

namespace imagetest {

inline std::array<uint8_t, 4> texel(const platform::Image& image, size_t x, size_t y) {
    using L = platform::RawPixelLayout;
    const uint8_t* p = image.pixels() + y * image.bytesPerRow() +
                       x * platform::Image::bytesPerPixel(image.pixelLayout());
    switch (image.pixelLayout()) {
        case L::RGBA8888:
            return {p[0], p[1], p[2], p[3]};
        case L::RGBX8888:
            return {p[0], p[1], p[2], 255};
        case L::RGB555: {
            uint16_t v = 0;
            std::memcpy(&v, p, 2);
            auto five = [](unsigned c) { return uint8_t((c * 255 + 15) / 31); };
            return {five(v >> 10 & 31), five(v >> 5 & 31), five(v & 31), 255};
        }
        case L::Gray8:
            return {p[0], p[0], p[0], 255};
        case L::GrayAlpha88:
            return {p[0], p[0], p[0], p[1]};
        case L::Alpha8:
            return {0, 0, 0, p[0]};
    }
    return {};
}

}  // namespace imagetest
