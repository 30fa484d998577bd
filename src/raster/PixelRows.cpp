/*
 * Scales colour samples by their pixel's alpha, in place and one row at a time, and supplies the
 * row buffers and refusal text that go with such work. Alpha itself is left as it was, so a second
 * pass over the same row would darken it again.
 */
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

void premultiplyRgba16(uint8_t* row, size_t count) {
    for (size_t i = 0; i < count; ++i, row += 8) {
        const uint32_t a = uint32_t{row[6]} | uint32_t{row[7]} << 8;
        if (a == 65535) continue;
        for (int c = 0; c < 3; ++c) {
            const uint32_t v = uint32_t{row[2 * c]} | uint32_t{row[2 * c + 1]} << 8;
            // Adding 32767, half the divisor rounded down, makes the division round to nearest: v
            // = 40000 with a = 32768 gives 20000.
            const auto p = static_cast<uint32_t>((uint64_t{v} * a + 32767) / 65535);
            row[2 * c] = static_cast<uint8_t>(p);
            row[2 * c + 1] = static_cast<uint8_t>(p >> 8);
        }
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
