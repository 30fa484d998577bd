/*
 * Resamples one glyph bitmap with pixman and returns it with its new size and placement.
 * scaleGlyph() finds the whole-pixel box the scaled glyph touches, copies the rows into a padded
 * buffer, has pixman draw that through a transform into a second buffer, and packs the result
 * tightly again. The box is measured from the pen, so rounding its edges outward does not shift
 * the glyph. Failures return a glyph of zero width and height.
 */
#include "text/GlyphScaling.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "raster/PixmanSupport.h"

namespace platform::textengine {

namespace {

// pixman wants rows a multiple of four bytes apart.
int paddedStride(int width, int channels) {
    // Rounds up to the next multiple of four: 5 bytes become 8, and 8 stay 8.
    return (width * channels + 3) & ~3;
}

// Owns the filter values, which pixman allocates with malloc and leaves to the caller to free.
struct FilterParams {
    pixman_fixed_t* values = nullptr;
    int count = 0;
    ~FilterParams() { std::free(values); }
};

}  // namespace

GlyphPixels scaleGlyph(const GlyphPixels& glyph, double scale) {
    GlyphPixels out;
    out.channels = glyph.channels;
    // Written as negated comparisons so that a NaN scale is refused too.
    if (glyph.width <= 0 || glyph.height <= 0 || !(scale >= kSmallestScale) ||
        !(scale <= kLargestScale) || (glyph.channels != 1 && glyph.channels != 4))
        return out;

    // Where the scaled glyph lies, y down from the baseline, and the whole pixels it touches.
    const double x0 = glyph.left * scale, x1 = (glyph.left + glyph.width) * scale;
    // The glyph's top counts up, hence the minus. Left 1, top 10, 8 by 12 pixels at scale 0.5
    // spans x 0.5 to 4.5 and y -5 to 1, which gives a box 5 wide and 6 high.
    const double y0 = -glyph.top * scale, y1 = (glyph.height - glyph.top) * scale;
    const int left = static_cast<int>(std::floor(x0)), right = static_cast<int>(std::ceil(x1));
    const int top = static_cast<int>(std::floor(y0)), bottom = static_cast<int>(std::ceil(y1));
    const int width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0) return out;

    const pixman_format_code_t format = glyph.channels == 4 ? kRgbaBytesFormat : PIXMAN_a8;
    const int srcStride = paddedStride(glyph.width, glyph.channels);
    const int dstStride = paddedStride(width, glyph.channels);
    std::vector<uint8_t> src, dst;
    try {
        src.assign(static_cast<size_t>(srcStride) * static_cast<size_t>(glyph.height), 0);
        dst.assign(static_cast<size_t>(dstStride) * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        return out;
    }
    const size_t rowBytes = static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.channels);
    for (int y = 0; y < glyph.height; ++y)
        std::memcpy(src.data() + static_cast<size_t>(y) * srcStride,
                    glyph.pixels.data() + static_cast<size_t>(y) * rowBytes, rowBytes);

    // The images use src and dst in place; the vectors are declared first so that they outlive
    // them.
    PixmanImage source(pixman_image_create_bits(
        format, glyph.width, glyph.height, reinterpret_cast<uint32_t*>(src.data()), srcStride));
    PixmanImage target(pixman_image_create_bits(
        format, width, height, reinterpret_cast<uint32_t*>(dst.data()), dstStride));
    if (!source || !target) return out;

    // Each target pixel's centre, back in the strike's pixels.
    pixman_transform_t transform;
    // pixman's transform runs from target to source, so the scale is inverted. For the glyph of
    // the example above, the x offset is 0 / 0.5 - 1 = -1, and target pixel 0, centred at 0.5,
    // reads the strike at 0.5 * 2 - 1 = 0, its left edge.
    pixman_transform_init_identity(&transform);
    transform.matrix[0][0] = pixman_double_to_fixed(1.0 / scale);
    transform.matrix[0][2] = pixman_double_to_fixed(left / scale - glyph.left);
    transform.matrix[1][1] = pixman_double_to_fixed(1.0 / scale);
    transform.matrix[1][2] = pixman_double_to_fixed(top / scale + glyph.top);
    pixman_image_set_transform(source.get(), &transform);

    FilterParams filter;
    if (scale < 1.0) {
        // Shrinking: each target pixel averages the strike's pixels under it.
        const pixman_fixed_t step = pixman_double_to_fixed(1.0 / scale);
        // The box is as wide as one target pixel measured in the strike: two strike pixels at
        // scale 0.5.
        filter.values = pixman_filter_create_separable_convolution(
            &filter.count, step, step, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE,
            PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4);
        if (!filter.values) return out;
        pixman_image_set_filter(source.get(), PIXMAN_FILTER_SEPARABLE_CONVOLUTION, filter.values,
                                filter.count);
    } else {
        pixman_image_set_filter(source.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    pixman_image_composite32(PIXMAN_OP_SRC, source.get(), nullptr, target.get(), 0, 0, 0, 0, 0, 0,
                             width, height);

    const size_t outRow = static_cast<size_t>(width) * static_cast<size_t>(glyph.channels);
    try {
        out.pixels.resize(outRow * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        return out;
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(out.pixels.data() + static_cast<size_t>(y) * outRow,
                    dst.data() + static_cast<size_t>(y) * dstStride, outRow);
    // Size is set only once the pixels are in place, so the earlier returns still read as empty.
    // The top is negated back to counting up: -5 becomes 5.
    out.width = width;
    out.height = height;
    out.left = left;
    out.top = -top;
    return out;
}

}  // namespace platform::textengine
