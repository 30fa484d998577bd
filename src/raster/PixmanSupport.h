#pragma once
// pixman handles for the drawing code (the only place that sees pixman).

#include <pixman.h>

#include <bit>
#include <memory>

namespace platform {

class Image;

struct PixmanImageUnref {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanImageUnref>;

// pixman names formats by 32-bit word; these are bytes R, G, B, A (or X) in memory.
inline constexpr pixman_format_code_t kRgbaBytesFormat =
    std::endian::native == std::endian::little ? PIXMAN_a8b8g8r8 : PIXMAN_r8g8b8a8;
inline constexpr pixman_format_code_t kRgbxBytesFormat =
    std::endian::native == std::endian::little ? PIXMAN_x8b8g8r8 : PIXMAN_r8g8b8x8;

// The image's pixels as a pixman source, read in place: gray through a gray palette, gray+alpha
// converted into a new RGBA image (pixman has no such format). Null when memory is short.
PixmanImage makeSourceImage(const Image& image);

}  // namespace platform
