#include "shell/display/Letterbox.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "raster/PixmanSupport.h"
#include "shell/display/Compositor.h"

namespace platform {

namespace {

// The picture's rows as the window's 32-bit words (what the window shows needs no alpha), only
// those rows marked as needed.
void convertRows(const RgbaImage& picture, const std::vector<char>& needed, uint32_t* out,
                 bool redFirst) {
    const size_t width = static_cast<size_t>(picture.width);
    for (int y = 0; y < picture.height; ++y) {
        if (!needed[static_cast<size_t>(y)]) continue;
        const uint8_t* p = picture.pixels.data() + static_cast<size_t>(y) * width * 4;
        uint32_t* row = out + static_cast<size_t>(y) * width;
        for (size_t x = 0; x < width; ++x, p += 4)
            row[x] = redFirst ? (0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2])
                              : (0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
    }
}

// Whole-number scales: each pixel of the part repeated `scale` times along its row, and that row
// copied to the `scale` rows below it. `dst` is the window pixel of the picture's corner.
void scaleWhole(const uint32_t* src, int srcWidth, const PixelRect& part, int scale, uint8_t* dst,
                int pitch) {
    const size_t rowBytes = static_cast<size_t>(part.width) * static_cast<size_t>(scale) * 4;
    for (int y = part.y; y < part.y + part.height; ++y) {
        uint8_t* first = dst + static_cast<size_t>(y) * static_cast<size_t>(scale * pitch) +
                         static_cast<size_t>(part.x) * static_cast<size_t>(scale) * 4;
        auto* out = reinterpret_cast<uint32_t*>(first);
        const uint32_t* in = src + static_cast<size_t>(y) * static_cast<size_t>(srcWidth);
        for (int x = part.x; x < part.x + part.width; ++x)
            for (int k = 0; k < scale; ++k) *out++ = in[x];
        for (int k = 1; k < scale; ++k)
            std::memcpy(first + static_cast<size_t>(k) * static_cast<size_t>(pitch), first,
                        rowBytes);
    }
}

void fillBlack(const WindowSurface& window, const PixelRect& r) {
    if (r.width <= 0) return;
    const size_t bytesPerPixel = static_cast<size_t>(window.bytesPerPixel());
    for (int row = r.y; row < r.y + r.height; ++row)
        std::memset(window.pixels + static_cast<size_t>(row) * static_cast<size_t>(window.pitch) +
                        static_cast<size_t>(r.x) * bytesPerPixel,
                    0, static_cast<size_t>(r.width) * bytesPerPixel);
}

// The window pixels a part of the picture reaches. Bilinear samples take the points either side,
// so between whole-number scales one point more all round.
PixelRect windowPixels(const Letterbox& box, const PixelRect& part, int boxWidth, int boxHeight) {
    const int bx = static_cast<int>(box.x), by = static_cast<int>(box.y);
    if (box.isWholeNumberScale()) {
        const int s = static_cast<int>(box.scale);
        return {bx + part.x * s, by + part.y * s, part.width * s, part.height * s};
    }
    const auto below = [&](int point) {
        return static_cast<int>(std::floor(static_cast<float>(point) * box.scale));
    };
    const auto above = [&](int point) {
        return static_cast<int>(std::ceil(static_cast<float>(point) * box.scale));
    };
    const int x0 = std::max(bx, bx + below(part.x - 1));
    const int y0 = std::max(by, by + below(part.y - 1));
    const int x1 = std::min(bx + boxWidth, bx + above(part.x + part.width + 1));
    const int y1 = std::min(by + boxHeight, by + above(part.y + part.height + 1));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Only the bars are cleared: the picture covers the rest.
void clearBars(const WindowSurface& window, const PixelRect& box) {
    const int bx = box.x, by = box.y, bw = box.width, bh = box.height;
    const int width = window.width, height = window.height;
    fillBlack(window, {0, 0, width, by});
    fillBlack(window, {0, by + bh, width, height - by - bh});
    fillBlack(window, {0, by, bx, bh});
    fillBlack(window, {bx + bw, by, width - bx - bw, bh});
}

// The parts (all of the picture when there are none) clipped to the picture, with the picture
// rows their window pixels sample marked in `needed`.
std::vector<PixelRect> partsInPicture(const RgbaImage& picture, const std::vector<PixelRect>* parts,
                                      std::vector<char>& needed) {
    std::vector<PixelRect> todo;
    needed.assign(static_cast<size_t>(picture.height), 0);
    const std::vector<PixelRect> whole{{0, 0, picture.width, picture.height}};
    for (const PixelRect& asked : parts ? *parts : whole) {
        const int x0 = std::clamp(asked.x, 0, picture.width);
        const int y0 = std::clamp(asked.y, 0, picture.height);
        const int x1 = std::clamp(asked.x + asked.width, x0, picture.width);
        const int y1 = std::clamp(asked.y + asked.height, y0, picture.height);
        if (x0 == x1 || y0 == y1) continue;
        todo.push_back({x0, y0, x1 - x0, y1 - y0});
        // Bilinear samples of the window pixels around the part reach up to two rows beyond it.
        std::fill(needed.begin() + std::max(0, y0 - 2),
                  needed.begin() + std::min(picture.height, y1 + 2), 1);
    }
    return todo;
}

// pixman images for scaling the picture's words (in the window's word order) into the window.
// Destination pixels map back onto the picture: nearest neighbour at whole-number scales keeps
// every point sharp; bilinear between them. A transform that only scales, padded edges and the
// same word order on both sides is what pixman's fast bilinear scaler takes.
struct Scaler {
    PixmanImage src, dst;
};

std::optional<Scaler> makeScaler(const Letterbox& box, const RgbaImage& picture, uint32_t* words,
                                 const WindowSurface& window) {
    const WindowPixelFormat format = window.format;
    const bool redFirst = format != WindowPixelFormat::XBGR8888;
    const pixman_format_code_t code = format == WindowPixelFormat::XRGB8888   ? PIXMAN_x8r8g8b8
                                      : format == WindowPixelFormat::XBGR8888 ? PIXMAN_x8b8g8r8
                                                                              : PIXMAN_r5g6b5;
    Scaler scaler;
    PixmanImage& src = scaler.src;
    src.reset(pixman_image_create_bits(redFirst ? PIXMAN_a8r8g8b8 : PIXMAN_a8b8g8r8, picture.width,
                                       picture.height, words, picture.width * 4));
    scaler.dst.reset(pixman_image_create_bits(code, window.width, window.height,
                                              reinterpret_cast<uint32_t*>(window.pixels),
                                              window.pitch));
    if (!src || !scaler.dst) return std::nullopt;
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(1.0 / box.scale),
                                pixman_double_to_fixed(1.0 / box.scale));
    pixman_image_set_transform(src.get(), &transform);
    // Bilinear samples at the picture's edge reach half a pixel beyond it: take the edge's own
    // colour there, not transparent black, or the outer ring of pixels comes out dark.
    pixman_image_set_repeat(src.get(), PIXMAN_REPEAT_PAD);
    pixman_image_set_filter(
        src.get(), box.isWholeNumberScale() ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR,
        nullptr, 0);
    return scaler;
}

}  // namespace

std::vector<PixelRect> drawLetterboxed(const RgbaImage& picture, const WindowSurface& window,
                                       std::vector<uint32_t>& scratch, bool drawBars,
                                       const std::vector<PixelRect>* parts) {
    const int width = window.width, height = window.height, pitch = window.pitch;
    const WindowPixelFormat format = window.format;
    uint8_t* const pixels = window.pixels;
    if (picture.width <= 0 || picture.height <= 0) {
        fillBlack(window, {0, 0, width, height});
        return {{0, 0, width, height}};
    }
    const Letterbox box =
        Letterbox::fit({static_cast<float>(picture.width), static_cast<float>(picture.height)},
                       static_cast<float>(width), static_cast<float>(height));
    const int bx = static_cast<int>(box.x), by = static_cast<int>(box.y);
    const int bw = static_cast<int>(std::lround(box.width));
    const int bh = static_cast<int>(std::lround(box.height));
    if (drawBars) clearBars(window, {bx, by, bw, bh});

    std::vector<char> needed;
    const std::vector<PixelRect> todo = partsInPicture(picture, parts, needed);
    std::vector<PixelRect> drawn;
    if (drawBars) drawn.push_back({0, 0, width, height});
    if (todo.empty()) return drawn;

    // The window's own word order, so scaling copies words and pixman finds a same-format path.
    std::vector<uint32_t>& words = scratch;
    words.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    convertRows(picture, needed, words.data(), format != WindowPixelFormat::XBGR8888);
    const bool copyWords = box.isWholeNumberScale() && format != WindowPixelFormat::RGB565;
    std::optional<Scaler> scaler;
    if (!copyWords && !(scaler = makeScaler(box, picture, words.data(), window))) return drawn;
    for (const PixelRect& part : todo) {
        const PixelRect out = windowPixels(box, part, bw, bh);
        if (out.width <= 0 || out.height <= 0) continue;
        if (copyWords) {
            scaleWhole(words.data(), picture.width, part, static_cast<int>(box.scale),
                       pixels + static_cast<size_t>(by) * static_cast<size_t>(pitch) +
                           static_cast<size_t>(bx) * 4,
                       pitch);
        } else {
            // Source coordinates are the window's, relative to the picture's corner, before the
            // transform maps them onto the picture.
            pixman_image_composite32(PIXMAN_OP_SRC, scaler->src.get(), nullptr, scaler->dst.get(),
                                     out.x - bx, out.y - by, 0, 0, out.x, out.y, out.width,
                                     out.height);
        }
        if (!drawBars) drawn.push_back(out);
    }
    return drawn;
}

}  // namespace platform
