#include "platform/display/Letterbox.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/display/Compositor.h"

namespace platform {

namespace {

// The picture's pixels as the window's 32-bit words (what the window shows needs no alpha).
void convertRows(const RgbaImage& picture, uint32_t* out, bool redFirst) {
    const uint8_t* p = picture.pixels.data();
    const size_t n = static_cast<size_t>(picture.width) * picture.height;
    for (size_t i = 0; i < n; ++i, p += 4)
        out[i] = redFirst ? (0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2])
                          : (0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}

// Whole-number scales: each picture pixel repeated `scale` times along its row, and that row
// copied to the `scale` rows below it.
void scaleWhole(const uint32_t* src, int srcWidth, int firstRow, int endRow, int scale,
                uint8_t* dst, int pitch) {
    const size_t rowBytes = static_cast<size_t>(srcWidth) * scale * 4;
    for (int y = firstRow; y < endRow; ++y) {
        uint8_t* first = dst + static_cast<size_t>(y) * scale * pitch;
        auto* out = reinterpret_cast<uint32_t*>(first);
        const uint32_t* in = src + static_cast<size_t>(y) * srcWidth;
        for (int x = 0; x < srcWidth; ++x)
            for (int k = 0; k < scale; ++k) *out++ = in[x];
        for (int k = 1; k < scale; ++k)
            std::memcpy(first + static_cast<size_t>(k) * pitch, first, rowBytes);
    }
}

void fillBlack(uint8_t* pixels, int pitch, int bytesPerPixel, int x, int y, int w, int h) {
    if (w <= 0) return;
    for (int row = y; row < y + h; ++row)
        std::memset(
            pixels + static_cast<size_t>(row) * pitch + static_cast<size_t>(x) * bytesPerPixel, 0,
            static_cast<size_t>(w) * bytesPerPixel);
}

}  // namespace

void drawLetterboxed(const RgbaImage& picture, uint8_t* pixels, int width, int height, int pitch,
                     WindowPixelFormat format, bool drawBars, const PictureRect* part) {
    const int bytesPerPixel = format == WindowPixelFormat::RGB565 ? 2 : 4;
    if (picture.width <= 0 || picture.height <= 0) {
        fillBlack(pixels, pitch, bytesPerPixel, 0, 0, width, height);
        return;
    }
    const Letterbox box =
        Letterbox::fit({static_cast<float>(picture.width), static_cast<float>(picture.height)},
                       static_cast<float>(width), static_cast<float>(height));
    const int bx = static_cast<int>(box.x), by = static_cast<int>(box.y);
    const int bw = static_cast<int>(std::lround(box.width));
    const int bh = static_cast<int>(std::lround(box.height));
    // Only the bars are cleared: the picture covers the rest.
    if (drawBars) {
        fillBlack(pixels, pitch, bytesPerPixel, 0, 0, width, by);
        fillBlack(pixels, pitch, bytesPerPixel, 0, by + bh, width, height - by - bh);
        fillBlack(pixels, pitch, bytesPerPixel, 0, by, bx, bh);
        fillBlack(pixels, pitch, bytesPerPixel, bx + bw, by, width - bx - bw, bh);
    }

    // The window's own word order, so scaling copies words and pixman finds a same-format path.
    const bool redFirst = format != WindowPixelFormat::XBGR8888;
    static thread_local std::vector<uint32_t> words;
    words.resize(static_cast<size_t>(picture.width) * picture.height);
    convertRows(picture, words.data(), redFirst);
    if (box.isWholeNumberScale() && format != WindowPixelFormat::RGB565) {
        const int first = part ? std::clamp(part->y, 0, picture.height) : 0;
        const int end =
            part ? std::clamp(part->y + part->height, first, picture.height) : picture.height;
        scaleWhole(words.data(), picture.width, first, end, static_cast<int>(box.scale),
                   pixels + static_cast<size_t>(by) * pitch + static_cast<size_t>(bx) * 4, pitch);
        return;
    }
    // The window pixels whose samples reach into the part: bilinear samples take the points
    // either side, so one point more all round.
    int dx0 = bx, dy0 = by, dx1 = bx + bw, dy1 = by + bh;
    if (part) {
        dx0 = std::max(
            bx, bx + static_cast<int>(std::floor(static_cast<float>(part->x - 1) * box.scale)));
        dy0 = std::max(
            by, by + static_cast<int>(std::floor(static_cast<float>(part->y - 1) * box.scale)));
        dx1 =
            std::min(bx + bw, bx + static_cast<int>(std::ceil(
                                       static_cast<float>(part->x + part->width + 1) * box.scale)));
        dy1 = std::min(by + bh,
                       by + static_cast<int>(std::ceil(
                                static_cast<float>(part->y + part->height + 1) * box.scale)));
        if (dx0 >= dx1 || dy0 >= dy1) return;
    }
    const pixman_format_code_t code = format == WindowPixelFormat::XRGB8888   ? PIXMAN_x8r8g8b8
                                      : format == WindowPixelFormat::XBGR8888 ? PIXMAN_x8b8g8r8
                                                                              : PIXMAN_r5g6b5;
    pixman_image_t* src =
        pixman_image_create_bits(redFirst ? PIXMAN_a8r8g8b8 : PIXMAN_a8b8g8r8, picture.width,
                                 picture.height, words.data(), picture.width * 4);
    pixman_image_t* dst =
        pixman_image_create_bits(code, width, height, reinterpret_cast<uint32_t*>(pixels), pitch);
    if (src && dst) {
        // Destination pixels map back onto the picture: nearest neighbour at whole-number scales
        // keeps every point sharp; bilinear between them. A transform that only scales, padded
        // edges and the same word order on both sides is what pixman's fast bilinear scaler takes.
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
        // Source coordinates are the window's, relative to the picture's corner, before the
        // transform maps them onto the picture.
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, dx0 - bx, dy0 - by, 0, 0, dx0,
                                 dy0, dx1 - dx0, dy1 - dy0);
    }
    if (src) pixman_image_unref(src);
    if (dst) pixman_image_unref(dst);
}

}  // namespace platform
