/*
 * Rasterises one string into a premultiplied RGBA buffer, and only when somebody asks for it. The
 * setters just bump version_; pixels() compares that and the layer's current size with what was
 * last drawn, and calls draw() when either differs. What pixels() returns points into this layer's
 * own mutable members, so a later redraw can invalidate it.
 */
#include "shell/app/TextLayer.h"

#include <algorithm>
#include <cmath>

#include "raster/PixelRows.h"
#include "text/Font.h"
#include "text/TextRenderer.h"

namespace platform {

void TextLayer::setText(std::string text) {
    // An equal string costs no redraw, whereas the other setters bump the version even for an
    // equal value.
    if (text == text_) return;
    text_ = std::move(text);
    ++version_;
}

void TextLayer::setFont(std::string name, float size) {
    fontName_ = std::move(name);
    fontSize_ = size;
    ++version_;
}

void TextLayer::setTextColor(std::array<float, 4> rgba) {
    color_ = rgba;
    ++version_;
}

void TextLayer::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    ++version_;
}

LayerPixels TextLayer::pixels() const {
    const int w = static_cast<int>(boundsSize().width);
    const int h = static_cast<int>(boundsSize().height);
    if (drawnVersion_ != version_ || width_ != w || height_ != h) {
        // Recorded before draw(), which takes its size from width_ and height_.
        drawnVersion_ = version_;
        width_ = w;
        height_ = h;
        draw();
    }
    return {pixels_.data(), width_, height_, &inked_};
}

// A new size draws again as well, so the version counts those draws.
uint64_t TextLayer::pixelsVersion() const {
    // A pending draw happens here, so the number matches the pixels handed out next.
    pixels();
    return renders_;
}

void TextLayer::draw() const {
    ++renders_;
    const int w = std::max(width_, 0), h = std::max(height_, 0);
    const size_t area = static_cast<size_t>(w) * static_cast<size_t>(h);
    // Cleared before the early return, so an empty string or a missing font shows nothing rather
    // than the previous text.
    pixels_.assign(area * 4, 0);
    inked_.clear();
    auto font = Font::fontWithName(fontName_, fontSize_);
    if (!font || w == 0 || h == 0 || text_.empty()) return;
    // Text sits centred vertically in the label, as labels do.
    std::vector<uint8_t> coverage(area, 0);
    const Rect all = makeRect(0, 0, static_cast<float>(w), static_cast<float>(h));
    const auto lines = layoutText(all, text_, *font, alignment_);
    const float textHeight = static_cast<float>(lines.size()) * font->lineHeight();
    // Text taller than the layer starts at its top edge; otherwise 40 rows with 31 of text start
    // at floor(4.5) = 4.
    const float top = std::max(0.0f, std::floor((static_cast<float>(h) - textHeight) / 2));
    drawText(GrayBitmapView{coverage.data(), w, h, w},
             makeRect(0, top, static_cast<float>(w), static_cast<float>(h) - top), text_, *font,
             alignment_, 255);

    uint8_t rgba[4];
    for (int c = 0; c < 4; ++c) rgba[c] = static_cast<uint8_t>(std::lround(color_[c] * 255));
    inked_.assign(static_cast<size_t>(h), {0, 0});
    for (int y = 0; y < h; ++y) {
        const uint8_t* cov = coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        uint8_t* out = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
        // Starts as an empty span; a row without ink keeps {0, 0}, and end is exclusive.
        int first = w, end = 0;
        for (int x = 0; x < w; ++x) {
            const uint8_t alpha = pixelrows::premultiply(cov[x], rgba[3]);
            if (alpha == 0) continue;
            for (int c = 0; c < 3; ++c) out[x * 4 + c] = pixelrows::premultiply(rgba[c], alpha);
            out[x * 4 + 3] = alpha;
            first = std::min(first, x);
            end = x + 1;
        }
        if (first < end) inked_[static_cast<size_t>(y)] = {first, end};
    }
}

}  // namespace platform
