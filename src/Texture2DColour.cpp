/*
 * Two independent passes over RGBA8 pixels: one rewrites the caller's buffer in place, the other
 * reads it and returns a new buffer of 16-bit words. The second picks its threshold by pixel
 * position from a fixed table, so equal input gives equal output. Neither keeps state between
 * calls.
 */
#include "Texture2DColour.h"

#include <new>

namespace texture2d::colour {
namespace {

// The 8 x 8 Bayer matrix: each value's rank among the 64 thresholds.
constexpr uint8_t kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

}  // namespace

void unpremultiplyRgba(uint8_t* rgba, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, rgba += 4) {
        const uint32_t a = rgba[3];
        if (a == 255) continue;
        for (int k = 0; k < 3; ++k) {
            // Adding a / 2 rounds to nearest: 64 at alpha 128 gives 16384 / 128 = 128. The test on
            // a avoids dividing by zero.
            const uint32_t c = a ? (rgba[k] * 255u + a / 2) / a : 0;
            // A colour above its alpha, such as 200 over 100, reaches 510 and would wrap without
            // the clamp.
            rgba[k] = static_cast<uint8_t>(c > 255 ? 255 : c);
        }
    }
}

std::unique_ptr<uint8_t[]> ditherToWords(const uint8_t* rgba, uint32_t width, uint32_t height,
                                         const platform::PixelChannels& channels, bool opaque) {
    const size_t pixels = size_t{width} * height;
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[pixels * 2]);
    if (!out) return nullptr;
    auto* words = reinterpret_cast<uint16_t*>(out.get());
    const platform::ChannelBits* alpha = channels.find(platform::PixelChannel::Alpha);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x, rgba += 4) {
            // The pattern repeats every 8 pixels. At 5 bits, 128 becomes 15 for ranks up to 27 and
            // 16 from 28.
            const uint32_t rank = kBayer8[y & 7][x & 7];
            const uint32_t a = !alpha   ? 0
                               : opaque ? (1u << alpha->bits) - 1
                                        : ditherChannel(rgba[3], alpha->bits, rank);
            uint32_t word = 0;
            // A colour channel's enum value is also its byte offset in the pixel.
            for (const platform::ChannelBits& f : channels.all()) {
                // One threshold for every channel of a pixel: the rounding keeps order, so a
                // premultiplied colour never comes out above its alpha of the same width.
                const uint32_t v =
                    f.channel == platform::PixelChannel::Alpha
                        ? a
                        : ditherChannel(rgba[static_cast<int>(f.channel)], f.bits, rank);
                word |= v << f.shift;
            }
            *words++ = static_cast<uint16_t>(word);
        }
    }
    return out;
}

}  // namespace texture2d::colour
