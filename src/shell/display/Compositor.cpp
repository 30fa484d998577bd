#include "shell/display/Compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "formats/pictures/PngWriter.h"
#include "raster/OverRows.h"
#include "shell/app/Window.h"

namespace platform {
namespace {

// Copies (opaque) or blends the layer's pixels over the rectangle it covers, scaling by nearest
// neighbour when the layer's pixels are not one per point. `row` holds a scaled row on its way.
void composeLayer(const Layer& layer, int x0, int y0, int w, int h, RgbaImage& out,
                  std::vector<uint32_t>& row) {
    const LayerPixels pixels = layer.pixels();
    const int sw = pixels.width, sh = pixels.height;
    if (!pixels.rgba || sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return;
    const int xBegin = std::max(0, x0), xEnd = std::min(out.width, x0 + w);
    const int yBegin = std::max(0, y0), yEnd = std::min(out.height, y0 + h);
    if (xBegin >= xEnd) return;
    const bool oneToOne = sw == w && sh == h;
    const bool opaque = layer.isOpaque();
    for (int y = yBegin; y < yEnd; ++y) {
        const int sy = oneToOne ? y - y0 : static_cast<int>((int64_t(y - y0) * sh) / h);
        const uint8_t* srcRow = pixels.rgba + static_cast<size_t>(sy) * sw * 4;
        // Only the columns that may hold ink, where the layer says which those are.
        int first = xBegin, end = xEnd;
        if (pixels.inked && oneToOne) {
            if (static_cast<size_t>(sy) >= pixels.inked->size()) continue;
            const auto [inkFirst, inkEnd] = (*pixels.inked)[static_cast<size_t>(sy)];
            first = std::max(first, x0 + inkFirst);
            end = std::min(end, x0 + inkEnd);
            if (first >= end) continue;
        }
        uint8_t* dst = out.pixels.data() + (static_cast<size_t>(y) * out.width + first) * 4;
        const size_t count = static_cast<size_t>(end - first);
        const uint32_t* src;
        if (oneToOne) {
            src = reinterpret_cast<const uint32_t*>(srcRow) + (first - x0);
        } else {
            row.resize(count);
            for (int x = first; x < end; ++x) {
                const int sx = static_cast<int>((int64_t(x - x0) * sw) / w);
                std::memcpy(&row[static_cast<size_t>(x - first)], srcRow + size_t(sx) * 4, 4);
            }
            src = row.data();
        }
        if (opaque)
            std::memcpy(dst, src, count * 4);
        else
            overrows::overRgba(src, dst, count);
    }
}

void composeView(const View& view, float x, float y, RgbaImage& out, std::vector<uint32_t>& row) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const int w = static_cast<int>(view.frame().size.width);
    const int h = static_cast<int>(view.frame().size.height);
    composeLayer(view.layer(), ix, iy, w, h, out, row);
    for (const auto& sub : view.subviews())
        composeView(*sub, x + sub->frame().origin.x, y + sub->frame().origin.y, out, row);
}

// Whether an opaque layer with pixels covers the whole window, so nothing shows behind it.
bool coveredByOpaqueLayer(const Window& window, int width, int height) {
    for (const auto& sub : window.subviews()) {
        const Layer& layer = sub->layer();
        if (layer.isOpaque() && layer.pixels().width > 0 && sub->frame().origin == Point{0, 0} &&
            sub->frame().size.width >= static_cast<float>(width) &&
            sub->frame().size.height >= static_cast<float>(height))
            return true;
    }
    return false;
}

}  // namespace

void Compositor::gatherInputs(const View& view, std::vector<Input>& inputs) const {
    const Layer& layer = view.layer();
    const Rect f = view.frame();
    inputs.push_back({layer.serial(), f.origin.x, f.origin.y, f.size.width, f.size.height,
                      layer.pixelsVersion(), layer.isOpaque()});
    for (const auto& sub : view.subviews()) gatherInputs(*sub, inputs);
}

bool Compositor::compose(const Window& window, RgbaImage& out) {
    const int width = static_cast<int>(window.bounds().size.width);
    const int height = static_cast<int>(window.bounds().size.height);
    inputs_.clear();
    for (const auto& sub : window.subviews()) gatherInputs(*sub, inputs_);
    if (lastOut_ == &out && out.width == width && out.height == height && inputs_ == lastInputs_)
        return false;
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
        composeView(*sub, sub->frame().origin.x, sub->frame().origin.y, out, row_);
    return true;
}

bool Compositor::writeScreenshot(const Window* window, RgbaImage& picture, const std::string& path,
                                 std::string* error) {
    if (!window) {
        if (error) *error = "no window is shown";
        return false;
    }
    try {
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
