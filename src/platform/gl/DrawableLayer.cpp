#include "platform/gl/DrawableLayer.h"

#include <cmath>
#include <cstring>

namespace platform {
namespace {

// Whether a held row shows the same as a row read back; an opaque layer's alpha is ours (255), so
// what was read there does not count.
bool sameRow(const uint8_t* held, const uint8_t* read, size_t pixels, bool opaque) {
    if (!opaque) return std::memcmp(held, read, pixels * 4) == 0;
    const uint8_t colourBytes[4] = {255, 255, 255, 0};
    uint32_t colour, a, b, diff = 0;
    std::memcpy(&colour, colourBytes, 4);
    for (size_t i = 0; i < pixels; ++i) {
        std::memcpy(&a, held + i * 4, 4);
        std::memcpy(&b, read + i * 4, 4);
        diff |= a ^ b;
    }
    return (diff & colour) == 0;
}

}  // namespace

int DrawableLayer::pixelWidth() const {
    return static_cast<int>(std::lround(boundsSize().width * contentsScale()));
}

int DrawableLayer::pixelHeight() const {
    return static_cast<int>(std::lround(boundsSize().height * contentsScale()));
}

void DrawableLayer::takePresentedPixels(const uint8_t* bottomUp, int width, int height) {
    const size_t row = static_cast<size_t>(width) * 4;
    // A layer that turned opaque must have its alpha forced on rows that did not change.
    const bool resized =
        width != contentsWidth_ || height != contentsHeight_ || isOpaque() != contentsOpaque_;
    bool changed = resized;
    contents_.resize(row * static_cast<size_t>(height));
    // Rows that equal what is held are left alone: a repeated picture costs a compare, no copy.
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = contents_.data() + row * static_cast<size_t>(y);
        const uint8_t* src = bottomUp + row * static_cast<size_t>(height - 1 - y);
        if (!resized && sameRow(dst, src, static_cast<size_t>(width), isOpaque())) continue;
        std::memcpy(dst, src, row);
        if (isOpaque())
            for (size_t i = 3; i < row; i += 4) dst[i] = 255;
        changed = true;
    }
    contentsWidth_ = width;
    contentsHeight_ = height;
    contentsOpaque_ = isOpaque();
    if (changed) ++contentsVersion_;
    ++presents_;
    if (observer_) observer_();
}

}  // namespace platform
