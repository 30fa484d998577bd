/*
 * Paints a window's view tree into one RGBA picture on the CPU, and skips the painting when
 * nothing it depends on has changed. compose first walks the tree to collect frames and versions,
 * compares that list with the one behind the last picture, and only then draws: a black ground
 * where needed, then for each view its layer, its label and its subviews, so later siblings land
 * on top. Callers should pass the same RgbaImage each time and leave its pixels alone, since an
 * unchanged result is simply left standing.
 */
#include "platform/display/Compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "platform/app/Label.h"
#include "platform/app/Window.h"
#include "platform/gl/DrawableLayer.h"
#include "platform/image/PixelRows.h"
#include "platform/image/PngWriter.h"

namespace platform {
namespace {

using pixelrows::premultiply;  // a * b / 255 rounded

// Copies (or, for a translucent layer, blends) the layer's picture into the rectangle it covers,
// scaling by nearest neighbour when the layer's pixels are not one per point.
void composeLayer(const DrawableLayer& layer, int x0, int y0, int w, int h, RgbaImage& out) {
    const int sw = layer.contentsWidth(), sh = layer.contentsHeight();
    if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return;
    const uint8_t* src = layer.contents().data();
    // Clips to the picture: a layer at x0 = -10 with w = 100 covers columns 0 to 89, and column 0
    // then reads the layer's column 10.
    const int xBegin = std::max(0, x0), xEnd = std::min(out.width, x0 + w);
    const int yBegin = std::max(0, y0), yEnd = std::min(out.height, y0 + h);
    // An empty column range has to stop here, because the row copy turns xEnd - xBegin into an
    // unsigned size and a negative one would become huge. An empty row range merely skips the
    // loop.
    if (xBegin >= xEnd) return;
    const bool oneToOne = sw == w && sh == h;
    for (int y = yBegin; y < yEnd; ++y) {
        // The product is widened to 64 bits so that it cannot overflow. With sh = 960 and h = 480,
        // row 3 reads 3 * 960 / 480 = 6 and the last row, 479, reads 958, so sy stays below sh.
        const int sy = oneToOne ? y - y0 : static_cast<int>((int64_t(y - y0) * sh) / h);
        const uint8_t* srcRow = src + static_cast<size_t>(sy) * sw * 4;
        uint8_t* dst = out.pixels.data() + (static_cast<size_t>(y) * out.width + xBegin) * 4;
        if (oneToOne && layer.isOpaque()) {
            std::memcpy(dst, srcRow + static_cast<size_t>(xBegin - x0) * 4,
                        static_cast<size_t>(xEnd - xBegin) * 4);
            continue;
        }
        for (int x = xBegin; x < xEnd; ++x, dst += 4) {
            const int sx = oneToOne ? x - x0 : static_cast<int>((int64_t(x - x0) * sw) / w);
            const uint8_t* p = srcRow + static_cast<size_t>(sx) * 4;
            if (layer.isOpaque()) {
                std::memcpy(dst, p, 4);
                continue;
            }
            // GL pixels are premultiplied by the blending the game uses.
            const unsigned inv = 255u - p[3];
            // The cap matters when a colour exceeds its alpha: 200 with alpha 100 over 255 gives
            // 200 + 155 = 355, which would wrap in a byte instead of stopping at 255.
            for (int c = 0; c < 3; ++c)
                dst[c] =
                    static_cast<uint8_t>(std::min(255u, p[c] + unsigned{premultiply(dst[c], inv)}));
            dst[3] =
                static_cast<uint8_t>(std::min(255u, p[3] + unsigned{premultiply(dst[3], inv)}));
        }
    }
}

// Blends a label's straight-alpha picture over `out` with its top left at (x0, y0).
void composeLabel(const LabelPicture& picture, int x0, int y0, RgbaImage& out) {
    for (int y = 0; y < static_cast<int>(picture.inked.size()); ++y) {
        const int oy = y0 + y;
        if (oy < 0 || oy >= out.height) continue;
        const uint8_t* row =
            picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.width) * 4;
        const auto [first, end] = picture.inked[static_cast<size_t>(y)];
        // Starting no lower than -x0 skips the columns left of the picture: with x0 = -5 the first
        // one drawn is column 5 or later.
        for (int x = std::max(first, -x0); x < end && x0 + x < out.width; ++x) {
            const uint8_t* p = row + static_cast<size_t>(x) * 4;
            const unsigned a = p[3];
            if (a == 0) continue;
            uint8_t* d = out.pixels.data() + (static_cast<size_t>(oy) * out.width + x0 + x) * 4;
            if (a == 255) {
                std::memcpy(d, p, 4);
                continue;
            }
            // The colours are not premultiplied, so both sides are weighted here, and 127 rounds
            // the division: 200 at alpha 128 over 0 gives (25600 + 127) / 255 = 100.
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>((p[c] * a + d[c] * (255 - a) + 127) / 255);
            d[3] = static_cast<uint8_t>(a + premultiply(d[3], 255 - a));
        }
    }
}

// x and y are the view's origin in window coordinates. They stay floats down the tree and are
// floored only for drawing, so fractions add up: 10.5 and 0.5 make 11, where flooring at each
// level would give 10. Subviews are not clipped to their parent, only to the picture.
void composeView(const View& view, float x, float y, RgbaImage& out) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const int w = static_cast<int>(view.frame().size.width);
    const int h = static_cast<int>(view.frame().size.height);
    if (auto* layer = dynamic_cast<const DrawableLayer*>(&view.layer()))
        composeLayer(*layer, ix, iy, w, h, out);
    if (auto* label = dynamic_cast<const Label*>(&view))
        composeLabel(label->picture(), ix, iy, out);
    for (const auto& sub : view.subviews())
        composeView(*sub, x + sub->frame().origin.x, y + sub->frame().origin.y, out);
}

