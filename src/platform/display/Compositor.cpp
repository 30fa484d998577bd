#include "platform/display/Compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/app/Label.h"
#include "platform/app/Window.h"
#include "platform/gl/DrawableLayer.h"
#include "platform/text/Font.h"
#include "platform/text/TextRenderer.h"

namespace platform {
namespace {

inline uint8_t mul255(unsigned a, unsigned b) {
    return static_cast<uint8_t>((a * b + 127) / 255);
}

// Copies (or, for a translucent layer, blends) the layer's picture into the rectangle it covers,
// scaling by nearest neighbour when the layer's pixels are not one per point.
void composeLayer(const DrawableLayer& layer, int x0, int y0, int w, int h, RgbaImage& out) {
    const int sw = layer.contentsWidth(), sh = layer.contentsHeight();
    if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return;
    const uint8_t* src = layer.contents().data();
    const int xBegin = std::max(0, x0), xEnd = std::min(out.width, x0 + w);
    const int yBegin = std::max(0, y0), yEnd = std::min(out.height, y0 + h);
    if (xBegin >= xEnd) return;
    const bool oneToOne = sw == w && sh == h;
    for (int y = yBegin; y < yEnd; ++y) {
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
            for (int c = 0; c < 3; ++c)
                dst[c] = static_cast<uint8_t>(std::min(255u, p[c] + unsigned{mul255(dst[c], inv)}));
            dst[3] = static_cast<uint8_t>(std::min(255u, p[3] + unsigned{mul255(dst[3], inv)}));
        }
    }
}

}  // namespace

void Compositor::gatherInputs(const View& view, std::vector<Input>& inputs) const {
    uint64_t version = 0;
    if (auto* layer = dynamic_cast<const DrawableLayer*>(&const_cast<View&>(view).layer()))
        version = layer->contentsVersion() * 2 + layer->isOpaque();
    if (auto* label = dynamic_cast<const Label*>(&view)) version += label->version() << 32;
    const Rect f = view.frame();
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
    std::swap(inputs_, lastInputs_);
    lastOut_ = &out;
    if (out.width != width || out.height != height) {
        out.width = width;
        out.height = height;
        out.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    }
    // Black behind everything, unless an opaque layer covers the whole window anyway.
    bool covered = false;
    for (const auto& sub : window.subviews()) {
        auto* layer = dynamic_cast<const DrawableLayer*>(&sub->layer());
        if (layer && layer->isOpaque() && layer->contentsWidth() > 0 &&
            sub->frame().origin == Point{0, 0} &&
            sub->frame().size.width >= static_cast<float>(width) &&
            sub->frame().size.height >= static_cast<float>(height))
            covered = true;
    }
    if (!covered)
        for (size_t i = 0; i < out.pixels.size(); i += 4) {
            out.pixels[i] = out.pixels[i + 1] = out.pixels[i + 2] = 0;
            out.pixels[i + 3] = 255;
        }
    auto& root = const_cast<Window&>(window);
    for (const auto& sub : root.subviews())
        composeView(*sub, sub->frame().origin.x, sub->frame().origin.y, out);

    // Forget labels that are gone.
    if (labels_.size() > 16) labels_.clear();
    return true;
}

void Compositor::composeView(View& view, float x, float y, RgbaImage& out) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const int w = static_cast<int>(view.frame().size.width);
    const int h = static_cast<int>(view.frame().size.height);
    if (auto* layer = dynamic_cast<DrawableLayer*>(&view.layer()))
        composeLayer(*layer, ix, iy, w, h, out);
    if (auto* label = dynamic_cast<Label*>(&view)) composeLabel(*label, ix, iy, out);
    for (const auto& sub : view.subviews())
        composeView(*sub, x + sub->frame().origin.x, y + sub->frame().origin.y, out);
}

const Compositor::LabelText& Compositor::labelText(Label& label) {
    LabelText& cached = labels_[&label];
    const int w = static_cast<int>(label.frame().size.width);
    const int h = static_cast<int>(label.frame().size.height);
    if (cached.version == label.version() && cached.width == w && cached.height == h) return cached;
    cached.version = label.version();
    cached.width = w;
    cached.height = h;
    cached.coverage.assign(static_cast<size_t>(std::max(w, 0)) * std::max(h, 0), 0);
    cached.inked.clear();
    ++labelRenders_;
    auto font = Font::fontWithName(label.fontName(), label.fontSize());
    if (!font || w <= 0 || h <= 0 || label.text().empty()) return cached;
    // Text sits centred vertically in the label, as labels do.
    const Rect all = makeRect(0, 0, static_cast<float>(w), static_cast<float>(h));
    const auto lines = layoutText(all, label.text(), *font, label.textAlignment());
    const float textHeight = static_cast<float>(lines.size()) * font->lineHeight();
    const float top = std::max(0.0f, std::floor((static_cast<float>(h) - textHeight) / 2));
    GrayBitmapView view{cached.coverage.data(), w, h, w};
    drawText(view, makeRect(0, top, static_cast<float>(w), static_cast<float>(h) - top),
             label.text(), *font, label.textAlignment(), 255);
    cached.inked.assign(static_cast<size_t>(h), {0, 0});
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = cached.coverage.data() + static_cast<size_t>(y) * w;
        int first = 0, end = w;
        while (first < w && row[first] == 0) ++first;
        while (end > first && row[end - 1] == 0) --end;
        cached.inked[static_cast<size_t>(y)] = {first, end};
    }
    return cached;
}

void Compositor::composeLabel(Label& label, int x0, int y0, RgbaImage& out) {
    const LabelText& text = labelText(label);
    const auto color = label.textColor();
    const unsigned alpha = static_cast<unsigned>(std::lround(color[3] * 255));
    unsigned rgb[3];
    for (int c = 0; c < 3; ++c) rgb[c] = static_cast<unsigned>(std::lround(color[c] * 255));
    if (text.inked.size() != static_cast<size_t>(text.height)) return;  // nothing drawn
    for (int y = 0; y < text.height; ++y) {
        const int oy = y0 + y;
        if (oy < 0 || oy >= out.height) continue;
        const uint8_t* cov = text.coverage.data() + static_cast<size_t>(y) * text.width;
        const auto [first, end] = text.inked[static_cast<size_t>(y)];
        for (int x = std::max(first, -x0); x < end && x0 + x < out.width; ++x) {
            const int ox = x0 + x;
            if (cov[x] == 0) continue;
            uint8_t* d = out.pixels.data() + (static_cast<size_t>(oy) * out.width + ox) * 4;
            if (cov[x] == 255 && alpha == 255) {
                d[0] = static_cast<uint8_t>(rgb[0]);
                d[1] = static_cast<uint8_t>(rgb[1]);
                d[2] = static_cast<uint8_t>(rgb[2]);
                d[3] = 255;
                continue;
            }
            const unsigned a = mul255(cov[x], alpha);
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>((rgb[c] * a + d[c] * (255 - a) + 127) / 255);
            d[3] = static_cast<uint8_t>(a + mul255(d[3], 255 - a));
        }
    }
}

}  // namespace platform
