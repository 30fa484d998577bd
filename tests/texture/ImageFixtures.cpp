/*
 * Adapts the tests' pixel rows to the shared imagetest encoders and builds the test pictures. The
 * PNG, JPEG and EXIF functions fix the options these tests rely on, full chroma and little-endian
 * tags among them. An upright picture goes through storedForExif, and its result can then be
 * encoded with a matching EXIF payload. Nothing is shared between calls.
 */
#include "ImageFixtures.h"

#include <cstdlib>

namespace texturetest {

std::vector<uint8_t> encodePng(int width, int height, const std::vector<Rgba>& pixels) {
    imagetest::PngOptions options;
    options.width = width;
    options.height = height;
    // Reads the Rgba array as a flat run of bytes, four to a pixel, so Rgba must stay four packed
    // uint8_t.
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
    return imagetest::encodePng(options, std::vector<uint8_t>(bytes, bytes + pixels.size() * 4));
}

std::vector<uint8_t> encodeJpeg(int width, int height, const std::vector<uint8_t>& rgb, int quality,
                                const std::vector<uint8_t>& app1) {
    return imagetest::encodeJpeg(width, height, 3, rgb, quality, app1, /*fullChroma=*/true);
}

std::vector<uint8_t> exifOrientationPayload(uint16_t value) {
    return imagetest::exifPayload(value, /*bigEndian=*/false);
}

std::vector<Rgba> quarters(int width, int height, const std::array<Rgba, 4>& colours) {
    std::vector<Rgba> out;
    // Integer halves: an odd side gives its extra row or column to the bottom or right blocks.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.push_back(colours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)]);
    return out;
}

Picture storedForExif(const Picture& upright, int exifValue) {
    const int w = upright.width, h = upright.height;
    const bool swaps = exifValue >= 5;
    Picture stored{swaps ? h : w, swaps ? w : h, {}};
    for (int y = 0; y < stored.height; ++y) {
        for (int x = 0; x < stored.width; ++x) {
            // Where stored pixel (x, y) shows in the upright picture.
            int u = x, v = y;
            // For value 6 and a 30 x 40 upright picture, the stored one is 40 x 30 and its pixel
            // (0, 0) comes from (29, 0), the upright top-right corner.
            switch (exifValue) {
                case 2:
                    u = w - 1 - x;
                    break;
                case 3:
                    u = w - 1 - x, v = h - 1 - y;
                    break;
                case 4:
                    v = h - 1 - y;
                    break;
                case 5:
                    u = y, v = x;
                    break;
                case 6:
                    u = w - 1 - y, v = x;
                    break;
                case 7:
                    u = w - 1 - y, v = h - 1 - x;
                    break;
                case 8:
                    u = y, v = h - 1 - x;
                    break;
                default:
                    break;
            }
            stored.pixels.push_back(upright.pixels[size_t(v) * size_t(w) + size_t(u)]);
        }
    }
    return stored;
}

}  // namespace texturetest
