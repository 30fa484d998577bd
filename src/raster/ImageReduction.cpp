/*
 * Works out the sides a picture keeps under a limit and shrinks it to given sides by area
 * averaging. areaAverage reads one source row at a time as bytes, spreads it over the new columns
 * in `across`, then adds that row, weighted by its vertical overlap, into `down`. When a new row
 * is fully covered, its sums are divided, rounded and written, and `down` starts again from zero.
 */
#include "raster/ImageReduction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace platform {

FittedSides fitSides(uint32_t width, uint32_t height, uint32_t largestSide) {
    largestSide = std::max<uint32_t>(largestSide, 1);
    if (width <= largestSide && height <= largestSide) return {width, height, 1.0f};
    const bool wide = width >= height;
    const double longer = wide ? width : height, shorter = wide ? height : width;
    const double scale = largestSide / longer;
    // 300 x 200 under 100 gives 200 / 3 = 66.7, so 67. The lower bound keeps a very thin picture
    // from losing a side: 1000 x 2 under 100 would round 0.2 to 0.
    const auto other = static_cast<uint32_t>(
        std::clamp(std::floor(shorter * scale + 0.5), 1.0, static_cast<double>(largestSide)));
    return {wide ? largestSide : other, wide ? other : largestSide, static_cast<float>(scale)};
}

namespace {

// One row of the image as bytes, one a channel: RGB555 words spread to four bytes.
void readRow(const Image& image, size_t y, uint8_t* out) {
    const uint8_t* row = image.pixels() + y * image.bytesPerRow();
    if (image.pixelLayout() != RawPixelLayout::RGB555) {
        std::memcpy(out, row, image.width() * Image::bytesPerPixel(image.pixelLayout()));
        return;
    }
    // Repeating the top bits at the bottom makes the range reach both ends: 31 becomes 248 | 7 =
    // 255, and 0 stays 0.
    const auto widen = [](uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); };
    for (size_t x = 0; x < image.width(); ++x, out += 4) {
        uint16_t word;
        std::memcpy(&word, row + 2 * x, 2);
        out[0] = widen((word >> 10) & 31);
        out[1] = widen((word >> 5) & 31);
        out[2] = widen(word & 31);
        out[3] = 255;
    }
}

}  // namespace

// Exact in whole units: a source pixel spans `to` units along an axis of `from` pixels, a new
// pixel `from` units, so every overlap is a whole number and the sums are exact in a double
// (at most 255 x width x height, far below 2^53).
std::shared_ptr<Image> areaAverage(const Image& image, uint32_t width, uint32_t height) {
    const size_t sw = image.width(), sh = image.height();
    if (width == 0 || height == 0 || width > sw || height > sh) return nullptr;
    const RawPixelLayout layout = image.pixelLayout() == RawPixelLayout::RGB555
                                      ? RawPixelLayout::RGBX8888
                                      : image.pixelLayout();
    const size_t channels = Image::bytesPerPixel(layout);
    const size_t outRow = Image::paddedBytesPerRow(layout, width);
    // The trailing () zeroes the buffer, which leaves the row padding at 0, as the writes below
    // stop at the last pixel.
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[outRow * height]());
    if (!out) return nullptr;
    std::vector<uint8_t> source(sw * channels);
    std::vector<double> across(size_t{width} * channels), down(size_t{width} * channels);
    // The weights of one new pixel add up to sw across and sh down, so this product turns a sum
    // into an average.
    const double whole = static_cast<double>(sw) * static_cast<double>(sh);

    size_t ty = 0;
    for (size_t sy = 0; sy < sh; ++sy) {
        readRow(image, sy, source.data());
        std::fill(across.begin(), across.end(), 0.0);
        size_t tx = 0;
        for (size_t sx = 0; sx < sw; ++sx) {
            // Reducing 3 pixels to 2, source pixel 1 spans units 2 to 4 and the first new pixel
            // ends at 3, so one unit goes to each new pixel. As width is at most sw, a source
            // pixel touches at most two.
            for (size_t lo = sx * width, hi = lo + width; lo < hi;) {
                const size_t end = (tx + 1) * sw;
                const size_t part = std::min(hi, end) - lo;
                for (size_t k = 0; k < channels; ++k)
                    across[tx * channels + k] += double(part) * source[sx * channels + k];
                lo += part;
                if (lo == end) ++tx;
            }
        }
        // The same split down the picture; ty and `down` outlive the source row, because a new row
        // usually gathers several.
        for (size_t lo = sy * height, hi = lo + height; lo < hi;) {
            const size_t end = (ty + 1) * sh;
            const size_t part = std::min(hi, end) - lo;
            for (size_t i = 0; i < across.size(); ++i) down[i] += double(part) * across[i];
            lo += part;
            // The new row still lacks source rows, so it is not written yet.
            if (lo != end) continue;
            uint8_t* row = out.get() + ty * outRow;
            for (size_t i = 0; i < down.size(); ++i)
                row[i] = static_cast<uint8_t>(std::floor(down[i] / whole + 0.5));
            std::fill(down.begin(), down.end(), 0.0);
            ++ty;
        }
    }
    return Image::adopt(layout, width, height, std::move(out), outRow);
}

}  // namespace platform
