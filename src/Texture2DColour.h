#pragma once
// What an image's colour goes through after it is drawn and before it is packed, when the options
// ask for it: divided back out of its alpha (straight alpha), and reduced to a 16-bit layout
// through an ordered dither.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "formats/layouts/TextureLayouts.h"

namespace texture2d::colour {

// Premultiplied RGBA8 pixels to straight colour, in place: each colour byte c of alpha a becomes
// round(c * 255 / a), at most 255; alpha 0 stays transparent black.
void unpremultiplyRgba(uint8_t* rgba, size_t pixels);

// Drawn RGBA8 rows (width x height, top row first) to native 16-bit words of `channels` (RGB565,
// RGBA4444, RGBA5551), each channel rounded through the 8 x 8 Bayer threshold of its pixel's place
// rather than cut. `opaque`: the drawing holds no alpha, and every alpha field is set. Null when
// memory is short.
std::unique_ptr<uint8_t[]> ditherToWords(const uint8_t* rgba, uint32_t width, uint32_t height,
                                         const platform::PixelChannels& channels, bool opaque);

// One channel of 8 bits to `bits` bits at threshold `rank` (0 to 63 of the 8 x 8 pattern).
constexpr uint32_t ditherChannel(uint32_t value, uint32_t bits, uint32_t rank) {
    const uint32_t top = (1u << bits) - 1;
    // value * top / 255 plus a threshold of (2 rank + 1) / 128, floored: rounding on average.
    return (value * top * 128 + (2 * rank + 1) * 255) / (255 * 128);
}

}  // namespace texture2d::colour
