/*
 * Turns an image of any handled layout into a pixman source. Most layouts are wrapped around the
 * image's own memory, so the image must outlive the handle; gray with alpha is copied into memory
 * that pixman owns.
 */
#include "raster/PixmanSupport.h"

#include "raster/Image.h"

namespace platform {
namespace {

// pixman reads 8-bit gray as palette indices.
const pixman_indexed_t* grayPalette() {
    static pixman_indexed_t table{};
    // The initialiser runs once, even with several threads calling. The table is static because
    // pixman keeps the pointer, not a copy. Entry 128 becomes 0xFF808080, opaque mid gray.
    static const bool filled = [] {
        for (uint32_t i = 0; i < 256; ++i) table.rgba[i] = 0xFF000000u | i * 0x010101u;
        return true;
    }();
    (void)filled;
    return &table;
}

PixmanImage wrap(pixman_format_code_t format, const Image& image) {
    // Source images are only read; pixman's signature is not const-aware.
    auto* bits = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(image.pixels()));
    // The stride is in bytes, and pixman requires a whole number of 32-bit words.
    return PixmanImage(pixman_image_create_bits(format, int(image.width()), int(image.height()),
                                                bits, int(image.bytesPerRow())));
}

}  // namespace

PixmanImage makeSourceImage(const Image& image) {
    switch (image.pixelLayout()) {
        case RawPixelLayout::RGBA8888:
            return wrap(kRgbaBytesFormat, image);
        case RawPixelLayout::RGBX8888:
            return wrap(kRgbxBytesFormat, image);
        case RawPixelLayout::RGB555:
            return wrap(PIXMAN_x1r5g5b5, image);
        case RawPixelLayout::Alpha8:
            return wrap(PIXMAN_a8, image);
        case RawPixelLayout::Gray8: {
            PixmanImage source = wrap(PIXMAN_g8, image);
            if (source) pixman_image_set_indexed(source.get(), grayPalette());
            return source;
        }
        case RawPixelLayout::GrayAlpha88: {
            // With null bits pixman allocates the pixels itself and frees them with the image.
            PixmanImage source(pixman_image_create_bits(kRgbaBytesFormat, int(image.width()),
                                                        int(image.height()), nullptr, 0));
            if (!source) return nullptr;
            auto* out = reinterpret_cast<uint8_t*>(pixman_image_get_data(source.get()));
            // pixman chooses this stride, so rows are stepped by it and not by width * 4.
            const size_t stride = size_t(pixman_image_get_stride(source.get()));
            for (size_t y = 0; y < image.height(); ++y) {
                const uint8_t* in = image.pixels() + y * image.bytesPerRow();
                uint8_t* row = out + y * stride;
                // Nothing is multiplied here, so gray must already be premultiplied: (100, 200)
                // becomes (100, 100, 100, 200).
                for (size_t x = 0; x < image.width(); ++x, in += 2, row += 4)
                    row[0] = row[1] = row[2] = in[0], row[3] = in[1];
            }
            return source;
        }
    }
    return nullptr;
}

}  // namespace platform
