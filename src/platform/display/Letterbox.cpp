#include "platform/display/Letterbox.h"

#include <pixman.h>

#include <cstring>

#include "platform/display/Compositor.h"

namespace platform {

void drawLetterboxed(const RgbaImage& picture, uint8_t* pixels, int width, int height, int pitch,
                     WindowPixelFormat format) {
    for (int y = 0; y < height; ++y)
        std::memset(pixels + static_cast<size_t>(y) * pitch, 0,
                    static_cast<size_t>(width) * (format == WindowPixelFormat::RGB565 ? 2 : 4));
    if (picture.width <= 0 || picture.height <= 0) return;
    const Letterbox box =
        Letterbox::fit({static_cast<float>(picture.width), static_cast<float>(picture.height)},
                       static_cast<float>(width), static_cast<float>(height));
    const pixman_format_code_t code = format == WindowPixelFormat::XRGB8888   ? PIXMAN_x8r8g8b8
                                      : format == WindowPixelFormat::XBGR8888 ? PIXMAN_x8b8g8r8
                                                                              : PIXMAN_r5g6b5;
    // pixman only reads the picture, whatever its signature says.
    pixman_image_t* src = pixman_image_create_bits(
        PIXMAN_a8b8g8r8, picture.width, picture.height,
        reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(picture.pixels.data())),
        picture.width * 4);
    pixman_image_t* dst =
        pixman_image_create_bits(code, width, height, reinterpret_cast<uint32_t*>(pixels), pitch);
    if (src && dst) {
        // Destination pixels map back onto the picture: nearest neighbour at whole-number scales
        // keeps every point sharp; bilinear between them.
        pixman_transform_t transform;
        pixman_transform_init_scale(&transform, pixman_double_to_fixed(1.0 / box.scale),
                                    pixman_double_to_fixed(1.0 / box.scale));
        pixman_image_set_transform(src, &transform);
        // Bilinear samples at the picture's edge reach half a pixel beyond it: take the edge's
        // own colour there, not transparent black, or the outer ring of pixels comes out dark.
        pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
        pixman_image_set_filter(
            src, box.isWholeNumberScale() ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR, nullptr,
            0);
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0,
                                 static_cast<int>(box.x), static_cast<int>(box.y),
                                 static_cast<int>(std::lround(box.width)),
                                 static_cast<int>(std::lround(box.height)));
    }
    if (src) pixman_image_unref(src);
    if (dst) pixman_image_unref(dst);
}

}  // namespace platform
