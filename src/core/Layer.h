#pragma once
// A view's backing layer: what the compositor shows for the view.

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/Geometry.h"

namespace platform {

// What a layer shows, as the compositor takes it: premultiplied RGBA, rows top first, no padding,
// stretched over the layer's bounds. No pixels when the layer shows nothing of its own.
struct LayerPixels {
    const uint8_t* rgba = nullptr;
    int width = 0;
    int height = 0;
    // When set, per row the columns [first, end) outside which every pixel is clear, so blending
    // skips the empty rest; a row of (0, 0) is clear throughout.
    const std::vector<std::pair<int, int>>* inked = nullptr;
};

class Layer {
public:
    virtual ~Layer() = default;

    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }

    // The layer's size in points (its view's bounds) and pixels per point: one point is one
    // pixel on every screen this draws to.
    Size boundsSize() const { return bounds_; }
    void setBoundsSize(Size size) { bounds_ = size; }
    float contentsScale() const { return 1.0f; }

    // The layer's picture, and a number that changes whenever that picture does, so a compositor
    // composes again only then.
    virtual LayerPixels pixels() const { return {}; }
    virtual uint64_t pixelsVersion() const { return 0; }

    // Tells this layer apart from every other one the process made, even one made later at the
    // same address.
    uint64_t serial() const { return serial_; }

private:
    static uint64_t nextSerial() {
        static std::atomic<uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }

    bool opaque_ = false;
    Size bounds_{};
    uint64_t serial_ = nextSerial();
};

}  // namespace platform