// Whether an opaque layer with pixels covers the whole window, so nothing shows behind it.
bool coveredByOpaqueLayer(const Window& window, int width, int height) {
    for (const auto& sub : window.subviews()) {
        auto* layer = dynamic_cast<const DrawableLayer*>(&sub->layer());
        if (layer && layer->isOpaque() && layer->contentsWidth() > 0 &&
            sub->frame().origin == Point{0, 0} &&
            sub->frame().size.width >= static_cast<float>(width) &&
            sub->frame().size.height >= static_cast<float>(height))
            return true;
    }
    // A cover deeper in the tree, or several layers that tile the window, also ends up here; the
    // cost is only a black fill that nobody sees.
    return false;
}

}  // namespace

void Compositor::gatherInputs(const View& view, std::vector<Input>& inputs) const {
    uint64_t version = 0;
    // Doubling frees the lowest bit for opacity, so a change of opacity alone shows: contents
    // version 7 gives 14 or 15.
    if (auto* layer = dynamic_cast<const DrawableLayer*>(&view.layer()))
        version = layer->contentsVersion() * 2 + layer->isOpaque();
    // Shifted above the layer's count, so that a view with both changes its version when either
    // does, as long as that count fits in 32 bits.
    if (auto* label = dynamic_cast<const Label*>(&view)) version += label->version() << 32;
    const Rect f = view.frame();
    // Parents go in before their subviews and siblings in drawing order, so a mere change of
    // stacking also makes the lists differ.
    inputs.push_back({&view, f.origin.x, f.origin.y, f.size.width, f.size.height, version});
    for (const auto& sub : view.subviews()) gatherInputs(*sub, inputs);
}

bool Compositor::compose(const Window& window, RgbaImage& out) {
    const int width = static_cast<int>(window.bounds().size.width);
    const int height = static_cast<int>(window.bounds().size.height);
    inputs_.clear();
    for (const auto& sub : window.subviews()) gatherInputs(*sub, inputs_);
    if (lastOut_ == &out && out.width == width && out.height == height && inputs_ == lastInputs_)
        return false;
    // Swapping rather than copying keeps the storage of both lists for the next call.
    std::swap(inputs_, lastInputs_);
    lastOut_ = &out;
    if (out.width != width || out.height != height) {
        // The size only once the pixels exist: an allocation that fails leaves `out` as it was.
        out.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        out.width = width;
        out.height = height;
    }
    // Black behind everything, unless an opaque layer covers the whole window anyway.
    if (!coveredByOpaqueLayer(window, width, height))
        for (size_t i = 0; i < out.pixels.size(); i += 4) {
            out.pixels[i] = out.pixels[i + 1] = out.pixels[i + 2] = 0;
            out.pixels[i + 3] = 255;
        }
    for (const auto& sub : window.subviews())
        composeView(*sub, sub->frame().origin.x, sub->frame().origin.y, out);
    return true;
}

bool Compositor::writeScreenshot(const Window* window, RgbaImage& picture, const std::string& path,
                                 std::string* error) {
    if (!window) {
        if (error) *error = "no window is shown";
        return false;
    }
    try {
        // The answer is not needed: false means that the picture is already up to date, and it is
        // written either way.
        compose(*window, picture);
    } catch (const std::bad_alloc&) {
        // A window that fits on the screen can still be more than memory allows for its copy.
        if (error)
            *error = "out of memory for a picture of " +
                     std::to_string(static_cast<int>(window->bounds().size.width)) + " x " +
                     std::to_string(static_cast<int>(window->bounds().size.height)) + " points";
        return false;
    }
    return writePng(path, picture.pixels.data(), static_cast<size_t>(picture.width),
                    static_cast<size_t>(picture.height), static_cast<size_t>(picture.width) * 4,
                    error);
}

}  // namespace platform
