#include "platform/gl/DrawableLayer.h"

#include <cmath>
#include <cstring>

namespace platform {
namespace {
DrawableLayer::PresentObserver& observer() {
    static DrawableLayer::PresentObserver o;
    return o;
}
}  // namespace

int DrawableLayer::pixelWidth() const {
    return static_cast<int>(std::lround(boundsSize().width * contentsScale()));
}

int DrawableLayer::pixelHeight() const {
    return static_cast<int>(std::lround(boundsSize().height * contentsScale()));
}

void DrawableLayer::setPresentObserver(PresentObserver o) {
    observer() = std::move(o);
}

void DrawableLayer::takePresentedPixels(const uint8_t* bottomUp, int width, int height) {
    const size_t row = static_cast<size_t>(width) * 4;
    contents_.resize(row * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(contents_.data() + row * static_cast<size_t>(y),
                    bottomUp + row * static_cast<size_t>(height - 1 - y), row);
    if (isOpaque())
        for (size_t i = 3; i < contents_.size(); i += 4) contents_[i] = 255;
    contentsWidth_ = width;
    contentsHeight_ = height;
    ++presents_;
    if (observer()) observer()(*this);
}

}  // namespace platform
