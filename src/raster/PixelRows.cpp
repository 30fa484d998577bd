#include "raster/PixelRows.h"

#include <new>

#include "core/Log.h"
#include "raster/Image.h"

namespace platform::pixelrows {

void premultiplyRgba(uint8_t* row, size_t count) {
    for (size_t i = 0; i < count; ++i, row += 4) {
        const unsigned a = row[3];
        if (a == 255) continue;  // most pixels of most images
        row[0] = premultiply(row[0], a);
        row[1] = premultiply(row[1], a);
        row[2] = premultiply(row[2], a);
    }
}

void premultiplyGrayAlpha(uint8_t* row, size_t count) {
    for (size_t i = 0; i < count; ++i, row += 2) row[0] = premultiply(row[0], row[1]);
}

std::unique_ptr<uint8_t[]> allocate(size_t bytes) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]);
}

std::string sizeRefusal(size_t width, size_t height) {
    return format("image too large: %zu x %zu pixels (at most %zu a side and %zu pixels)", width,
                  height, kMaxImageSide, kMaxImagePixels);
}

}  // namespace platform::pixelrows
